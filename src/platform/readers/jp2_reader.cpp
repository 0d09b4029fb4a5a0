// SPDX-License-Identifier: GPL-2.0-or-later
// JPEG 2000 files: one walk over the boxes gives the JP2 header box (the size, the bits per
// component, the colour space or ICC profile and the resolution) and the Exif, IPTC and XMP
// uuid boxes. A bare codestream states its size and depth in its SIZ segment.

#include <optional>

#include "formats/jp2_header.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/block_decoding.hpp"
#include "platform/readers/file_readers.hpp"


namespace {

using Dictionary = MetadataValue::Dictionary;

constexpr double kMetresPerInch = 0.0254;

struct EnumeratedColourSpace {
    std::uint32_t space;
    const char* colorModel;
};

constexpr EnumeratedColourSpace kColourSpaces[] = {
    {kJp2ColourSpaceSrgb, kCGImagePropertyColorModelRGB},
    {kJp2ColourSpaceGreyscale, kCGImagePropertyColorModelGray},
    {kJp2ColourSpaceSycc, kCGImagePropertyColorModelRGB},
};

void addHeaderProperties(const Jp2Header& header, Dictionary& properties) {
    if (header.width > 0 && header.height > 0) {
        properties.emplace(kCGImagePropertyPixelWidth, std::int64_t{header.width});
        properties.emplace(kCGImagePropertyPixelHeight, std::int64_t{header.height});
    }
    if (const std::optional<unsigned> depth = findJp2ComponentDepth(header))
        properties.emplace(kCGImagePropertyDepth, std::int64_t{*depth});
    if (header.colourMethod == kJp2ColourEnumerated) {
        for (const auto& entry : kColourSpaces) {
            if (entry.space == header.enumeratedColourSpace)
                properties.emplace(kCGImagePropertyColorModel, entry.colorModel);
        }
    }
    // The resolution meant for showing the image, else the one it was captured at.
    const std::optional<Jp2Resolution> resolution =
        header.displayResolution ? header.displayResolution : header.captureResolution;
    if (resolution && resolution->horizontal > 0 && resolution->vertical > 0) {
        properties.emplace(kCGImagePropertyDPIWidth, resolution->horizontal * kMetresPerInch);
        properties.emplace(kCGImagePropertyDPIHeight, resolution->vertical * kMetresPerInch);
    }
}

} // namespace

FileReading readJp2File(ByteSpan bytes) {
    FileReading file{kTypeJPEG2000, {}, {}};
    Jp2Blocks blocks = readJp2Blocks(bytes);
    // An image is described by its header; without one there is none.
    if (!blocks.header) return file;
    ImageReading& reading = file.images.emplace_back();
    addHeaderProperties(*blocks.header, reading.properties);
    decodeMetadataBlocks(blocks.metadata, reading);
    return file;
}
