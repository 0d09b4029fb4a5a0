// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Fujifilm's raw file (RAF): a big-endian header naming the camera, then the offsets and
// lengths of the embedded JPEG preview (which holds the Exif block), of the RAF directory
// and of the raw data (a TIFF structure whose first directory is the FujiIFD's parent, in
// the cameras that write one). The directory is a count, then records of a 16-bit tag, a
// 16-bit length and the data.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/byte_cursor.hpp"

inline constexpr std::string_view kRafSignature = "FUJIFILMCCD-RAW ";

// Records of the RAF directory; each size is height first, then width.
inline constexpr std::uint16_t kRafTagFullSize = 0x100;    // the sensor, borders included
inline constexpr std::uint16_t kRafTagCroppedSize = 0x111; // the developed image

// Real directories hold a few dozen records.
inline constexpr std::uint32_t kRafMaxRecords = 256;

struct RafHeader {
    ByteSpan jpeg;      // each cut to the file
    ByteSpan directory;
    ByteSpan rawData;
};

// The parts the header points to; nothing for a file without the RAF signature or with a
// header cut short before the directory's place. A part that lies past the end of the file,
// or whose place the header does not reach, is empty.
std::optional<RafHeader> readRafHeader(ByteSpan file);

struct RafRecord {
    std::uint16_t tag;
    ByteSpan data;
};

// The records in stored order; a directory claiming more than kRafMaxRecords gives none, and
// a record cut by the end of the directory ends the list.
std::vector<RafRecord> readRafRecords(ByteSpan directory);

struct RafSize {
    std::uint16_t width;
    std::uint16_t height;
};

// The size a record of the directory states (height, then width), when it holds both.
std::optional<RafSize> readRafSize(ByteSpan directory, std::uint16_t tag);

