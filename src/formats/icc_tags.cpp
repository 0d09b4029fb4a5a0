// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/icc_tags.hpp"

#include <cstdint>

namespace {

constexpr std::uint64_t kHeaderSize = 128;
constexpr std::uint64_t kTagEntrySize = 12;
constexpr std::uint64_t kMlucRecordSize = 12;
constexpr std::uint64_t kMlucRecordsStart = 16;

// The description tag's bytes, as its tag table entry gives them; the first entry counts.
std::optional<ByteSpan> findDescriptionTag(ByteSpan profile) {
    const std::optional<std::uint32_t> count = readU32(profile, kHeaderSize, ByteOrder::bigEndian);
    if (!count) return std::nullopt;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const std::uint64_t entry = kHeaderSize + 4 + i * kTagEntrySize;
        if (!hasRoom(profile, entry, kTagEntrySize)) return std::nullopt;
        if (!matchesAt(profile, entry, "desc")) continue;
        const std::uint32_t offset = loadU32(profile.data() + entry + 4, ByteOrder::bigEndian);
        const std::uint32_t size = loadU32(profile.data() + entry + 8, ByteOrder::bigEndian);
        return readSpan(profile, offset, size);
    }
    return std::nullopt;
}

} // namespace

std::optional<ByteSpan> findMlucDescription(ByteSpan profile) {
    const std::optional<ByteSpan> tag = findDescriptionTag(profile);
    if (!tag || !matchesAt(*tag, 0, "mluc")) return std::nullopt;
    const std::optional<std::uint32_t> count = readU32(*tag, 8, ByteOrder::bigEndian);
    const std::optional<std::uint32_t> recordSize = readU32(*tag, 12, ByteOrder::bigEndian);
    // Little CMS reads no other record size, and no profile name from such a tag.
    if (!count || *count == 0 || recordSize != kMlucRecordSize) return std::nullopt;
    // Nor a tag whose records are not all there, whichever of them is chosen.
    if (!hasRoom(*tag, kMlucRecordsStart, std::uint64_t{*count} * kMlucRecordSize)) return std::nullopt;
    std::optional<std::uint64_t> chosen;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const std::uint64_t record = kMlucRecordsStart + i * kMlucRecordSize;
        const bool english = matchesAt(*tag, record, "en");
        if (english && matchesAt(*tag, record + 2, "US")) {
            chosen = record;
            break;
        }
        if (english && !chosen) chosen = record;
    }
    const std::uint64_t record = chosen.value_or(kMlucRecordsStart);
    const std::uint32_t length = loadU32(tag->data() + record + 4, ByteOrder::bigEndian);
    const std::uint32_t offset = loadU32(tag->data() + record + 8, ByteOrder::bigEndian);
    return readSpan(*tag, offset, length);
}
