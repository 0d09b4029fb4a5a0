// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The JP2 header box of a JPEG 2000 file (ISO/IEC 15444-1 annex I): the boxes of the 'jp2h'
// super box that describe the image: 'ihdr' (height, width, number of components, bits per
// component less one with the sign in the high bit, compression type, two flags), 'colr'
// (method, precedence, approximation, then an enumerated colour space or an ICC profile) and
// 'res ' with the capture ('resc') and display ('resd') resolution in grid points per metre.
// A bare codestream (ISO/IEC 15444-1 annex A) states the size in its SIZ marker segment.

#include <cstdint>
#include <optional>

#include "formats/byte_cursor.hpp"
#include "formats/metadata_blocks.hpp"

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

// The SIZ segment right after the SOC marker of a bare codestream: its length, the
// capabilities, the reference grid's size and the image's offset on it, the tile size and
// offset, the number of components, then each component's bits (depth less one, sign in
// bit 7) and subsampling. The header states the image's size, its components and their
// depth (kJp2BitsVary when they differ); nothing when the span is no codestream or its SIZ
// breaks off.
std::optional<Jp2Header> readJ2kCodestreamHeader(ByteSpan bytes);

// The blocks of a JPEG 2000 file, from one walk over its top-level boxes: the JP2 header
// box (or a bare codestream's SIZ), and the metadata of the uuid boxes of the Exif
// ("JpgTiffExif->JP2": a TIFF structure, after an "Exif\0\0" identifier where a writer put
// one), IPTC and XMP user types (the first Exif box; the last IPTC and XMP boxes, a later one
// replacing an earlier one as JPEG 2000 readers have it), with the header's ICC profile.
struct Jp2Blocks {
    std::optional<Jp2Header> header;
    MetadataBlocks metadata;
};
Jp2Blocks readJp2Blocks(ByteSpan bytes);

// The bits per sample of every component (1 to 38), or nothing when they differ.
constexpr std::optional<unsigned> findJp2ComponentDepth(const Jp2Header& header) {
    if (header.bitsPerComponent == kJp2BitsVary) return std::nullopt;
    return (header.bitsPerComponent & 0x7Fu) + 1;
}
