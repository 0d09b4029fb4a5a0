// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/jpeg_extended_xmp.hpp"

#include <algorithm>

#include "formats/jpeg_markers.hpp"

std::optional<JpegExtendedXmpChunk> readJpegExtendedXmpChunk(ByteSpan payload) {
    if (!matchesAt(payload, 0, kJpegExtendedXmpIdentifier)) return std::nullopt;
    ByteCursor cursor{payload, kJpegExtendedXmpIdentifier.size(), ByteOrder::bigEndian};
    const auto guid = takeSpan(cursor, kJpegExtendedXmpGuidLength);
    const auto fullLength = takeU32(cursor);
    const auto offset = takeU32(cursor);
    if (!guid || !fullLength || !offset) return std::nullopt;
    return JpegExtendedXmpChunk{asChars(*guid), *fullLength, *offset, spanFrom(payload, cursor.at)};
}

std::optional<std::vector<std::uint8_t>>
joinJpegExtendedXmp(std::span<const JpegExtendedXmpChunk> chunks, std::string_view guid,
                    std::size_t maxLength) {
    std::vector<const JpegExtendedXmpChunk*> own;
    for (const auto& chunk : chunks) {
        if (chunk.guid == guid) own.push_back(&chunk);
    }
    if (own.empty()) return std::nullopt;
    const std::uint32_t fullLength = own.front()->fullLength;
    if (fullLength > maxLength) return std::nullopt;
    std::stable_sort(own.begin(), own.end(),
                     [](const auto* a, const auto* b) { return a->offset < b->offset; });
    // Each chunk must begin where the one before it ended; the sums stay below 2^33.
    std::uint64_t end = 0;
    for (const auto* chunk : own) {
        if (chunk->fullLength != fullLength || chunk->offset != end) return std::nullopt;
        end += chunk->data.size();
        if (end > fullLength) return std::nullopt;
    }
    if (end != fullLength) return std::nullopt;
    std::vector<std::uint8_t> packet;
    packet.reserve(fullLength);
    for (const auto* chunk : own)
        packet.insert(packet.end(), chunk->data.begin(), chunk->data.end());
    return packet;
}
