// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/heif_item_index.hpp"

#include <algorithm>

namespace {

using IdSlots = std::vector<std::pair<std::uint32_t, std::size_t>>;

// Ids to their positions in a list, ascending; among equal ids the stored order stays.
template <typename Entries, typename IdOf> IdSlots indexById(const Entries& entries, IdOf idOf) {
    IdSlots slots;
    slots.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        slots.emplace_back(idOf(entries[i]), i);
    std::stable_sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return slots;
}

// The first position of the id, or nothing.
std::optional<std::size_t> findFirst(const IdSlots& slots, std::uint32_t id) {
    const auto at = std::lower_bound(slots.begin(), slots.end(), id,
                                     [](const auto& slot, std::uint32_t value) { return slot.first < value; });
    if (at == slots.end() || at->first != id) return std::nullopt;
    return at->second;
}

// The extent's bytes within the source, its length 0 standing for the rest of the source.
std::optional<ByteSpan> readExtent(ByteSpan source, std::uint64_t baseOffset, const HeifExtent& extent) {
    const auto start = addOffsets(baseOffset, extent.offset);
    if (!start || *start > source.size()) return std::nullopt;
    if (extent.length == 0) return spanFrom(source, *start);
    return readSpan(source, *start, extent.length);
}

} // namespace

HeifItemIndex indexHeifItems(const HeifMeta& meta) {
    HeifItemIndex index{meta, indexById(meta.items, [](const HeifItem& item) { return item.id; }),
                        indexById(meta.locations, [](const HeifItemLocation& location) { return location.itemId; }),
                        indexById(meta.links, [](const HeifPropertyLink& link) { return link.itemId; })};
    // A repeated item id names its first item only.
    index.items.erase(std::unique(index.items.begin(), index.items.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      index.items.end());
    return index;
}

std::optional<std::size_t> findHeifItemSlot(const HeifItemIndex& index, std::uint32_t id) {
    const auto at = std::lower_bound(index.items.begin(), index.items.end(), id,
                                     [](const auto& slot, std::uint32_t value) { return slot.first < value; });
    if (at == index.items.end() || at->first != id) return std::nullopt;
    return static_cast<std::size_t>(at - index.items.begin());
}

const HeifItem* findHeifItem(const HeifItemIndex& index, std::uint32_t id) {
    const auto slot = findHeifItemSlot(index, id);
    return slot ? &index.meta.items[index.items[*slot].second] : nullptr;
}

const HeifItemLocation* findHeifItemLocation(const HeifItemIndex& index, std::uint32_t id) {
    const auto at = findFirst(index.locations, id);
    return at ? &index.meta.locations[*at] : nullptr;
}

std::vector<HeifProperty> findHeifItemProperties(const HeifItemIndex& index, std::uint32_t id) {
    std::vector<HeifProperty> properties;
    const auto [first, last] = std::equal_range(index.links.begin(), index.links.end(), std::pair{id, std::size_t{0}},
                                                [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto at = first; at != last; ++at) {
        const HeifPropertyLink& link = index.meta.links[at->second];
        if (link.propertyIndex == 0 || link.propertyIndex > index.meta.properties.size()) continue;
        properties.push_back(index.meta.properties[link.propertyIndex - 1]);
    }
    return properties;
}

std::optional<ByteSpan> readHeifItemData(ByteSpan file, const HeifItemIndex& index, std::uint32_t id,
                                         std::vector<std::uint8_t>& storage, std::uint64_t maxJoinedBytes) {
    const HeifItemLocation* location = findHeifItemLocation(index, id);
    if (location == nullptr || location->constructionMethod > 1) return std::nullopt;
    const ByteSpan source = location->constructionMethod == 0 ? file : index.meta.itemData;
    if (location->extents.empty()) return ByteSpan{};
    if (location->extents.size() == 1) return readExtent(source, location->baseOffset, location->extents[0]);
    std::vector<ByteSpan> pieces;
    pieces.reserve(location->extents.size());
    std::uint64_t total = 0;
    for (const auto& extent : location->extents) {
        const auto piece = readExtent(source, location->baseOffset, extent);
        if (!piece) return std::nullopt;
        const auto sum = addOffsets(total, piece->size());
        if (!sum || *sum > maxJoinedBytes) return std::nullopt;
        total = *sum;
        pieces.push_back(*piece);
    }
    storage.clear();
    storage.reserve(static_cast<std::size_t>(total));
    for (const ByteSpan piece : pieces)
        storage.insert(storage.end(), piece.begin(), piece.end());
    return ByteSpan(storage);
}
