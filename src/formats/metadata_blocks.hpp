// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The metadata blocks of one image as its container's walker finds them, each once: views
// into the file where the container stores a block whole, joined copies where it splits one
// into pieces. Empty where the container holds no such block.

#include <cstdint>
#include <vector>

#include "formats/byte_cursor.hpp"

struct MetadataBlocks {
    ByteSpan exif;                        // a TIFF structure: the Exif block after its identifier
    ByteSpan xmp;                         // the XMP packet that describes the image
    std::vector<std::uint8_t> iptc;       // IPTC–IIM datasets
    std::vector<std::uint8_t> iccProfile; // an ICC profile
};


// An XMP packet from its first '<' on: some writers put a line or other bytes before it.
ByteSpan trimXmpPacketLead(ByteSpan packet);
