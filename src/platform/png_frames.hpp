#pragma once

#include <cstdint>
#include <span>

#include "platform/later_images.hpp"

// The frames of an animated PNG (an acTL chunk ahead of the image data): one image per
// fcTL chunk, no more than acTL announces, each with "{PNG}" DelayTime (seconds), and the
// container's "{PNG}" LoopCount. When the default image is no frame (its IDAT comes before
// the first fcTL), it stays the first image and the frames follow it. Empty for a PNG
// that is no animation.
ImageList readPngFrames(std::span<const std::uint8_t> bytes);
