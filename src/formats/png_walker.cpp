// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/png_walker.hpp"

#include <cstddef>

#include "formats/png_chunks.hpp"

namespace {

// Far more chunks than real files hold; a file of empty chunks ends the walk here.
constexpr std::size_t kMaxPngChunks = 1'000'000;
// PNG lengths are limited to 2^31 - 1, so that they also fit a signed 32-bit value.
constexpr std::uint32_t kMaxPngChunkLength = 0x7FFF'FFFF;
constexpr std::uint64_t kPngCrcSize = 4;

} // namespace

bool walkPng(ByteSpan bytes, PngHandler& handler) {
    if (!matchesAt(bytes, 0, kPngSignature)) return false;
    ByteCursor cursor{bytes, kPngSignature.size(), ByteOrder::bigEndian};
    for (std::size_t chunks = 0; chunks < kMaxPngChunks; ++chunks) {
        const std::uint64_t offset = cursor.at;
        const std::optional<std::uint32_t> length = takeU32(cursor);
        const std::optional<ByteSpan> type = takeSpan(cursor, 4);
        if (!length || !type || *length > kMaxPngChunkLength) break;
        const std::optional<ByteSpan> data = takeSpan(cursor, *length);
        if (!data) break;
        const PngChunk chunk{asChars(*type), offset, *data};
        // A chunk whose CRC is missing is still whole in its data; it is the last one.
        if (handler.visitChunk(chunk) == WalkStep::stop || chunk.type == kPngIEND) break;
        if (!skip(cursor, kPngCrcSize)) break;
    }
    return true;
}
