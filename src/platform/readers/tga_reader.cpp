// SPDX-License-Identifier: GPL-2.0-or-later
// Truevision TGA images: the size, depth, colour model and alpha from the header, and
// whether the pixels are run-length encoded in "{TGA}". The origin bits only say in which
// order the rows and columns are stored, which decoding undoes, so they give no
// orientation.

#include <optional>

#include "formats/tga_header.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/readers/image_basics.hpp"

namespace {

using Dictionary = MetadataValue::Dictionary;

// The values of {TGA} Compression.
constexpr std::int64_t kTgaCompressionNone = 0;
constexpr std::int64_t kTgaCompressionRle = 1;

// Bits per sample of each stored pixel: colour map indices as they are; true-colour pixels
// of 15 or 16 bits hold 5 bits a channel, of 24 or 32 bits 8; grey pixels 8 bits of grey
// (of 16 bits, the rest is alpha).
struct PixelDepth {
    TgaColorType colorType;
    std::uint8_t pixelDepth;
    std::int64_t depth;
};

constexpr PixelDepth kPixelDepths[] = {
    {TgaColorType::colorMapped, 8, 8}, {TgaColorType::colorMapped, 16, 16},
    {TgaColorType::trueColor, 15, 5},  {TgaColorType::trueColor, 16, 5},
    {TgaColorType::trueColor, 24, 8},  {TgaColorType::trueColor, 32, 8},
    {TgaColorType::gray, 8, 8},        {TgaColorType::gray, 16, 8},
};

std::optional<std::int64_t> findDepth(const TgaHeader& header) {
    for (const PixelDepth& entry : kPixelDepths) {
        if (entry.colorType == header.colorType && entry.pixelDepth == header.pixelDepth)
            return entry.depth;
    }
    return std::nullopt;
}

} // namespace

FileReading readTgaFile(ByteSpan bytes) {
    FileReading file{kTypeTGA, {}, {}};
    const std::optional<TgaHeader> header = readTgaHeader(bytes);
    if (!header) return file;
    Dictionary& properties = file.images.emplace_back().properties;
    addImageBasics({.width = header->width,
                    .height = header->height,
                    .depth = findDepth(*header),
                    .colorModel = header->colorType == TgaColorType::gray
                                      ? kCGImagePropertyColorModelGray
                                      : kCGImagePropertyColorModelRGB,
                    .hasAlpha = header->alphaBits > 0},
                   properties);
    properties.emplace(
        kCGImagePropertyTGADictionary,
        Dictionary{{kCGImagePropertyTGACompression,
                    header->runLengthEncoded ? kTgaCompressionRle : kTgaCompressionNone}});
    return file;
}
