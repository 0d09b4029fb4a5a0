// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/jumbf_boxes.hpp"

#include <algorithm>
#include <vector>

namespace {

struct Box {
    std::string_view type;
    ByteSpan payload;
};

// The box at the cursor, which moves past it: a 4-byte size (1: an 8-byte size follows the
// type; 0: to the end of the span) and a 4-byte type. Nothing, and no move, for a box that
// runs past the span or is shorter than its header.
std::optional<Box> takeBox(ByteCursor& cursor) {
    ByteCursor box = cursor;
    const auto size32 = takeU32(box);
    const auto type = takeSpan(box, 4);
    if (!size32 || !type) return std::nullopt;
    std::uint64_t size = *size32;
    if (size == 1) {
        const auto large = takeU64(box);
        if (!large) return std::nullopt;
        size = *large;
    }
    const std::uint64_t header = box.at - cursor.at;
    if (size == 0) size = header + remaining(box);
    if (size < header) return std::nullopt;
    const auto payload = takeSpan(box, size - header);
    if (!payload) return std::nullopt;
    cursor = box;
    return Box{asChars(*type), *payload};
}

struct Superbox {
    ByteSpan payload;
    std::size_t depth;
};

} // namespace

std::optional<JumbfContentType> readJumbfContentType(ByteSpan superbox) {
    ByteCursor cursor{superbox, 0, ByteOrder::bigEndian};
    const std::optional<Box> description = takeBox(cursor);
    if (!description || description->type != kBoxJumbfDescription) return std::nullopt;
    const std::optional<ByteSpan> type = readSpan(description->payload, 0, 16);
    // The toggles byte follows the type in every description box.
    if (!type || !readU8(description->payload, 16)) return std::nullopt;
    JumbfContentType contentType{};
    std::copy(type->begin(), type->end(), contentType.begin());
    return contentType;
}

std::optional<ByteSpan> findJumbfXml(ByteSpan superbox) {
    // Depth first on an explicit stack; the children of a superbox are pushed in reverse, so
    // that they come off it in file order.
    std::vector<Superbox> pending{{superbox, 0}};
    std::vector<Superbox> children;
    std::uint64_t boxes = 0;
    while (!pending.empty()) {
        const Superbox current = pending.back();
        pending.pop_back();
        const std::optional<JumbfContentType> contentType = readJumbfContentType(current.payload);
        if (!contentType) continue;
        const bool holdsXml = *contentType == kJumbfXmlContentType;
        ByteCursor cursor{current.payload, 0, ByteOrder::bigEndian};
        children.clear();
        while (remaining(cursor) > 0) {
            if (++boxes > kJumbfMaxBoxes) return std::nullopt;
            const std::optional<Box> box = takeBox(cursor);
            if (!box) break;
            if (holdsXml && box->type == kBoxXml) return box->payload;
            if (box->type == kBoxJumbf && current.depth + 1 < kJumbfMaxDepth)
                children.push_back({box->payload, current.depth + 1});
        }
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return std::nullopt;
}
