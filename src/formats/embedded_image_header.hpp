// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The leading header of a PNG stream held inside another container, as icon files hold
// their images: size, sample depth and channels. (A JPEG 2000 file inside is read with
// jp2_header.hpp.)

#include <cstdint>
#include <optional>

#include "formats/byte_cursor.hpp"

struct PngHeader {
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t bitDepth;
    std::uint8_t colorType;
    bool hasTransparency; // a tRNS chunk before the image data
};

// IHDR of the PNG stream at the start of the span, and whether tRNS follows it before the
// image data within the first 64 chunks; nothing when the stream does not begin with the
// signature and a whole IHDR.
std::optional<PngHeader> readPngHeader(ByteSpan bytes);
