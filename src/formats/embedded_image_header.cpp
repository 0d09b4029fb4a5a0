// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/embedded_image_header.hpp"

#include <string_view>

#include "formats/png_chunks.hpp"
#include "formats/png_walker.hpp"

using namespace std::string_view_literals;

namespace {

constexpr std::size_t kPngHeaderLength = 13;
// tRNS follows IHDR and PLTE closely; the search ends after this many chunks, so that many
// icon images sharing one stream of empty chunks cannot make the work grow with their
// product.
constexpr std::size_t kMostChunksBeforeTransparency = 64;

// Reads IHDR, then looks for tRNS up to the image data.
struct PngHeaderReader : PngHandler {
    std::optional<PngHeader> header;
    std::size_t chunks = 0;

    WalkStep visitChunk(const PngChunk& chunk) override {
        if (++chunks > kMostChunksBeforeTransparency) return WalkStep::stop;
        if (!header) {
            if (chunk.type != kPngIHDR || chunk.data.size() < kPngHeaderLength)
                return WalkStep::stop;
            const ByteSpan data = chunk.data;
            header = PngHeader{loadU32(data.data(), ByteOrder::bigEndian),
                               loadU32(&data[4], ByteOrder::bigEndian), data[8], data[9], false};
            return WalkStep::proceed;
        }
        if (chunk.type == kPngtRNS) header->hasTransparency = true;
        return chunk.type == kPngIDAT || chunk.type == kPngtRNS ? WalkStep::stop
                                                                : WalkStep::proceed;
    }
};

} // namespace

std::optional<PngHeader> readPngHeader(ByteSpan bytes) {
    PngHeaderReader reader;
    walkPng(bytes, reader);
    return reader.header;
}
