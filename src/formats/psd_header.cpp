// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/psd_header.hpp"

#include <string_view>

using namespace std::string_view_literals;

namespace {

constexpr std::string_view kResourceSignatures[] = {"8BIM"sv, "MeSa"sv, "AgHg"sv, "PHUT"sv,
                                                    "DCSR"sv};

bool hasResourceSignature(ByteSpan signature) {
    for (const auto expected : kResourceSignatures) {
        if (asChars(signature) == expected) return true;
    }
    return false;
}

} // namespace

std::optional<PsdHeader> readPsdHeader(ByteSpan bytes) {
    if (!matchesAt(bytes, 0, "8BPS"sv)) return std::nullopt;
    ByteCursor cursor{bytes, 4, ByteOrder::bigEndian};
    const auto version = takeU16(cursor);
    if (!version || (*version != 1 && *version != 2) || !skip(cursor, 6)) return std::nullopt;
    const auto channels = takeU16(cursor);
    const auto height = takeU32(cursor);
    const auto width = takeU32(cursor);
    const auto depth = takeU16(cursor);
    const auto colorMode = takeU16(cursor);
    if (!channels || !height || !width || !depth || !colorMode) return std::nullopt;
    PsdHeader header{*version, *channels, *height, *width, *depth, *colorMode, {}};
    const auto colorModeLength = takeU32(cursor);
    if (!colorModeLength || !skip(cursor, *colorModeLength)) return header;
    const auto resourcesLength = takeU32(cursor);
    if (!resourcesLength) return header;
    header.imageResources = takeSpan(cursor, *resourcesLength).value_or(ByteSpan{});
    return header;
}

void walkPsdResources(ByteSpan section, PsdResourceHandler& handler) {
    ByteCursor cursor{section, 0, ByteOrder::bigEndian};
    // Every resource takes at least 12 bytes, so the walk ends within the section's length.
    while (remaining(cursor) > 0) {
        const auto signature = takeSpan(cursor, 4);
        if (!signature || !hasResourceSignature(*signature)) return;
        const auto id = takeU16(cursor);
        // The name: its length byte and characters, padded to an even total.
        const auto nameLength = takeU8(cursor);
        if (!id || !nameLength || !skip(cursor, *nameLength + (*nameLength % 2 == 0 ? 1u : 0u)))
            return;
        const auto dataLength = takeU32(cursor);
        if (!dataLength) return;
        const auto data = takeSpan(cursor, *dataLength);
        if (!data) return;
        if (*dataLength % 2 != 0) skip(cursor, 1); // a missing last pad byte ends the walk anyway
        if (handler.visitResource({*id, *data}) == WalkStep::stop) return;
    }
}
