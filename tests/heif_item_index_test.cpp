// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/heif_item_index.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_writer.hpp"

namespace {

// A meta structure as a file may state it: ids out of order, an id given twice among the
// items and among the locations, associations of several items interleaved, links to no
// property, an item stored at an offset into another item.
struct IndexFixture {
    FixtureBytes file;
    FixtureBytes idat = {'i', 'd'};
    HeifMeta meta;

    IndexFixture() {
        // Byte n is the letter n mod 26, so a piece of text tells where it was read from: "k" is
        // offset 10.
        for (int i = 0; i < 40; ++i)
            file.push_back(static_cast<std::uint8_t>('a' + i % 26));
        meta.itemData = idat;
        meta.items = {{5, "hvc1", "", "", "", false},
                      {2, "Exif", "", "", "", false},
                      {5, "grid", "", "", "", false},
                      {3, "mime", "", "application/rdf+xml", "", true}};
        // An entry is the item id, the construction method, the base offset and the extents as
        // offset and length. The first entry for item 3 starts at 6 + 4 = 10 and gives "klmn"; its
        // second would give "uvwx". Method 1 reads from idat, and method 2 from another item.
        meta.locations = {{3, 0, 6, {{4, 4}}}, {2, 1, 0, {{0, 2}}}, {3, 0, 0, {{20, 4}}}, {5, 2, 0, {{0, 1}}}};
        meta.properties = {{"ispe", {}}, {"irot", {}}, {"colr", {}}};
        // Property indexes count from 1. Item 5 names 2, 1, 0 and 9, of which only irot and ispe
        // exist; item 2 names 1 and 3, ispe and colr.
        meta.links = {{5, 2, false}, {2, 1, false}, {5, 1, true}, {5, 0, false}, {5, 9, false}, {2, 3, false}};
    }
};

std::vector<std::string> typesOf(const std::vector<HeifProperty>& properties) {
    std::vector<std::string> types;
    for (const auto& property : properties)
        types.emplace_back(property.type);
    return types;
}

TEST(HeifItemIndex, FindsItemsLocationsAndPropertiesById) {
    const IndexFixture fixture;
    const HeifItemIndex index = indexHeifItems(fixture.meta);

    std::vector<std::uint32_t> ids;
    for (const auto& [id, at] : index.items)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 3, 5})) << "each id once, ascending";
    ASSERT_NE(findHeifItem(index, 5), nullptr);
    EXPECT_EQ(findHeifItem(index, 5)->type, "hvc1") << "a repeated id names its first item";
    EXPECT_EQ(findHeifItem(index, 3)->contentType, "application/rdf+xml");
    EXPECT_EQ(findHeifItem(index, 4), nullptr);
    // A slot is the place among the ascending ids 2, 3, 5, not the place in the file, where item 5
    // comes first.
    EXPECT_EQ(findHeifItemSlot(index, 5), 2u);
    EXPECT_FALSE(findHeifItemSlot(index, 1));

    // In association order; index 0 and an index past the container name nothing.
    EXPECT_EQ(typesOf(findHeifItemProperties(index, 5)), (std::vector<std::string>{"irot", "ispe"}));
    EXPECT_EQ(typesOf(findHeifItemProperties(index, 2)), (std::vector<std::string>{"ispe", "colr"}));
    EXPECT_TRUE(findHeifItemProperties(index, 3).empty());

    std::vector<std::uint8_t> storage;
    // All calls share one storage, so the bytes are copied into a string before the next call can
    // overwrite them.
    const auto data = [&](std::uint32_t id) {
        const auto bytes = readHeifItemData(fixture.file, index, id, storage, 100);
        return bytes ? std::optional<std::string>(asChars(*bytes)) : std::nullopt;
    };
    EXPECT_EQ(data(3), "klmn") << "a repeated id is found at its first location";
    EXPECT_EQ(data(2), "id") << "stored in idat";
    EXPECT_EQ(data(5), std::nullopt) << "stored at an offset into another item";
    EXPECT_EQ(data(4), std::nullopt) << "no location";
    ASSERT_NE(findHeifItemLocation(index, 3), nullptr);
    EXPECT_EQ(findHeifItemLocation(index, 3)->baseOffset, 6u);
}

TEST(HeifItemIndex, AnEmptyStructureFindsNothing) {
    // With no items at all, each lookup must report nothing found instead of reading from an empty
    // list.
    const HeifMeta meta;
    const HeifItemIndex index = indexHeifItems(meta);
    std::vector<std::uint8_t> storage;
    EXPECT_EQ(findHeifItem(index, 0), nullptr);
    EXPECT_EQ(findHeifItemLocation(index, 0), nullptr);
    EXPECT_TRUE(findHeifItemProperties(index, 0).empty());
    EXPECT_FALSE(readHeifItemData({}, index, 0, storage, 100));
}

} // namespace
