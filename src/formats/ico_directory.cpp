// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/ico_directory.hpp"

#include <algorithm>

namespace {

constexpr std::uint64_t kIcoHeaderSize = 6;
constexpr std::uint64_t kIcoEntrySize = 16;
constexpr std::uint32_t kLargestIconEdge = 256; // stored as 0

constexpr std::uint32_t kCoreHeaderSize = 12; // 16-bit width and height
constexpr std::uint32_t kLeastInfoHeaderSize = 40;
constexpr std::uint32_t kLargestInfoHeaderSize = 124; // BITMAPV5HEADER

std::uint32_t readEdge(std::uint8_t stored) {
    return stored == 0 ? kLargestIconEdge : stored;
}

IcoEntry readEntry(ByteCursor& cursor, ByteSpan bytes, std::uint64_t directoryEnd) {
    IcoEntry entry{};
    entry.width = readEdge(*takeU8(cursor));
    entry.height = readEdge(*takeU8(cursor));
    entry.colorCount = *takeU8(cursor);
    skip(cursor, 1); // reserved
    entry.planes = *takeU16(cursor);
    entry.bitCount = *takeU16(cursor);
    entry.size = *takeU32(cursor);
    entry.offset = *takeU32(cursor);
    if (entry.offset >= directoryEnd) {
        const ByteSpan rest = spanFrom(bytes, entry.offset);
        entry.complete = entry.size <= rest.size();
        entry.data = rest.first(std::min<std::uint64_t>(entry.size, rest.size()));
    }
    return entry;
}

} // namespace

std::optional<IcoDirectory> readIcoDirectory(ByteSpan bytes, std::size_t maxEntries) {
    ByteCursor cursor{bytes, 0, ByteOrder::littleEndian};
    const std::optional<std::uint16_t> reserved = takeU16(cursor);
    const std::optional<std::uint16_t> kind = takeU16(cursor);
    const std::optional<std::uint16_t> count = takeU16(cursor);
    if (!count || *reserved != 0 || *count == 0) return std::nullopt;
    if (*kind != std::uint16_t(IcoKind::icon) && *kind != std::uint16_t(IcoKind::cursor))
        return std::nullopt;
    // 16-bit counts: the directory's end cannot wrap.
    const std::uint64_t directoryEnd = kIcoHeaderSize + kIcoEntrySize * *count;
    IcoDirectory directory{static_cast<IcoKind>(*kind), *count, {}};
    for (std::size_t index = 0; index < *count && index < maxEntries; ++index) {
        if (remaining(cursor) < kIcoEntrySize) break;
        directory.entries.push_back(readEntry(cursor, bytes, directoryEnd));
    }
    if (directory.entries.empty()) return std::nullopt;
    const IcoEntry& first = directory.entries.front();
    if (first.offset < directoryEnd || first.size == 0) return std::nullopt;
    return directory;
}

std::optional<IcoBitmapHeader> readIcoBitmapHeader(ByteSpan data) {
    ByteCursor cursor{data, 0, ByteOrder::littleEndian};
    const std::optional<std::uint32_t> headerSize = takeU32(cursor);
    if (!headerSize) return std::nullopt;
    IcoBitmapHeader header{*headerSize, 0, 0, 0, 0};
    if (*headerSize == kCoreHeaderSize) {
        const auto width = takeU16(cursor);
        const auto height = takeU16(cursor);
        const auto planes = takeU16(cursor);
        const auto bitCount = takeU16(cursor);
        if (!bitCount) return std::nullopt;
        header.width = *width;
        header.height = *height;
        header.planes = *planes;
        header.bitCount = *bitCount;
        return header;
    }
    if (*headerSize < kLeastInfoHeaderSize || *headerSize > kLargestInfoHeaderSize)
        return std::nullopt;
    const auto width = takeU32(cursor);
    const auto height = takeU32(cursor);
    const auto planes = takeU16(cursor);
    const auto bitCount = takeU16(cursor);
    if (!bitCount) return std::nullopt;
    header.width = static_cast<std::int32_t>(*width);
    header.height = static_cast<std::int32_t>(*height);
    header.planes = *planes;
    header.bitCount = *bitCount;
    return header;
}
