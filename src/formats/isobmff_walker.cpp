// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/isobmff_walker.hpp"

#include <algorithm>
#include <array>

namespace {

// Boxes whose payload is nothing but boxes; meta has its version and flags first.
constexpr std::array kContainerBoxes{kBoxMovie,
                                     kBoxTrack,
                                     kBoxMedia,
                                     kBoxMediaInformation,
                                     kBoxSampleTable,
                                     kBoxDataInformation,
                                     kBoxUserData,
                                     kBoxEdits,
                                     kBoxItemProperties,
                                     kBoxItemPropertyContainer,
                                     kBoxMeta};

bool isContainerBox(std::string_view type) {
    return std::find(kContainerBoxes.begin(), kContainerBoxes.end(), type) != kContainerBoxes.end();
}

struct BoxHeader {
    std::string_view type;
    std::optional<BoxUserType> userType;
    std::uint64_t headerLength;
    std::uint64_t size; // header included
};

// The header of the box at the offset, with its size resolved (size 0: to the end of the
// span); nothing when the header breaks off or the size is below the header's length or
// runs past the span.
std::optional<BoxHeader> readBoxHeader(ByteSpan bytes, std::uint64_t at) {
    ByteCursor cursor{bytes, at, ByteOrder::bigEndian};
    const auto size32 = takeU32(cursor);
    const auto type = takeSpan(cursor, 4);
    if (!size32 || !type) return std::nullopt;
    BoxHeader header{asChars(*type), std::nullopt, 8, *size32};
    if (*size32 == 1) {
        const auto largeSize = takeU64(cursor);
        if (!largeSize) return std::nullopt;
        header.size = *largeSize;
        header.headerLength = 16;
    } else if (*size32 == 0) {
        header.size = bytes.size() - at;
    }
    if (header.type == kBoxUuid) {
        const auto userType = takeSpan(cursor, 16);
        if (!userType) return std::nullopt;
        header.userType.emplace();
        std::copy(userType->begin(), userType->end(), header.userType->begin());
        header.headerLength += 16;
    }
    if (header.size < header.headerLength || !hasRoom(bytes, at, header.size)) return std::nullopt;
    return header;
}

// One level of the walk: the span its boxes lie in, where the next box starts, and where
// the span starts within the walked span.
struct WalkLevel {
    ByteSpan span;
    std::uint64_t at;
    std::uint64_t origin;
    std::size_t depth;
};

} // namespace

void walkIsoBoxes(ByteSpan bytes, IsoBoxHandler& handler, const IsoWalkOptions& options) {
    if (options.maxDepth == 0) return;
    std::vector<WalkLevel> levels{{bytes, 0, 0, 0}};
    std::uint64_t boxCount = 0;
    while (!levels.empty()) {
        WalkLevel& level = levels.back();
        const auto header = readBoxHeader(level.span, level.at);
        if (!header) {
            levels.pop_back();
            continue;
        }
        if (boxCount == options.maxBoxes) return;
        ++boxCount;
        const std::uint64_t boxAt = level.at;
        const ByteSpan payload =
            level.span.subspan(static_cast<std::size_t>(boxAt + header->headerLength),
                               static_cast<std::size_t>(header->size - header->headerLength));
        const std::uint64_t payloadOrigin = level.origin + boxAt + header->headerLength;
        const std::size_t depth = level.depth;
        // The size is at least the header's length, so every box moves the level forward.
        level.at += header->size;
        const WalkStep step = handler.visitBox(
            {header->type, header->userType, level.origin + boxAt, payload, depth});
        if (step == WalkStep::stop) return;
        if (step != WalkStep::proceed || !isContainerBox(header->type) ||
            depth + 1 >= options.maxDepth)
            continue;
        if (header->type == kBoxMeta) {
            const auto full = readIsoFullBox(payload);
            if (full) levels.push_back({full->body, 0, payloadOrigin + 4, depth + 1});
        } else {
            levels.push_back({payload, 0, payloadOrigin, depth + 1});
        }
    }
}

std::optional<IsoFullBox> readIsoFullBox(ByteSpan payload) {
    ByteCursor cursor{payload, 0, ByteOrder::bigEndian};
    const auto version = takeU8(cursor);
    const auto flags = takeU24(cursor);
    if (!version || !flags) return std::nullopt;
    return IsoFullBox{*version, *flags, spanFrom(payload, cursor.at)};
}

std::optional<IsoBox> findIsoBox(ByteSpan bytes, std::string_view type) {
    struct Finder : IsoBoxHandler {
        std::string_view type;
        std::optional<IsoBox> found;
        WalkStep visitBox(const IsoBox& box) override {
            if (box.type != type) return WalkStep::skip;
            found = box;
            return WalkStep::stop;
        }
    } finder;
    finder.type = type;
    walkIsoBoxes(bytes, finder);
    return finder.found;
}
