// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/tga_header.hpp"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr std::uint64_t kHeaderSize = 18;
constexpr std::uint8_t kRunLengthFlag = 8;
constexpr std::uint8_t kAlphaBitsMask = 0x0F;
constexpr std::uint8_t kRightToLeftFlag = 0x10;
constexpr std::uint8_t kTopToBottomFlag = 0x20;
constexpr std::uint8_t kReservedDescriptorBits = 0xC0;
constexpr std::uint8_t kMostAlphaBits = 8;

// Each image type with the pixel depths it allows.
struct ImageType {
    std::uint8_t type; // without the run-length flag
    TgaColorType colorType;
    std::initializer_list<std::uint8_t> depths;
};

const ImageType kImageTypes[] = {
    {1, TgaColorType::colorMapped, {8, 16}},
    {2, TgaColorType::trueColor, {15, 16, 24, 32}},
    {3, TgaColorType::gray, {8, 16}},
};

constexpr std::uint8_t kColorMapEntryBits[] = {15, 16, 24, 32};

bool contains(std::initializer_list<std::uint8_t> values, std::uint8_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

std::optional<TgaHeader> readTgaHeader(ByteSpan bytes) {
    const std::optional<ByteSpan> fields = readSpan(bytes, 0, kHeaderSize);
    if (!fields) return std::nullopt;
    const ByteSpan h = *fields;
    const std::uint8_t idLength = h[0];
    const std::uint8_t colorMapType = h[1];
    const std::uint8_t imageType = h[2];
    const std::uint16_t colorMapFirst = loadU16(&h[3], ByteOrder::littleEndian);
    const std::uint16_t colorMapLength = loadU16(&h[5], ByteOrder::littleEndian);
    const std::uint8_t colorMapEntryBits = h[7];
    const std::uint16_t width = loadU16(&h[12], ByteOrder::littleEndian);
    const std::uint16_t height = loadU16(&h[14], ByteOrder::littleEndian);
    const std::uint8_t pixelDepth = h[16];
    const std::uint8_t descriptor = h[17];

    const ImageType* type = nullptr;
    for (const ImageType& entry : kImageTypes) {
        if (entry.type == (imageType & ~kRunLengthFlag)) type = &entry;
    }
    if (type == nullptr || (imageType & ~(kRunLengthFlag | 3)) != 0) return std::nullopt;
    if (colorMapType > 1 || !contains(type->depths, pixelDepth)) return std::nullopt;
    const bool hasColorMap = colorMapType == 1;
    if (type->colorType == TgaColorType::colorMapped && !hasColorMap) return std::nullopt;
    if (hasColorMap && (colorMapLength == 0 ||
                        std::find(std::begin(kColorMapEntryBits), std::end(kColorMapEntryBits),
                                  colorMapEntryBits) == std::end(kColorMapEntryBits)))
        return std::nullopt;
    if (!hasColorMap && (colorMapFirst != 0 || colorMapLength != 0 || colorMapEntryBits != 0))
        return std::nullopt;
    // The attribute (alpha) bits belong to the stored colour: the map's entries for a
    // colour-mapped image.
    const std::uint8_t alphaBits = descriptor & kAlphaBitsMask;
    const std::uint8_t colorBits =
        type->colorType == TgaColorType::colorMapped ? colorMapEntryBits : pixelDepth;
    if ((descriptor & kReservedDescriptorBits) != 0 || alphaBits > kMostAlphaBits ||
        alphaBits >= colorBits)
        return std::nullopt;
    if (width == 0 || height == 0) return std::nullopt;

    const ByteSpan rest = spanFrom(bytes, kHeaderSize);
    return TgaHeader{type->colorType,
                     (imageType & kRunLengthFlag) != 0,
                     imageType,
                     hasColorMap,
                     colorMapLength,
                     colorMapEntryBits,
                     width,
                     height,
                     pixelDepth,
                     alphaBits,
                     (descriptor & kRightToLeftFlag) != 0,
                     (descriptor & kTopToBottomFlag) != 0,
                     rest.first(std::min<std::uint64_t>(rest.size(), idLength))};
}
