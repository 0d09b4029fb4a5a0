// SPDX-License-Identifier: GPL-2.0-or-later
// BMP files: the information header gives the size, the bits per pixel, the resolution, an
// alpha mask and an embedded ICC profile. A bitmap carries no Exif, IPTC or XMP.

#include <optional>

#include "formats/bmp_header.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"

namespace {

constexpr double kMetresPerInch = 0.0254;

// Only 16- and 32-bit pixels have room for an alpha channel beside their colour.
bool hasAlphaChannel(const BmpHeader& header) {
    return header.alphaMask != 0 && (header.bitCount == 16 || header.bitCount == 32);
}

} // namespace

FileReading readBmpFile(ByteSpan bytes) {
    FileReading file{kTypeBMP, {}, {}};
    const std::optional<BmpHeader> header = readBmpHeader(bytes);
    if (!header) return file;
    ImageReading& image = file.images.emplace_back();
    MetadataValue::Dictionary& properties = image.properties;
    properties.emplace(kCGImagePropertyPixelWidth, std::int64_t{header->width});
    properties.emplace(kCGImagePropertyPixelHeight, std::int64_t{header->height});
    properties.emplace(kCGImagePropertyDepth, std::int64_t{header->bitCount});
    // Indexed pixels stand for RGB colours too.
    properties.emplace(kCGImagePropertyColorModel, kCGImagePropertyColorModelRGB);
    properties.emplace(kCGImagePropertyHasAlpha, hasAlphaChannel(*header));
    if (header->xPixelsPerMetre > 0 && header->yPixelsPerMetre > 0) {
        properties.emplace(kCGImagePropertyDPIWidth, header->xPixelsPerMetre * kMetresPerInch);
        properties.emplace(kCGImagePropertyDPIHeight, header->yPixelsPerMetre * kMetresPerInch);
    }
    image.iccProfile.assign(header->embeddedProfile.begin(), header->embeddedProfile.end());
    return file;
}
