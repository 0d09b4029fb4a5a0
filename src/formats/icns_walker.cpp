// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/icns_walker.hpp"

#include <algorithm>

using namespace std::string_view_literals;

namespace {

constexpr std::string_view kIcnsMagic = "icns";
constexpr std::uint64_t kIcnsHeaderSize = 8;
constexpr std::uint64_t kElementHeaderSize = 8;

using enum IcnsEncoding;

constexpr IcnsIconType kIconTypes[] = {
    {"ICON"sv, 32, 32, monochrome, ""sv},
    {"ICN#"sv, 32, 32, monochromeAndMask, ""sv},
    {"icm#"sv, 16, 12, monochromeAndMask, ""sv},
    {"icm4"sv, 16, 12, indexed4, ""sv},
    {"icm8"sv, 16, 12, indexed8, ""sv},
    {"ics#"sv, 16, 16, monochromeAndMask, ""sv},
    {"ics4"sv, 16, 16, indexed4, ""sv},
    {"ics8"sv, 16, 16, indexed8, ""sv},
    {"is32"sv, 16, 16, packedRgb, "s8mk"sv},
    {"s8mk"sv, 16, 16, mask8, ""sv},
    {"icl4"sv, 32, 32, indexed4, ""sv},
    {"icl8"sv, 32, 32, indexed8, ""sv},
    {"il32"sv, 32, 32, packedRgb, "l8mk"sv},
    {"l8mk"sv, 32, 32, mask8, ""sv},
    {"ich#"sv, 48, 48, monochromeAndMask, ""sv},
    {"ich4"sv, 48, 48, indexed4, ""sv},
    {"ich8"sv, 48, 48, indexed8, ""sv},
    {"ih32"sv, 48, 48, packedRgb, "h8mk"sv},
    {"h8mk"sv, 48, 48, mask8, ""sv},
    {"it32"sv, 128, 128, packedRgb, "t8mk"sv},
    {"t8mk"sv, 128, 128, mask8, ""sv},
    {"icp4"sv, 16, 16, embedded, ""sv},
    {"icp5"sv, 32, 32, embedded, ""sv},
    {"icp6"sv, 64, 64, embedded, ""sv},
    {"ic04"sv, 16, 16, argbOrEmbedded, ""sv},
    {"ic05"sv, 32, 32, argbOrEmbedded, ""sv},
    {"icsb"sv, 18, 18, argbOrEmbedded, ""sv},
    {"icsB"sv, 36, 36, embedded, ""sv},
    {"sb24"sv, 24, 24, embedded, ""sv},
    {"SB24"sv, 48, 48, embedded, ""sv},
    {"ic07"sv, 128, 128, embedded, ""sv},
    {"ic08"sv, 256, 256, embedded, ""sv},
    {"ic09"sv, 512, 512, embedded, ""sv},
    {"ic10"sv, 1024, 1024, embedded, ""sv}, // 512 x 512 at twice the density
    {"ic11"sv, 32, 32, embedded, ""sv},     // 16 x 16 at twice the density
    {"ic12"sv, 64, 64, embedded, ""sv},
    {"ic13"sv, 256, 256, embedded, ""sv},
    {"ic14"sv, 512, 512, embedded, ""sv},
};

} // namespace

bool walkIcns(ByteSpan bytes, IcnsHandler& handler) {
    const std::optional<std::uint32_t> fileLength = readU32(bytes, 4, ByteOrder::bigEndian);
    if (!matchesAt(bytes, 0, kIcnsMagic) || !fileLength) return false;
    const ByteSpan file = bytes.first(std::min<std::uint64_t>(*fileLength, bytes.size()));
    ByteCursor cursor{file, kIcnsHeaderSize, ByteOrder::bigEndian};
    // Each element moves the cursor on by at least its 8-byte header, so the walk ends with
    // the span.
    for (;;) {
        const std::uint64_t offset = cursor.at;
        const std::optional<ByteSpan> type = takeSpan(cursor, 4);
        const std::optional<std::uint32_t> length = takeU32(cursor);
        if (!length || *length < kElementHeaderSize) return true;
        const ByteSpan rest = spanFrom(file, cursor.at);
        const std::uint64_t dataLength = *length - kElementHeaderSize;
        const bool complete = dataLength <= rest.size();
        const ByteSpan data = complete ? rest.first(dataLength) : rest;
        skip(cursor, data.size());
        if (handler.visitElement({asChars(*type), offset, data, complete}) == WalkStep::stop ||
            !complete)
            return true;
    }
}

std::optional<IcnsIconType> findIcnsIconType(std::string_view type) {
    for (const IcnsIconType& entry : kIconTypes) {
        if (entry.type == type) return entry;
    }
    return std::nullopt;
}
