// SPDX-License-Identifier: GPL-2.0-or-later
// Photoshop documents: the header gives the size, bits per channel and colour mode, the
// image resources the resolution and the metadata blocks (Exif, IPTC, XMP, ICC profile).

#include <optional>

#include "formats/psd_header.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/block_decoding.hpp"
#include "platform/readers/file_readers.hpp"

namespace {

struct PsdColorMode {
    std::uint16_t mode;
    const char* colorModel;
};

constexpr PsdColorMode kColorModes[] = {
    {0, kCGImagePropertyColorModelGray}, // bitmap
    {1, kCGImagePropertyColorModelGray}, // greyscale
    {2, kCGImagePropertyColorModelRGB},  // indexed
    {3, kCGImagePropertyColorModelRGB},  //
    {4, kCGImagePropertyColorModelCMYK}, //
    {8, kCGImagePropertyColorModelGray}, // duotone
    {9, kCGImagePropertyColorModelLab},  //
};

struct PsdResources : PsdResourceHandler {
    MetadataValue::Dictionary properties;
    MetadataBlocks blocks;

    WalkStep visitResource(const PsdResource& resource) override {
        collectPsdBlock(resource, blocks);
        if (resource.id == kPsdResourceResolutionInfo) readResolution(resource.data);
        return WalkStep::proceed;
    }

    // Horizontal resolution in pixels per inch (16.16 fixed point), its display unit and the
    // width's display unit, then the same three for the vertical.
    void readResolution(ByteSpan data) {
        const auto horizontal = readU32(data, 0, ByteOrder::bigEndian);
        const auto vertical = readU32(data, 8, ByteOrder::bigEndian);
        if (!horizontal || !vertical || *horizontal == 0 || *vertical == 0) return;
        properties.emplace(kCGImagePropertyDPIWidth, *horizontal / 65536.0);
        properties.emplace(kCGImagePropertyDPIHeight, *vertical / 65536.0);
    }
};

} // namespace

FileReading readPsdFile(ByteSpan bytes) {
    FileReading file{kTypePSD, {}, {}};
    const std::optional<PsdHeader> header = readPsdHeader(bytes);
    if (!header || header->width == 0 || header->height == 0) return file;
    PsdResources resources;
    walkPsdResources(header->imageResources, resources);

    ImageReading& image = file.images.emplace_back();
    image.properties = std::move(resources.properties);
    image.properties.emplace(kCGImagePropertyPixelWidth, std::int64_t{header->width});
    image.properties.emplace(kCGImagePropertyPixelHeight, std::int64_t{header->height});
    image.properties.emplace(kCGImagePropertyDepth, std::int64_t{header->depth});
    for (const auto& entry : kColorModes) {
        if (entry.mode == header->colorMode)
            image.properties.emplace(kCGImagePropertyColorModel, entry.colorModel);
    }
    decodeMetadataBlocks(resources.blocks, image);
    return file;
}
