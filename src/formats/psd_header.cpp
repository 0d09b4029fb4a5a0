// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/psd_header.hpp"

#include <string_view>
#include <utility>

#include "formats/photoshop_resources.hpp"

using namespace std::string_view_literals;

std::optional<PsdHeader> readPsdHeader(ByteSpan bytes) {
    if (!matchesAt(bytes, 0, "8BPS"sv)) return std::nullopt;
    ByteCursor cursor{bytes, 4, ByteOrder::bigEndian};
    const auto version = takeU16(cursor);
    if (!version || (*version != 1 && *version != 2) || !skip(cursor, 6)) return std::nullopt;
    const auto channels = takeU16(cursor);
    const auto height = takeU32(cursor);
    const auto width = takeU32(cursor);
    const auto depth = takeU16(cursor);
    const auto colorMode = takeU16(cursor);
    if (!channels || !height || !width || !depth || !colorMode) return std::nullopt;
    PsdHeader header{*version, *channels, *height, *width, *depth, *colorMode, {}};
    const auto colorModeLength = takeU32(cursor);
    if (!colorModeLength || !skip(cursor, *colorModeLength)) return header;
    const auto resourcesLength = takeU32(cursor);
    if (!resourcesLength) return header;
    header.imageResources = takeSpan(cursor, *resourcesLength).value_or(ByteSpan{});
    return header;
}

void walkPsdResources(ByteSpan section, PsdResourceHandler& handler) {
    PhotoshopResource resource{};
    // Every resource takes at least 12 bytes, so the walk ends within the section's length.
    for (std::uint64_t at = 0;
         readPhotoshopResource(section, at, resource) == PhotoshopResourceRead::whole; at = resource.next) {
        if (handler.visitResource({resource.id, resource.data}) == WalkStep::stop) return;
    }
}

void collectPsdBlock(const PsdResource& resource, MetadataBlocks& blocks) {
    const ByteSpan data = resource.data;
    switch (resource.id) {
    case kPhotoshopIptcResource:
        blocks.iptc.assign(data.begin(), data.end());
        break;
    case kPhotoshopExifResource:
        if (blocks.exif.empty()) blocks.exif = data;
        break;
    case kPhotoshopXmpResource:
        blocks.xmp = data;
        break;
    case kPhotoshopIccResource:
        if (blocks.iccProfile.empty()) blocks.iccProfile.assign(data.begin(), data.end());
        break;
    default:
        break;
    }
}

MetadataBlocks readPsdBlocks(ByteSpan psd) {
    struct Collector : PsdResourceHandler {
        MetadataBlocks blocks;
        WalkStep visitResource(const PsdResource& resource) override {
            collectPsdBlock(resource, blocks);
            return WalkStep::proceed;
        }
    } collector;
    if (const std::optional<PsdHeader> header = readPsdHeader(psd)) walkPsdResources(header->imageResources, collector);
    return std::move(collector.blocks);
}
