// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/phase_one_block.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

using namespace std::string_view_literals;

namespace {

// Lists the directory of a raw block without interpreting its entries. The opening bytes settle
// the byte order, which then governs the directory offset, the count and the entries; a failure
// before the first entry gives an empty list.
constexpr std::uint64_t kEntrySize = 16;

// The byte order that the block's first eight bytes name, or nothing.
std::optional<ByteOrder> readBlockOrder(ByteSpan block) {
    // "Raw" and the version byte form one 32-bit word, so in little-endian order the letters run
    // backwards and start at 5, after the version.
    if (matchesAt(block, 0, "IIII"sv) && matchesAt(block, 5, "waR"sv))
        return ByteOrder::littleEndian;
    if (matchesAt(block, 0, "MMMM"sv) && matchesAt(block, 4, "Raw"sv)) return ByteOrder::bigEndian;
    return std::nullopt;
}

} // namespace

std::vector<PhaseOneEntry> readPhaseOneEntries(ByteSpan block, std::size_t maxEntries) {
    const std::optional<ByteOrder> order = readBlockOrder(block);
    if (!order) return {};
    const std::optional<std::uint32_t> directory = readU32(block, 8, *order);
    if (!directory) return {};
    ByteCursor cursor{block, *directory, *order};
    const std::optional<std::uint32_t> count = takeU32(cursor);
    if (!count || !skip(cursor, 4)) return {};
    // The count is not trusted further than the bytes that follow it.
    const std::uint64_t stored = std::min<std::uint64_t>(*count, remaining(cursor) / kEntrySize);
    std::vector<PhaseOneEntry> entries;
    entries.reserve(std::min<std::uint64_t>(stored, maxEntries));
    // With a count of 1000 but 40 bytes left, stored is 2 and the last 8 bytes are ignored.
    while (entries.size() < stored && entries.size() < maxEntries) {
        const auto tag = takeU32(cursor);
        const auto type = takeU32(cursor);
        const auto size = takeU32(cursor);
        const auto value = takeU32(cursor);
        if (!tag || !type || !size || !value) break;
        entries.push_back({*tag, *type, *size, *value});
    }
    return entries;
}
