// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/readers/image_basics.hpp"

#include "formats/embedded_image_header.hpp"
#include "formats/jp2_header.hpp"
#include "platform/property_keys.hpp"

namespace {

struct ChannelLayout {
    std::uint8_t code; // a PNG colour type, or a JP2 component count
    const char* colorModel;
    bool hasAlpha;
};

constexpr ChannelLayout kPngColorTypes[] = {
    {0, kCGImagePropertyColorModelGray, false}, {2, kCGImagePropertyColorModelRGB, false},
    {3, kCGImagePropertyColorModelRGB, false},  {4, kCGImagePropertyColorModelGray, true},
    {6, kCGImagePropertyColorModelRGB, true},
};

constexpr ChannelLayout kJp2ComponentCounts[] = {
    {1, kCGImagePropertyColorModelGray, false},
    {2, kCGImagePropertyColorModelGray, true},
    {3, kCGImagePropertyColorModelRGB, false},
    {4, kCGImagePropertyColorModelRGB, true},
};

template <std::size_t N>
const ChannelLayout* findLayout(const ChannelLayout (&layouts)[N], std::uint32_t code) {
    for (const ChannelLayout& layout : layouts) {
        if (layout.code == code) return &layout;
    }
    return nullptr;
}

} // namespace

void addImageBasics(const ImageBasics& basics, MetadataValue::Dictionary& properties) {
    if (basics.width > 0 && basics.height > 0) {
        properties.emplace(kCGImagePropertyPixelWidth, static_cast<std::int64_t>(basics.width));
        properties.emplace(kCGImagePropertyPixelHeight, static_cast<std::int64_t>(basics.height));
    }
    if (basics.depth) properties.emplace(kCGImagePropertyDepth, *basics.depth);
    if (basics.colorModel != nullptr)
        properties.emplace(kCGImagePropertyColorModel, basics.colorModel);
    if (basics.hasAlpha) properties.emplace(kCGImagePropertyHasAlpha, *basics.hasAlpha);
    if (basics.isFloat) properties.emplace(kCGImagePropertyIsFloat, true);
}

std::optional<ImageBasics> readEmbeddedImageBasics(ByteSpan bytes) {
    ImageBasics basics;
    if (const std::optional<PngHeader> png = readPngHeader(bytes)) {
        basics.width = png->width;
        basics.height = png->height;
        basics.depth = png->bitDepth;
        if (const ChannelLayout* layout = findLayout(kPngColorTypes, png->colorType)) {
            basics.colorModel = layout->colorModel;
            basics.hasAlpha = layout->hasAlpha || png->hasTransparency;
        }
        return basics;
    }
    if (const std::optional<Jp2Header> jp2 = readJp2Header(bytes)) {
        basics.width = jp2->width;
        basics.height = jp2->height;
        if (const std::optional<unsigned> depth = findJp2ComponentDepth(*jp2)) basics.depth = *depth;
        if (const ChannelLayout* layout = findLayout(kJp2ComponentCounts, jp2->components)) {
            basics.colorModel = layout->colorModel;
            basics.hasAlpha = layout->hasAlpha;
        }
        return basics;
    }
    return std::nullopt;
}

std::int64_t findSampleBits(std::uint32_t maxValue) {
    std::int64_t bits = 0;
    for (std::uint64_t value = maxValue; value != 0; value >>= 1)
        ++bits;
    return bits;
}
