// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The headers of a Windows or OS/2 bitmap: the 14-byte file header ("BM", file size, two
// reserved words, offset of the pixels), then an information header whose first 4 bytes
// give its size: 12 for the OS/2 core header (16-bit width and height), 40 and more for the
// Windows headers (signed 32-bit width and height, a negative height for rows stored top
// down, compression, resolution, colour masks), 108 (V4) with a colour space, 124 (V5) with
// an embedded or linked ICC profile. All numbers little-endian.

#include <cstdint>
#include <optional>

#include "formats/byte_cursor.hpp"

inline constexpr std::uint32_t kBmpCompressionBitFields = 3;
inline constexpr std::uint32_t kBmpCompressionAlphaBitFields = 6;
inline constexpr std::uint32_t kBmpColorSpaceEmbedded = 0x4D424544; // "MBED"

struct BmpHeader {
    std::uint32_t infoSize;
    std::uint32_t width;
    std::uint32_t height;   // rows, whichever way they are stored
    std::uint16_t bitCount; // bits per pixel
    std::uint32_t compression = 0;
    std::int32_t xPixelsPerMetre = 0; // 0 where the header states none
    std::int32_t yPixelsPerMetre = 0;
    std::uint32_t alphaMask = 0; // 0 where the header has none
    ByteSpan embeddedProfile;    // an ICC profile the V5 header embeds; empty without one
};

// Nothing when the span does not begin with "BM" and a whole information header of a known
// kind, or when the width or height is 0.
std::optional<BmpHeader> readBmpHeader(ByteSpan bytes);
