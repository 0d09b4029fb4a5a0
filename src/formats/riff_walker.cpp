// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/riff_walker.hpp"

#include <algorithm>

#include "formats/riff_chunks.hpp"

namespace {

constexpr std::uint64_t kRiffSizeFieldEnd = 8;    // the form's size counts from here
constexpr std::uint64_t kRiffFormHeaderSize = 12; // "RIFF", size, form type

} // namespace

std::optional<RiffForm> readRiffForm(ByteSpan bytes) {
    if (!matchesAt(bytes, 0, kRiffId)) return std::nullopt;
    const std::optional<std::uint32_t> size = readU32(bytes, 4, ByteOrder::littleEndian);
    const std::optional<ByteSpan> formType = readSpan(bytes, 8, 4);
    if (!size || !formType) return std::nullopt;
    // A 32-bit size after 8 bytes cannot wrap a 64-bit end.
    const std::uint64_t end = std::min<std::uint64_t>(kRiffSizeFieldEnd + *size, bytes.size());
    const ByteSpan form = bytes.first(static_cast<std::size_t>(end));
    return RiffForm{asChars(*formType), spanFrom(form, kRiffFormHeaderSize)};
}

void walkRiffChunks(ByteSpan body, RiffHandler& handler) {
    ByteCursor cursor{body, 0, ByteOrder::littleEndian};
    // Every chunk moves the cursor forward by at least its 8-byte header, so the walk ends
    // with the span.
    for (;;) {
        const std::uint64_t offset = cursor.at;
        const std::optional<ByteSpan> id = takeSpan(cursor, 4);
        const std::optional<std::uint32_t> size = takeU32(cursor);
        if (!id || !size) return;
        const ByteSpan rest = spanFrom(body, cursor.at);
        const bool complete = *size <= rest.size();
        const ByteSpan data = complete ? rest.first(*size) : rest;
        skip(cursor, data.size());
        if (handler.visitChunk({asChars(*id), offset, data, complete}) == WalkStep::stop ||
            !complete) {
            return;
        }
        // The pad byte after an odd size; where the span ends without it, so does the walk.
        if (*size % 2 != 0 && !skip(cursor, 1)) return;
    }
}
