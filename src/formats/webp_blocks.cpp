// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/webp_blocks.hpp"

#include <string_view>
#include <utility>

#include "formats/riff_chunks.hpp"

namespace {

constexpr std::string_view kExifIdentifier{"Exif\0\0", 6};

// The canvas a chunk states, where it states one in its leading bytes.
std::optional<WebPCanvas> readCanvas(const RiffChunk& chunk) {
    const ByteSpan data = chunk.data;
    const auto u24 = [&](std::size_t at) { return loadUnsigned(&data[at], 3, ByteOrder::littleEndian); };
    if (chunk.id == kWebPVP8X && data.size() >= 10) // flags, reserved, width - 1, height - 1
        return WebPCanvas{static_cast<std::uint32_t>(u24(4) + 1), static_cast<std::uint32_t>(u24(7) + 1)};
    if (chunk.id == kWebPVP8 && data.size() >= 10) // frame tag, start code, then 14-bit sizes
        return WebPCanvas{loadU16(&data[6], ByteOrder::littleEndian) & 0x3FFFu,
                          loadU16(&data[8], ByteOrder::littleEndian) & 0x3FFFu};
    if (chunk.id == kWebPVP8L && data.size() >= 5) { // signature, then 14 bits each of width - 1, height - 1
        const std::uint32_t bits = loadU32(&data[1], ByteOrder::littleEndian);
        return WebPCanvas{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (chunk.id == kWebPANMF && data.size() >= 12) // x, y, width - 1, height - 1
        return WebPCanvas{static_cast<std::uint32_t>(u24(6) + 1), static_cast<std::uint32_t>(u24(9) + 1)};
    return std::nullopt;
}

} // namespace

void collectWebPBlock(const RiffChunk& chunk, WebPBlocks& blocks) {
    if (!chunk.complete) return;
    MetadataBlocks& metadata = blocks.metadata;
    if (!blocks.canvas) blocks.canvas = readCanvas(chunk);
    if (chunk.id == kWebPEXIF && metadata.exif.empty()) {
        metadata.exif = matchesAt(chunk.data, 0, kExifIdentifier) ? spanFrom(chunk.data, kExifIdentifier.size())
                                                                   : chunk.data;
    } else if (chunk.id == kWebPXMP) {
        metadata.xmp = chunk.data;
    } else if (chunk.id == kWebPICCP) {
        metadata.iccProfile.assign(chunk.data.begin(), chunk.data.end());
    }
}

WebPBlocks readWebPBlocks(ByteSpan webp) {
    struct Collector : RiffHandler {
        WebPBlocks blocks;
        WalkStep visitChunk(const RiffChunk& chunk) override {
            collectWebPBlock(chunk, blocks);
            return WalkStep::proceed;
        }
    } collector;
    if (const std::optional<RiffForm> form = readRiffForm(webp); form && form->formType == kRiffWebPForm)
        walkRiffChunks(form->body, collector);
    return std::move(collector.blocks);
}
