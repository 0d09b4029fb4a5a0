// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/readers/block_decoding.hpp"

#include <utility>

#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/property_keys.hpp"

// An empty block leaves its part of the reading untouched. The IPTC and ICC bytes are moved out,
// so a caller must not count on them in blocks afterwards.
void decodeMetadataBlocks(MetadataBlocks& blocks, ImageReading& reading) {
    if (!blocks.exif.empty()) decodeExifBlock(blocks.exif, reading.exif);
    if (!blocks.iptc.empty()) decodeIptcDatasets(std::move(blocks.iptc), reading);
    if (!blocks.xmp.empty()) decodeXmpPacket(blocks.xmp, reading.xmp);
    if (!blocks.iccProfile.empty()) reading.iccProfile = std::move(blocks.iccProfile);
}

void decodeIptcDatasets(std::vector<std::uint8_t> block, ImageReading& reading) {
    // A failed decode may already have added datasets, hence the clear. The block is moved
    // afterwards because decoding still reads it, and it is kept either way.
    if (!decodeIptcBlock(block, reading.iptc)) reading.iptc.clear();
    reading.iptcBlock = std::move(block);
}

namespace {

// Returns 0 for a missing or empty datum and for an Exiv2 exception, which the caller's test for
// positive sizes then rejects.
std::int64_t findExifNumber(const Exiv2::ExifData& exif, const char* key) {
    try {
        const auto datum = exif.findKey(Exiv2::ExifKey(key));
        if (datum != exif.end() && datum->count() > 0) return datum->toLong();
    } catch (const Exiv2::AnyError&) {
    }
    return 0;
}

} // namespace

void addExifStatedPixelSize(const Exiv2::ExifData& exif, const char* widthKey, const char* heightKey,
                            MetadataValue::Dictionary& properties) {
    const std::int64_t width = findExifNumber(exif, widthKey);
    const std::int64_t height = findExifNumber(exif, heightKey);
    // Both or neither: 6000 by 0 adds nothing, so a lone width is never reported.
    if (width <= 0 || height <= 0) return;
    properties.emplace(kCGImagePropertyPixelWidth, width);
    properties.emplace(kCGImagePropertyPixelHeight, height);
}
