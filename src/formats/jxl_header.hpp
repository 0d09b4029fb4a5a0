// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The header of a JPEG XL codestream (ISO/IEC 18181-1): the signature 0xFF 0x0A, the size
// header and the image metadata as far as its extra channels and its colour space, read bit
// by bit, least significant bit of each byte first. The codestream is a bare file or, in a
// container, the contents of its 'jxlc' box or of its 'jxlp' boxes joined; either may be cut
// anywhere after the header.

#include <cstdint>
#include <optional>

#include "formats/byte_cursor.hpp"

struct JxlHeader {
    std::uint32_t width = 0; // as stored, before the orientation is applied
    std::uint32_t height = 0;
    std::uint32_t bitsPerSample = 8;
    std::uint32_t alphaBits = 0; // of the first alpha channel; 0 without one
    int orientation = 1;         // 1 to 8, as Exif numbers them
    // 1 for grey, 3 for colour; nothing when the bytes end before the colour encoding.
    std::optional<std::uint32_t> colorChannels;
};

// Nothing when the bytes are neither a codestream nor a container, or end before the extra
// channels are all stated, or state a sample depth the format does not allow.
std::optional<JxlHeader> readJxlHeader(ByteSpan bytes);
