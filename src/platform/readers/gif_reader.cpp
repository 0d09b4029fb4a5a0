// SPDX-License-Identifier: GPL-2.0-or-later
// GIF files: one walk over the blocks gives the logical screen, the loop count, every frame
// with its delay and transparency, and the file's ICC profile and XMP packet from their
// application extensions. GIF carries no Exif or IPTC data.

#include <algorithm>
#include <optional>

#include "formats/gif_blocks.hpp"
#include "formats/gif_walker.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/image_properties.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"

namespace {

using Dictionary = MetadataValue::Dictionary;

// Players show frames of no delay, or of one hundredth, at a tenth of a second.
constexpr std::uint16_t kLeastPlayedDelay = 2;
constexpr double kDefaultPlayedDelay = 0.1;

// A graphic control extension's first sub-block: packed fields (bit 0: transparency),
// delay in hundredths, transparent colour index.
struct GraphicControl {
    bool transparent = false;
    std::optional<std::uint16_t> delay;
};

// The XMP application extension stores its packet as raw bytes after the identifier, not
// in sub-blocks: a decoder that steps over them as sub-blocks lands in the "magic trailer"
// (0x01, then 0xFF down to 0x00), which leads it to the block terminator. The packet ends
// where the trailer begins: XML holds neither byte.
ByteSpan findGifXmpPacket(ByteSpan subBlocks, std::size_t identifierLength) {
    static constexpr std::uint8_t kTrailerStart[] = {0x01, 0xFF};
    const ByteSpan packet = spanFrom(subBlocks, std::uint64_t{1} + identifierLength);
    const auto trailer = std::search(packet.begin(), packet.end(), std::begin(kTrailerStart), std::end(kTrailerStart));
    return packet.first(static_cast<std::size_t>(trailer - packet.begin()));
}

Dictionary delayDictionary(std::uint16_t hundredths) {
    const double seconds = double(hundredths) / 100.0;
    return Dictionary{{"UnclampedDelayTime", seconds},
                      {"DelayTime", hundredths < kLeastPlayedDelay ? kDefaultPlayedDelay : seconds}};
}

struct GifStructure : GifHandler {
    Dictionary container;
    Dictionary screenProperties;
    Dictionary screenGif;
    std::vector<ImageReading> images;
    GraphicControl pending; // applies to the next image
    // The file's profile and XMP packet, which describe its first image; the first of each.
    std::vector<std::uint8_t> iccProfile;
    ByteSpan xmpPacket;

    WalkStep visitScreen(const GifScreen& screen) override {
        container.emplace("HasGlobalColorMap", screen.hasGlobalColorTable);
        screenGif.emplace("CanvasPixelWidth", std::int64_t{screen.width});
        screenGif.emplace("CanvasPixelHeight", std::int64_t{screen.height});
        screenGif.emplace("HasGlobalColorMap", screen.hasGlobalColorTable);
        if (screen.width > 0 && screen.height > 0) {
            screenProperties.emplace(kCGImagePropertyPixelWidth, std::int64_t{screen.width});
            screenProperties.emplace(kCGImagePropertyPixelHeight, std::int64_t{screen.height});
        }
        // The global colour table holds 2^(n+1) colours.
        if (screen.hasGlobalColorTable)
            screenProperties.emplace(kCGImagePropertyDepth, std::int64_t{(screen.packed & 0x07) + 1});
        screenProperties.emplace(kCGImagePropertyColorModel, kCGImagePropertyColorModelRGB);
        return WalkStep::proceed;
    }

    WalkStep visitExtension(const GifExtension& extension) override {
        const std::optional<ByteSpan> first = findGifSubBlock(extension.subBlocks, 0);
        if (!first) return WalkStep::proceed;
        if (extension.label == kGifGraphicControlLabel && first->size() >= 4) {
            pending.transparent = ((*first)[0] & 0x01) != 0;
            pending.delay = loadU16(&(*first)[1], ByteOrder::littleEndian);
        } else if (extension.label == kGifApplicationLabel &&
                   (asChars(*first) == kGifNetscapeApplication || asChars(*first) == kGifAnimExtsApplication)) {
            readLoopCount(extension.subBlocks);
        } else if (extension.label == kGifApplicationLabel && asChars(*first) == kGifIccApplication &&
                   iccProfile.empty()) {
            iccProfile = joinGifSubBlocks(extension.subBlocks, 1, extension.subBlocks.size());
        } else if (extension.label == kGifApplicationLabel && asChars(*first) == kGifXmpApplication &&
                   xmpPacket.empty()) {
            xmpPacket = findGifXmpPacket(extension.subBlocks, first->size());
        }
        return WalkStep::proceed;
    }

    // The loop sub-block: 1, then the count.
    void readLoopCount(ByteSpan subBlocks) {
        const std::optional<ByteSpan> loop = findGifSubBlock(subBlocks, 1);
        if (!loop || loop->size() < 3 || (*loop)[0] != 1) return;
        const std::int64_t count = loadU16(&(*loop)[1], ByteOrder::littleEndian);
        container.emplace("LoopCount", count);
        if (images.empty()) screenGif.emplace("LoopCount", count);
    }

    WalkStep visitImage(const GifImage&) override {
        if (images.size() >= kMaxImageCount) return WalkStep::stop;
        ImageReading& frame = images.emplace_back();
        frame.properties.emplace(kCGImagePropertyHasAlpha, pending.transparent);
        if (pending.delay) frame.properties.emplace(kCGImagePropertyGIFDictionary, delayDictionary(*pending.delay));
        pending = {};
        return WalkStep::proceed;
    }
};

} // namespace

FileReading readGifFile(ByteSpan bytes) {
    FileReading file{kTypeGIF, {}, {}};
    GifStructure structure;
    if (!walkGif(bytes, structure)) return file;
    // A file without an image descriptor still shows its screen as its one image.
    if (structure.images.empty()) {
        structure.images.emplace_back().properties.emplace(kCGImagePropertyHasAlpha, structure.pending.transparent);
    }
    file.images = std::move(structure.images);
    file.images.front().iccProfile = std::move(structure.iccProfile);
    decodeXmpPacket(structure.xmpPacket, file.images.front().xmp);
    Dictionary& first = file.images.front().properties;
    first.merge(structure.screenProperties);
    MetadataValue& gif = first[kCGImagePropertyGIFDictionary];
    if (asDictionary(gif) == nullptr) gif = Dictionary{};
    std::get<Dictionary>(gif.content).merge(structure.screenGif);
    file.container.emplace(kCGImagePropertyGIFDictionary, std::move(structure.container));
    shareFirstImageBasics(file);
    return file;
}
