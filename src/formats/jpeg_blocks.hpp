// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The blocks of one JPEG image, gathered in one walk over its header's segments: the first
// frame header, the first JFIF segment, the multi-picture index, and the metadata blocks,
// recognised by the identifiers that open their application segments:
// - Exif: the first APP1 "Exif\0\0" segment's TIFF structure;
// - XMP: the first APP1 "http://ns.adobe.com/xap/1.0/\0" segment's packet, and the chunks of
//   the extended packet it may announce (jpeg_extended_xmp.hpp);
// - IPTC: the IPTC resources of the APP13 "Photoshop 3.0\0" segments, joined as
//   JoinedPhotoshopResources says (photoshop_resources.hpp);
// - ICC: the APP2 "ICC_PROFILE\0" chunks (a sequence number from 1 and the chunk count
//   before each chunk's bytes), joined in the order of their sequence numbers; of chunks
//   that repeat a number the first counts.

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/byte_cursor.hpp"
#include "formats/jpeg_extended_xmp.hpp"
#include "formats/jpeg_walker.hpp"
#include "formats/metadata_blocks.hpp"

struct JpegBlocks {
    JpegHeaderEnd end;
    std::optional<JpegSegment> frame;             // the first SOFn with its six fixed bytes
    ByteSpan jfif;                                // the first APP0 JFIF payload of 12 bytes or more
    std::optional<std::uint64_t> mpfIndexOffset;  // of the MPF index, after its identifier
    MetadataBlocks metadata;
    std::vector<JpegExtendedXmpChunk> extendedXmp; // in stored order
};

// The span must begin with SOI (else nothing is found and the end is 0).
JpegBlocks readJpegBlocks(ByteSpan jpeg);
