// SPDX-License-Identifier: GPL-2.0-or-later
// WebP files: one walk over the RIFF chunks gives the canvas, whether the image has alpha,
// the loop count, the frames of an animation and the metadata chunks.

#include <optional>

#include "formats/riff_chunks.hpp"
#include "formats/riff_walker.hpp"
#include "formats/webp_blocks.hpp"
#include "platform/image_properties.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/block_decoding.hpp"
#include "platform/readers/file_readers.hpp"

namespace {

using Dictionary = MetadataValue::Dictionary;

// The VP8L header: a signature byte, then 14 bits of width, 14 of height, one bit of alpha.
constexpr std::uint8_t kLosslessSignature = 0x2F;
constexpr std::uint8_t kExtendedAlphaFlag = 0x10;

struct WebPStructure : RiffHandler {
    std::optional<bool> hasAlpha; // from the first chunk, which tells the kind of bitstream
    bool firstChunk = true;
    Dictionary webp;              // the canvas and loop count of an animation
    std::vector<double> frameDelays;
    WebPBlocks blocks;

    WalkStep visitChunk(const RiffChunk& chunk) override {
        collectWebPBlock(chunk, blocks);
        // The first chunk's header alone tells the alpha, even when the file is cut short.
        if (firstChunk) readAlpha(chunk);
        firstChunk = false;
        if (!chunk.complete) return WalkStep::stop;
        const ByteSpan data = chunk.data;
        if (chunk.id == kWebPVP8X && data.size() >= 10) {
            webp.emplace("CanvasPixelWidth", static_cast<std::int64_t>(loadUnsigned(&data[4], 3, ByteOrder::littleEndian)) + 1);
            webp.emplace("CanvasPixelHeight", static_cast<std::int64_t>(loadUnsigned(&data[7], 3, ByteOrder::littleEndian)) + 1);
        } else if (chunk.id == kWebPANIM && data.size() >= 6) {
            webp.emplace("LoopCount", std::int64_t{loadU16(&data[4], ByteOrder::littleEndian)});
        } else if (chunk.id == kWebPANMF && data.size() >= 16 && frameDelays.size() < kMaxImageCount) {
            // x, y, width, height, duration: 3 bytes each.
            frameDelays.push_back(double(loadUnsigned(&data[12], 3, ByteOrder::littleEndian)) / 1000.0);
        }
        return WalkStep::proceed;
    }

    void readAlpha(const RiffChunk& chunk) {
        const ByteSpan data = chunk.data;
        if (chunk.id == kWebPVP8X && !data.empty()) hasAlpha = (data[0] & kExtendedAlphaFlag) != 0;
        if (chunk.id == kWebPVP8L && data.size() >= 5 && data[0] == kLosslessSignature)
            hasAlpha = (loadU32(&data[1], ByteOrder::littleEndian) >> 28 & 1) != 0;
        if (chunk.id == kWebPVP8) hasAlpha = false;
    }
};

Dictionary delayDictionary(double delay) { return Dictionary{{"DelayTime", delay}}; }

} // namespace

FileReading readWebPFile(ByteSpan bytes) {
    FileReading file{kTypeWebP, {}, {}};
    const std::optional<RiffForm> form = readRiffForm(bytes);
    if (!form || form->formType != kRiffWebPForm) return file;
    WebPStructure structure;
    walkRiffChunks(form->body, structure);

    ImageReading& first = file.images.emplace_back();
    if (structure.hasAlpha) {
        first.properties.emplace(kCGImagePropertyDepth, std::int64_t{8});
        first.properties.emplace(kCGImagePropertyColorModel, kCGImagePropertyColorModelRGB);
        first.properties.emplace(kCGImagePropertyHasAlpha, *structure.hasAlpha);
    }
    if (const auto canvas = structure.blocks.canvas; canvas && canvas->width > 0 && canvas->height > 0) {
        first.properties.emplace(kCGImagePropertyPixelWidth, std::int64_t{canvas->width});
        first.properties.emplace(kCGImagePropertyPixelHeight, std::int64_t{canvas->height});
    }
    decodeMetadataBlocks(structure.blocks.metadata, first);
    if (structure.frameDelays.empty()) return file;

    // An animation: the first frame is image 1; every frame takes the first one's canvas.
    first.properties.emplace(kCGImagePropertyWebPDictionary, delayDictionary(structure.frameDelays.front()));
    for (std::size_t i = 1; i < structure.frameDelays.size(); ++i) {
        ImageReading& frame = file.images.emplace_back();
        frame.properties.emplace(kCGImagePropertyWebPDictionary, delayDictionary(structure.frameDelays[i]));
    }
    file.container.emplace(kCGImagePropertyWebPDictionary, std::move(structure.webp));
    shareFirstImageBasics(file);
    return file;
}
