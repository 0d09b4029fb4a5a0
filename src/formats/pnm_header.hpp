// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The header of a Netpbm image: "P1" to "P6" (bitmap, graymap and pixmap, plain or raw)
// with width, height and, but for bitmaps, the largest sample value, as blank-separated
// decimal tokens among "#" comments; "PF" and "Pf" float maps with a scale in place of the
// largest value; and "P7" (PAM), whose header is lines of a keyword and a value up to
// ENDHDR.

#include <cstdint>
#include <optional>
#include <string>

#include "formats/byte_cursor.hpp"

enum class PnmKind : std::uint8_t { bitmap, graymap, pixmap, arbitrary, floatGray, floatColor };

struct PnmHeader {
    PnmKind kind;
    bool plain; // samples written as decimal text (P1, P2, P3)
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t maxValue; // 1 for a bitmap; 0 for a float map
    std::uint32_t depth;    // samples per pixel: 1 or 3, or a PAM's DEPTH
    std::string tupleType;  // a PAM's TUPLTYPE lines joined with a blank
    bool littleEndian;      // a float map's samples (a negative scale)
    std::uint64_t dataOffset;
};

// The header at the start of the span; nothing when the magic number is not one of the
// above, when a token is missing, not a number in range or runs to the end of the span
// (where it might go on), or when a PAM header lacks a size, depth or largest value or its
// ENDHDR, all within the first 64 KiB.
std::optional<PnmHeader> readPnmHeader(ByteSpan bytes);
