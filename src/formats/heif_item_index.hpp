// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The one index over a HEIF meta box's item structure (heif_meta.hpp), built once and asked
// by every reader of the file: items, locations and property associations by item id, each
// lookup a binary search, so that a file of 100,000 items costs each image only its own
// items. A repeated item id names its first item and its first location; the associations
// of an id keep their stored order.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "formats/byte_cursor.hpp"
#include "formats/heif_meta.hpp"

struct HeifItemIndex {
    const HeifMeta& meta;
    // Item id to the position in meta's list, ascending by id; items holds each id once.
    std::vector<std::pair<std::uint32_t, std::size_t>> items;
    std::vector<std::pair<std::uint32_t, std::size_t>> locations;
    std::vector<std::pair<std::uint32_t, std::size_t>> links;
};

// The index refers to the meta structure, which must outlive it.
HeifItemIndex indexHeifItems(const HeifMeta& meta);

const HeifItem* findHeifItem(const HeifItemIndex& index, std::uint32_t id);
// The item's position in index.items, for a reader that keeps something per item.
std::optional<std::size_t> findHeifItemSlot(const HeifItemIndex& index, std::uint32_t id);
const HeifItemLocation* findHeifItemLocation(const HeifItemIndex& index, std::uint32_t id);

// The item's properties in association order; a link to no property (index 0 or past the
// container) is passed over.
std::vector<HeifProperty> findHeifItemProperties(const HeifItemIndex& index, std::uint32_t id);

// The item's bytes: one span of the file or of idat when it is stored in one extent; the
// extents joined into storage otherwise (at most maxJoinedBytes). Nothing when an extent
// lies outside the file, the item is stored in a way not read here (an item offset), or it
// has no location.
std::optional<ByteSpan> readHeifItemData(ByteSpan file, const HeifItemIndex& index, std::uint32_t id,
                                         std::vector<std::uint8_t>& storage, std::uint64_t maxJoinedBytes);
