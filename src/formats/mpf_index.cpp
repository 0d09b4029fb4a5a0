// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/mpf_index.hpp"

#include <algorithm>
#include <optional>

#include "formats/tiff_tags.hpp"
#include "formats/tiff_walker.hpp"

namespace {

// Keeps the first MP entry tag of the index's directory; a malformed one is not passed
// over for a later one.
struct MpEntryFinder : TiffHandler {
    std::optional<TiffEntry> found;
    WalkStep visitEntry(const TiffDirectory&, const TiffEntry& entry) override {
        if (entry.tag != kMpfTagEntries) return WalkStep::proceed;
        found = entry;
        return WalkStep::stop;
    }
};

std::optional<MpfEntry> takeMpfEntry(ByteCursor& cursor) {
    const auto attribute = takeU32(cursor);
    const auto size = takeU32(cursor);
    const auto offset = takeU32(cursor);
    const auto firstDependent = takeU16(cursor);
    const auto secondDependent = takeU16(cursor);
    if (!attribute || !size || !offset || !firstDependent || !secondDependent) return std::nullopt;
    return MpfEntry{*attribute, *size, *offset, *firstDependent, *secondDependent};
}

} // namespace

std::vector<MpfEntry> readMpfEntries(ByteSpan index, std::size_t maxEntries) {
    // CIPA DC-007 lays the index out as classic TIFF; no raw maker's or BigTIFF header.
    const auto header = readTiffHeader(index);
    if (!header || header->magic != kTiffMagicClassic) return {};
    MpEntryFinder finder;
    TiffWalkOptions options;
    options.followChain = false;
    options.followSubDirectories = false;
    walkTiff(index, *header, finder, options);

    const auto& entry = finder.found;
    if (!entry || entry->type != kTiffTypeUndefined || entry->count % kMpfEntrySize != 0 || !entry->value) return {};
    const std::uint64_t count = std::min<std::uint64_t>(entry->count / kMpfEntrySize, maxEntries);
    std::vector<MpfEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    ByteCursor cursor{*entry->value, 0, header->order};
    for (std::uint64_t k = 0; k < count; ++k) {
        const auto read = takeMpfEntry(cursor);
        if (!read) return {};
        entries.push_back(*read);
    }
    return entries;
}
