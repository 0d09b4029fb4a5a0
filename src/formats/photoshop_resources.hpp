// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Photoshop image resource blocks, as a Photoshop file's image resources section and a
// JPEG's APP13 "Photoshop 3.0" segments hold them: a four-byte signature ("8BIM", or one of
// the older "MeSa", "AgHg", "DCSR", "PHUT"), a big-endian resource id of two bytes, a
// Pascal-string name padded to an even length, a big-endian data length of four bytes, and
// the data, padded to an even length.

#include <cstdint>
#include <vector>

#include "formats/byte_cursor.hpp"

inline constexpr std::uint16_t kPhotoshopIptcResource = 0x0404;
inline constexpr std::uint16_t kPhotoshopIccResource = 0x040F;
inline constexpr std::uint16_t kPhotoshopExifResource = 0x0422;
inline constexpr std::uint16_t kPhotoshopXmpResource = 0x0424;

struct PhotoshopResource {
    std::uint16_t id;
    ByteSpan data;
    std::uint64_t next; // where the block after it begins: past the data and its pad byte
};

enum class PhotoshopResourceRead : std::uint8_t {
    whole,   // the block lies within the bytes (a missing pad byte after the last is forgiven)
    cut,     // the bytes end inside the block
    invalid, // no known signature stands at the offset
};

// Reads the resource block at the offset.
PhotoshopResourceRead readPhotoshopResource(ByteSpan resources, std::uint64_t at, PhotoshopResource& resource);

// The data of every IPTC–IIM resource (id 0x0404) among the whole blocks before the first
// that is cut or invalid, joined in stored order; empty when there is none.
std::vector<std::uint8_t> findPhotoshopIptcBlock(ByteSpan resources);

// The resources of a JPEG's APP13 "Photoshop 3.0" segments, joined in order until they are
// whole blocks to their end: a block may continue in the next segment, and the segments
// after the joined ones (a second copy of the resources) are not read. Each byte is read
// once however many segments arrive.
struct JoinedPhotoshopResources {
    std::vector<std::uint8_t> bytes;
    std::uint64_t wholeUpTo = 0; // the end of the whole blocks read so far
    bool complete = false;       // the bytes are whole blocks to their end
    bool invalid = false;        // an unknown signature stands among them: never complete
};

// Appends a segment's resources (after the identifier), unless the joined ones are
// complete.
void appendPhotoshopResources(JoinedPhotoshopResources& joined, ByteSpan segmentData);
