// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The metadata of a Canon CR3 file, an ISO base media file of brand "crx ": the moov box's
// Canon uuid box holds the Exif data as four TIFF structures (CMT1: IFD0, CMT2: the Exif
// IFD, CMT3: the Canon maker note, CMT4: the GPS IFD), a top-level uuid box holds the XMP
// packet, and each track's sample description ("CRAW") states the size of its image (a
// JPEG rendering, a small preview, the sensor data), the sensor data's with its compression
// header ("CMP1") that states the bits per sample.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/byte_cursor.hpp"

struct Cr3Image {
    std::uint16_t width;
    std::uint16_t height;
    std::optional<std::uint8_t> bitsPerSample; // from CMP1, for the images coded as raw data
};

struct Cr3Structure {
    std::optional<ByteSpan> cmt1;
    std::optional<ByteSpan> cmt2;
    std::optional<ByteSpan> cmt3;
    std::optional<ByteSpan> cmt4;
    std::optional<ByteSpan> xmp;  // the payload of the XMP uuid box, after its user type
    std::vector<Cr3Image> images; // in file order, at most kCr3MaxImages
};

inline constexpr std::size_t kCr3MaxImages = 64;

// What the file's boxes hold, as far as they lie within the bytes; the first of each block
// counts. Nothing is found in bytes that are no ISO base media file.
Cr3Structure readCr3Structure(ByteSpan file);
