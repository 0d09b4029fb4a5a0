// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: the metadata blocks a container's walker found, decoded into
// one image's reading. Each block costs only itself: one that cannot be decoded leaves out
// what it holds and nothing else.

#include <cstdint>
#include <vector>

#include "formats/metadata_blocks.hpp"
#include "platform/image_reading.hpp"

// The Exif block and the IPTC datasets through Exiv2 (decodeIptcDatasets), the XMP packet
// through the XMP reader, the ICC profile as it is.
void decodeMetadataBlocks(MetadataBlocks& blocks, ImageReading& reading);

// The IPTC datasets through Exiv2: datasets that Exiv2 finds malformed are left out whole,
// and the block is kept as stored for its dates and times.
void decodeIptcDatasets(std::vector<std::uint8_t> block, ImageReading& reading);

// The pixel size that two Exif data state (Exiv2 keys), where both are there and positive:
// the size of a raw file whose container gives none.
void addExifStatedPixelSize(const Exiv2::ExifData& exif, const char* widthKey, const char* heightKey,
                            MetadataValue::Dictionary& properties);
