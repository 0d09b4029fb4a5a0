#pragma once

#include <cstdint>
#include <span>

#include "platform/later_images.hpp"

// The frames of an animated WebP: one image per ANMF chunk, each with "{WebP}" DelayTime
// (seconds), and the container's "{WebP}" LoopCount, CanvasPixelWidth and
// CanvasPixelHeight from the VP8X and ANIM chunks. Only the chunk headers are read; a
// chunk whose length runs past the RIFF data ends the walk. Empty for a still WebP.
ImageList readWebPFrames(std::span<const std::uint8_t> bytes);
