// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The header of a Truevision TGA image: 18 bytes (image ID length, colour map type, image
// type, the colour map's first index, length and entry size, origin, size, pixel depth,
// image descriptor), then the image ID. TGA has no signature, so the header is checked
// field by field.

#include <cstdint>
#include <optional>

#include "formats/byte_cursor.hpp"

enum class TgaColorType : std::uint8_t { colorMapped, trueColor, gray };

struct TgaHeader {
    TgaColorType colorType;
    bool runLengthEncoded;
    std::uint8_t imageType;
    bool hasColorMap;
    std::uint16_t colorMapLength;
    std::uint8_t colorMapEntryBits;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t pixelDepth; // bits per pixel (a colour map index, or the pixel itself)
    std::uint8_t alphaBits;  // attribute bits per pixel, from the image descriptor
    bool rightToLeft;        // the descriptor's origin bits
    bool topToBottom;
    ByteSpan imageId; // cut to the span where it breaks off
};

// The header at the start of the span, when every field is one a TGA image can have: a
// colour map type of 0 or 1, an image type that holds an image (colour-mapped, true-colour
// or grey, plain or run-length encoded), a colour map where the type needs one (and none
// described where there is none), a pixel depth the type allows, no more attribute bits
// than the pixel holds, the reserved descriptor bits clear, and a size of at least a pixel.
std::optional<TgaHeader> readTgaHeader(ByteSpan bytes);
