// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: every call into Exiv2 that reads a file's bytes. Each catches
// the library's exceptions where it is made, and answers with absence or leaves the data
// as it was.

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <memory>

#include "formats/byte_cursor.hpp"
#include "platform/image_reading.hpp"
// The readers that call Exiv2 read the XMP packets they find with decodeXmpPacket.
#include "platform/xmp/xmp_reader.hpp"

// Exiv2's reading of a whole TIFF-structured file (a TIFF, a raw file built on TIFF, a CRW),
// over the bytes in place (nothing is copied): nothing when Exiv2 does not recognise the
// bytes or cannot read their metadata.
std::unique_ptr<Exiv2::Image> readExiv2Image(ByteSpan bytes);

// Moves the image's Exif and IPTC data and its ICC profile into the reading, and reads the XMP
// packet Exiv2 found with our reader (Exiv2's own reading of it is not used).
void takeExiv2Metadata(Exiv2::Image& image, ImageReading& reading);

// PixelWidth and PixelHeight as Exiv2 found them, when both are positive.
void addExiv2PixelSize(const Exiv2::Image& image, MetadataValue::Dictionary& properties);

// Adds the Exif data of a TIFF structure (an Exif block after its identifier, a HEIF Exif
// item after its offset). An XMP packet its IFD0 holds (tag 700) is not read.
void decodeExifBlock(ByteSpan tiff, Exiv2::ExifData& exif);

// Adds the datasets of an IPTC block; false when Exiv2 finds it malformed (the datasets
// before the fault are added) or cannot read it.
bool decodeIptcBlock(ByteSpan block, Exiv2::IptcData& iptc);

// Adds one TIFF entry's value as Exif data of the group ("Image", "Photo", "GPSInfo", …);
// nothing when Exiv2 does not take it.
void addExifEntry(Exiv2::ExifData& exif, std::uint16_t tag, const char* group, std::uint16_t type, ByteSpan value,
                  ByteOrder order);
