#pragma once

#include <cstdint>
#include <span>

#include "platform/later_images.hpp"

// The frames of a GIF file: one image per image descriptor whose data ends inside the
// file, each with "{GIF}" DelayTime and UnclampedDelayTime (seconds) from the graphic
// control extension ahead of it, and the container's "{GIF}" HasGlobalColorMap and
// LoopCount. A frame cut off by the end of the file ends the list. Empty for no GIF.
ImageList readGifFrames(std::span<const std::uint8_t> bytes);
