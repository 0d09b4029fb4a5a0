// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The header of a Radiance picture (RGBE): a first line "#?" and the program's name, then
// lines of variables ("FORMAT=32-bit_rle_rgbe", "EXPOSURE=…") and commands up to an empty
// line, then the resolution line that gives the size and the order of the scanlines
// ("-Y 480 +X 640": 480 rows from top to bottom, each of 640 pixels from left to right).

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/byte_cursor.hpp"

struct RadianceHeader {
    std::string_view program; // after "#?": "RADIANCE", "RGBE", …
    std::string_view format;  // the FORMAT variable; empty when the header has none
    std::uint32_t width;      // the size along X
    std::uint32_t height;     // the size along Y
    // The resolution line's axes, as stored: the major axis (the one that changes slowest)
    // first, each with its sign, e.g. "-Y+X".
    char majorSign;
    char majorAxis;
    char minorSign;
    char minorAxis;
    std::uint64_t dataOffset; // of the first scanline, after the resolution line
};

// The header at the start of the span; nothing when the first line is not "#?" and a name,
// when no empty line ends the variables within the first 64 KiB or the span, or when the
// resolution line after it is not whole and well formed.
std::optional<RadianceHeader> readRadianceHeader(ByteSpan bytes);
