// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The JP2 header box of a JPEG 2000 file (ISO/IEC 15444-1 annex I): the boxes of the 'jp2h'
// super box that describe the image: 'ihdr' (height, width, number of components, bits per
// component less one with the sign in the high bit, compression type, two flags), 'colr'
// (method, precedence, approximation, then an enumerated colour space or an ICC profile) and
// 'res ' with the capture ('resc') and display ('resd') resolution in grid points per metre.

#include <cstdint>
#include <optional>

#include "formats/byte_cursor.hpp"

inline constexpr std::uint8_t kJp2BitsVary = 0xFF; // each component's depth in a 'bpcc' box
inline constexpr std::uint8_t kJp2ColourEnumerated = 1;
inline constexpr std::uint8_t kJp2ColourRestrictedIcc = 2;
inline constexpr std::uint8_t kJp2ColourAnyIcc = 3;
inline constexpr std::uint32_t kJp2ColourSpaceSrgb = 16;
inline constexpr std::uint32_t kJp2ColourSpaceGreyscale = 17;
inline constexpr std::uint32_t kJp2ColourSpaceSycc = 18;

struct Jp2Resolution {
    double vertical; // grid points per metre
    double horizontal;
};

struct Jp2Header {
    std::uint32_t height;
    std::uint32_t width;
    std::uint16_t components;
    std::uint8_t bitsPerComponent; // as stored: depth less one, sign in bit 7, or kJp2BitsVary
    std::optional<std::uint8_t> colourMethod;
    std::uint32_t enumeratedColourSpace = 0; // with the enumerated method
    ByteSpan iccProfile;                     // with an ICC method
    std::optional<Jp2Resolution> captureResolution;
    std::optional<Jp2Resolution> displayResolution;
};

// Nothing when the span holds no 'jp2h' box among its top-level boxes, or that box no whole
// 'ihdr' box.
std::optional<Jp2Header> readJp2Header(ByteSpan bytes);

// The bits per sample of every component (1 to 38), or nothing when they differ.
constexpr std::optional<unsigned> findJp2ComponentDepth(const Jp2Header& header) {
    if (header.bitsPerComponent == kJp2BitsVary) return std::nullopt;
    return (header.bitsPerComponent & 0x7Fu) + 1;
}
