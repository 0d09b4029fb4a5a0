// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/heif_item_index.hpp"
#include "formats/heif_meta.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "formats/isobmff_walker.hpp"
#include "heif_box_writer.hpp"

namespace {

// Tests of the HEIF meta box reader. Small writers build boxes byte by byte, a few tests then
// damage the bytes or patch a size or count, and readHeifMeta parses the result into lists that
// are compared with expected values. Lookups of properties and item data go through an index built
// by indexHeifItems from the parsed lists. The last two tests call the decoders of single
// properties and the Exif locator directly. Parsed properties and idat are views, so the buffer
// behind them has to outlive each check that looks at their bytes.
constexpr auto kHuge = std::numeric_limits<std::uint64_t>::max();

// A meta box's payload: version and flags, then the boxes.
FixtureBytes writeMetaPayload(std::initializer_list<std::span<const std::uint8_t>> boxes) {
    FixtureBytes payload(4, 0);
    for (const auto box : boxes)
        appendBytes(payload, box);
    return payload;
}

// An iinf box of version 0 with a 16-bit count of zero. readHeifMeta gives no result without an
// iinf box, so tests of other boxes put this one beside the box they are about.
const FixtureBytes kNoItems = writeFullBox("iinf", 0, 0, FixtureBytes{0, 0});

// Writes one item entry. The id takes 4 bytes in version 3 and 2 bytes in the others, and the type
// is written from version 2 on, so the type argument has no effect for versions 0 and 1. The tail
// holds the NUL-terminated strings. Its default is a single NUL, an empty name, and is given with
// an explicit length because a plain literal would end before that NUL.
FixtureBytes writeInfe(std::uint8_t version, std::uint32_t flags, std::uint32_t id,
                       std::string_view type, std::string_view tail = std::string_view("\0", 1)) {
    FixtureBytes payload;
    appendUnsigned(payload, id, version == 3 ? 4 : 2, ByteOrder::bigEndian);
    // The 16-bit protection index; 0 means the item is not protected.
    appendBig16(payload, 0);
    if (version >= 2) appendText(payload, type);
    appendText(payload, tail);
    return writeFullBox("infe", version, flags, payload);
}

std::vector<std::uint32_t> idsOf(const std::vector<HeifItem>& items) {
    std::vector<std::uint32_t> ids;
    for (const auto& item : items)
        ids.push_back(item.id);
    return ids;
}

// Copies a view into a vector, so that comparisons are made on the bytes and not on where they
// lie.
std::vector<std::uint8_t> bytesOf(ByteSpan span) {
    return {span.begin(), span.end()};
}

TEST(HeifMeta, ReadsTheItemStructureOfAFile) {
    const FixtureBytes icc{'i', 'c', 'c'};
    // Item 4 is the hidden one, and its last flag puts its bytes into idat. Items 1 and 4 carry an
    // identical hvcC property, which matters for the property count below.
    const HeifFileLayout layout{
        1,
        {{1,
          "hvc1",
          {0xC0, 0xDE},
          {writeHvcC(1, 8, 8), writeIspe(64, 48), writeColourProfile("prof", icc)}},
         {2, "Exif", {0, 0, 0, 0, 'M', 'M'}},
         {3, "mime", {'<', 'x', '/', '>'}, {}, false, "application/rdf+xml"},
         {4, "hvc1", {0x11}, {writeHvcC(1, 8, 8), writeIspe(8, 6)}, true, "", true}},
        {{"cdsc", 2, {1}}, {"cdsc", 3, {1}}, {"thmb", 4, {1}}}};
    // Named and kept to the end of the test, because the parsed properties and the item data point
    // into these bytes.
    const FixtureBytes file = writeHeifFile(layout);
    const auto metaBox = findIsoBox(file, "meta");
    ASSERT_TRUE(metaBox);
    const auto meta = readHeifMeta(metaBox->payload);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->handlerType, "pict");
    EXPECT_EQ(meta->primaryItem, 1u);
    // A fatal check, since the lines below index up to items[3].
    ASSERT_EQ(meta->items.size(), 4u);
    EXPECT_EQ(idsOf(meta->items), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(meta->items[0].type, "hvc1");
    EXPECT_FALSE(meta->items[0].hidden);
    EXPECT_EQ(meta->items[2].type, "mime");
    EXPECT_EQ(meta->items[2].contentType, "application/rdf+xml");
    EXPECT_TRUE(meta->items[3].hidden);
    ASSERT_EQ(meta->references.size(), 3u);
    EXPECT_EQ(meta->references[2].type, "thmb");
    EXPECT_EQ(meta->references[2].fromItem, 4u);
    EXPECT_EQ(meta->references[2].toItems, std::vector<std::uint32_t>{1});
    // Three properties of item 1 plus two of item 4. The equal hvcC boxes are stored and read as
    // two properties, not shared.
    EXPECT_EQ(meta->properties.size(), 5u);
    // Properties come back in the order of the item's associations: hvcC, ispe, then the colour
    // profile. The indexes 1 and 2 below depend on that order.
    const auto properties = findHeifItemProperties(indexHeifItems(*meta), 1);
    ASSERT_EQ(properties.size(), 3u);
    EXPECT_EQ(properties[1].type, "ispe");
    EXPECT_EQ(readImageSpatialExtents(properties[1].payload)->width, 64u);
    EXPECT_EQ(bytesOf(readColourInformation(properties[2].payload)->iccProfile), icc);

    std::vector<std::uint8_t> storage;
    for (const auto& item : layout.items) {
        SCOPED_TRACE(item.id);
        // The last argument bounds the size of data joined from several extents. Storage is reused
        // from item to item, which works because each result is checked before the next call.
        const auto data = readHeifItemData(file, indexHeifItems(*meta), item.id, storage, 1 << 20);
        ASSERT_TRUE(data);
        EXPECT_EQ(bytesOf(*data), item.data);
        // One extent is read in place, from the file or from idat.
        const ByteSpan source = item.inItemData ? meta->itemData : ByteSpan(file);
        EXPECT_GE(data->data(), source.data());
        // Equality is allowed, as data may run right up to the last byte of its source.
        EXPECT_LE(data->data() + data->size(), source.data() + source.size());
    }
}

// An iloc box of one version and field sizes, with two items: one of two extents stored in
// the file, one of one extent in idat (versions 1 and 2). Values fill their fields: 8-byte
// fields hold values beyond 32 bits.
struct LocationLayout {
    unsigned version, offsetSize, lengthSize, baseSize, indexSize;
};

// Gives a value that a field of the given width can hold. A field of width 0 is absent and so
// reads as 0. For width 8 the value goes beyond 32 bits, so a reader that keeps only the low half
// fails: 0x10 becomes 0x10000000010.
std::uint64_t valueFor(unsigned size, std::uint64_t small) {
    if (size == 0) return 0;
    return size == 8 ? (std::uint64_t{1} << 40) + small : small;
}

// Builds both the input of writeLocations and the result expected back, so every value must
// survive the round trip. Item 7 has two extents and a base offset. Item 9 has one extent and base
// 0, and uses construction method 1 except in version 0, which has no field for the method.
std::vector<HeifItemLocation> expectedLocations(const LocationLayout& layout) {
    return {{7,
             0,
             valueFor(layout.baseSize, 0x100),
             {{valueFor(layout.offsetSize, 0x10), valueFor(layout.lengthSize, 0x20)},
              {valueFor(layout.offsetSize, 0x30), valueFor(layout.lengthSize, 0x40)}}},
            {9,
             static_cast<std::uint8_t>(layout.version == 0 ? 0 : 1),
             0,
             {{valueFor(layout.offsetSize, 5), valueFor(layout.lengthSize, 6)}}}};
}

// Writes the given locations as an iloc box with the layout's field widths. It does not check that
// a value fits its field; callers choose values that do, as valueFor provides.
FixtureBytes writeLocations(const LocationLayout& layout,
                            const std::vector<HeifItemLocation>& locations) {
    FixtureBytes payload;
    // Four 4-bit field sizes share these two bytes. Sizes 4, 4, 0 and 0 give 0x4400: offset and
    // length size in the first byte, base and index size in the second.
    appendBig16(payload, layout.offsetSize << 12 | layout.lengthSize << 8 | layout.baseSize << 4 |
                             layout.indexSize);
    // Version 2 widens both the item count and the item ids to 32 bits.
    const unsigned idSize = layout.version == 2 ? 4 : 2;
    appendUnsigned(payload, locations.size(), idSize, ByteOrder::bigEndian);
    for (const auto& location : locations) {
        appendUnsigned(payload, location.itemId, idSize, ByteOrder::bigEndian);
        if (layout.version != 0) appendBig16(payload, location.constructionMethod);
        // Data reference index 0: the data lies in this same file.
        appendBig16(payload, 0);
        appendUnsigned(payload, location.baseOffset, layout.baseSize, ByteOrder::bigEndian);
        appendBig16(payload, location.extents.size());
        for (const auto& extent : location.extents) {
            // The extent index is a filler of 3. It is not among the values compared, but the
            // reader has to step over its exact width to find the offset and length after it.
            appendUnsigned(payload, 3, layout.indexSize, ByteOrder::bigEndian);
            appendUnsigned(payload, extent.offset, layout.offsetSize, ByteOrder::bigEndian);
            appendUnsigned(payload, extent.length, layout.lengthSize, ByteOrder::bigEndian);
        }
    }
    return writeFullBox("iloc", static_cast<std::uint8_t>(layout.version), 0, payload);
}

// Compares two lists field by field, so that a failure names the location and the field. The
// ASSERT lines return from this helper alone, not from the calling test; they stop the loops from
// indexing past the shorter list.
void expectLocations(const std::vector<HeifItemLocation>& actual,
                     const std::vector<HeifItemLocation>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "location " << i);
        EXPECT_EQ(actual[i].itemId, expected[i].itemId);
        EXPECT_EQ(actual[i].constructionMethod, expected[i].constructionMethod);
        EXPECT_EQ(actual[i].baseOffset, expected[i].baseOffset);
        ASSERT_EQ(actual[i].extents.size(), expected[i].extents.size());
        for (std::size_t k = 0; k < actual[i].extents.size(); ++k) {
            EXPECT_EQ(actual[i].extents[k].offset, expected[i].extents[k].offset);
            EXPECT_EQ(actual[i].extents[k].length, expected[i].extents[k].length);
        }
    }
}

TEST(HeifMeta, ReadsItemLocationsOfEveryVersionAndFieldSize) {
    for (unsigned version = 0; version <= 2; ++version)
        for (unsigned offsetSize : {0u, 4u, 8u})
            for (unsigned lengthSize : {0u, 4u, 8u})
                for (unsigned baseSize : {0u, 4u, 8u})
                    for (unsigned indexSize : {0u, 4u, 8u}) {
                        // Version 0 has no extent index, while writeLocations would write one for
                        // any nonzero size. Skipping these leaves 27 layouts for version 0 and 81
                        // each for versions 1 and 2.
                        if (version == 0 && indexSize != 0) continue;
                        const LocationLayout layout{version, offsetSize, lengthSize, baseSize,
                                                    indexSize};
                        SCOPED_TRACE(testing::Message()
                                     << "version " << version << " sizes " << offsetSize << "/"
                                     << lengthSize << "/" << baseSize << "/" << indexSize);
                        const auto expected = expectedLocations(layout);
                        // The payload is a temporary that is gone after this statement. The
                        // locations hold plain numbers, so they can still be compared.
                        const auto meta = readHeifMeta(
                            writeMetaPayload({kNoItems, writeLocations(layout, expected)}));
                        ASSERT_TRUE(meta);
                        expectLocations(meta->locations, expected);
                    }
}

TEST(HeifMeta, LeavesOutLocationsItCannotUse) {
    // With these sizes an item of one extent takes 16 bytes: id, method, data reference and extent
    // count of 2 bytes each, then offset and length of 4 each. The byte positions patched below
    // rest on this, and on the list of items starting at byte 16 of the box.
    const LocationLayout layout{1, 4, 4, 0, 0};
    const HeifItemLocation plain{1, 0, 0, {{10, 2}}};
    const HeifItemLocation later{3, 0, 0, {{20, 4}}};
    // One extent above the limit of 4,096, while mostExtents sits exactly on it. Both stand
    // between two ordinary items, so the test also shows that reading goes on at the right byte
    // afterwards.
    HeifItemLocation tooManyExtents{2, 0, 0, std::vector<HeifExtent>(4097, HeifExtent{1, 1})};
    HeifItemLocation mostExtents{2, 0, 0, std::vector<HeifExtent>(4096, HeifExtent{1, 1})};

    // The index is the sum of box header with version and flags (12), field sizes (2), item count
    // (2), first item (16), then the second item's id and method (2 + 2). The final 1 picks the
    // low byte of the 16-bit data reference index, byte 37.
    FixtureBytes otherFile = writeLocations(layout, {plain, {2, 0, 0, {{1, 1}}}, later});
    // The data reference index of the second item: its data lies in another file.
    otherFile[12 + 2 + 2 + 16 + 2 + 2 + 1] = 1;

    FixtureBytes brokenOff = writeLocations(layout, {plain, later});
    // Takes 3 of the 4 bytes of the last length field. The box size is then corrected, so the box
    // itself is whole and only the item inside it breaks off.
    brokenOff.erase(brokenOff.end() - 3, brokenOff.end());
    patchBig32(brokenOff, 0, brokenOff.size());

    FixtureBytes countLies = writeLocations(layout, {plain});
    // Byte 14 holds the 16-bit item count, right after the two bytes of field sizes. It now claims
    // 65,535 items where one is present.
    patchUnsigned(countLies, 14, 0xFFFF, 2, ByteOrder::bigEndian);

    FixtureBytes fieldSizeTwo = writeLocations(layout, {plain});
    // The high half of byte 12 is the offset size and the low half the length size, so 0x24 means
    // an offset of 2 bytes. The sizes accepted are 0, 4 and 8.
    fieldSizeTwo[12] = 0x24;
    FixtureBytes fieldSizeFive = writeLocations(layout, {plain});
    // Byte 13 holds the base size in its high half and the index size in its low half: base 0,
    // index 5.
    fieldSizeFive[13] = 0x05;
    FixtureBytes versionThree = writeLocations(layout, {plain});
    // Byte 8, just after the box header, is the version.
    versionThree[8] = 3;

    struct Case {
        const char* name;
        FixtureBytes iloc;
        std::vector<HeifItemLocation> expected;
    };
    // A size or version that cannot be read empties the whole list, because no item's length would
    // be known. A single unusable item costs only itself as long as its end can still be found. In
    // none of the rows does the meta box as a whole fail.
    const Case cases[] = {
        {"4,096 extents are read",
         writeLocations(layout, {plain, mostExtents, later}),
         {plain, mostExtents, later}},
        {"an item of more than 4,096 extents is passed over",
         writeLocations(layout, {plain, tooManyExtents, later}),
         {plain, later}},
        {"an item stored in another file is passed over", otherFile, {plain, later}},
        {"an item that breaks off is left out", brokenOff, {plain}},
        {"an item count beyond the items present", countLies, {plain}},
        {"a field size of 2", fieldSizeTwo, {}},
        {"an index size of 5", fieldSizeFive, {}},
        {"version 3", versionThree, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto meta = readHeifMeta(writeMetaPayload({kNoItems, c.iloc}));
        ASSERT_TRUE(meta);
        expectLocations(meta->locations, c.expected);
    }
}

TEST(HeifMeta, ReadsItemDataFromTheFileOrIdat) {
    FixtureBytes fileBytes(100);
    // Each byte's value equals its position, so expected bytes can be read as file offsets. Byte 0
    // of idat is byte 50 of the file.
    std::iota(fileBytes.begin(), fileBytes.end(), std::uint8_t{0});
    const ExactCopy file(fileBytes);
    const ByteSpan idat = file.span().subspan(50, 10);
    struct Case {
        const char* name;
        std::uint8_t method;
        std::uint64_t baseOffset;
        HeifExtent extents[2];
        std::size_t extentCount;
        // The rows with a single extent pass 0 here and still succeed: the bound applies to joined
        // data, not to data read in place.
        std::uint64_t maxJoined;
        // No value means the read must fail, while an empty vector means it must succeed with no
        // bytes. The rows at offsets 100 and 101 of the 100-byte file differ in just this.
        std::optional<std::vector<std::uint8_t>> expected;
        bool inPlace;
    };
    // Two rows aim at overflow. With base kHuge and offset 2 the sum wraps to 1, which looks like
    // a valid position. With start 1 and length kHuge the end wraps to 0, which looks like an end
    // inside the file. Sums must therefore be checked before use. The joined rows total 2 + 3 = 5
    // bytes: a bound of 5 admits them, 4 does not. The last row shows that extents are joined in
    // listed order, not by offset.
    const std::vector<Case> cases = {
        {"one extent in the file", 0, 0, {{10, 3}}, 1, 0, FixtureBytes{10, 11, 12}, true},
        {"base offset plus extent offset", 0, 20, {{3, 2}}, 1, 0, FixtureBytes{23, 24}, true},
        {"length 0 runs to the end of the file",
         0,
         0,
         {{97, 0}},
         1,
         0,
         FixtureBytes{97, 98, 99},
         true},
        {"length 0 at the very end", 0, 0, {{100, 0}}, 1, 0, FixtureBytes{}, false},
        {"an extent past the end", 0, 0, {{98, 3}}, 1, 0, std::nullopt, false},
        {"an offset past the end", 0, 0, {{101, 0}}, 1, 0, std::nullopt, false},
        {"base and offset that wrap", 0, kHuge, {{2, 1}}, 1, 0, std::nullopt, false},
        {"a huge length", 0, 1, {{0, kHuge}}, 1, 0, std::nullopt, false},
        {"one extent in idat", 1, 0, {{2, 3}}, 1, 0, FixtureBytes{52, 53, 54}, true},
        {"length 0 runs to the end of idat", 1, 1, {{7, 0}}, 1, 0, FixtureBytes{58, 59}, true},
        {"an extent past idat", 1, 0, {{8, 3}}, 1, 0, std::nullopt, false},
        {"construction method 2", 2, 0, {{0, 1}}, 1, 0, std::nullopt, false},
        {"no extents", 0, 0, {}, 0, 0, FixtureBytes{}, false},
        {"several extents are joined",
         0,
         0,
         {{0, 2}, {10, 3}},
         2,
         5,
         FixtureBytes{0, 1, 10, 11, 12},
         false},
        {"several extents over the bound", 0, 0, {{0, 2}, {10, 3}}, 2, 4, std::nullopt, false},
        {"several extents, one past the end", 0, 0, {{0, 2}, {99, 3}}, 2, 100, std::nullopt, false},
        {"several extents, the last to the end",
         0,
         5,
         {{0, 1}, {93, 0}},
         2,
         100,
         FixtureBytes{5, 98, 99},
         false},
        {"several extents in idat", 1, 0, {{9, 1}, {0, 1}}, 2, 100, FixtureBytes{59, 50}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeifMeta meta;
        meta.itemData = idat;
        const HeifItemLocation location{
            1, c.method, c.baseOffset, {c.extents, c.extents + c.extentCount}};
        // The entry for item 2 must be skipped, and the second entry for item 1 must lose to the
        // first. Rows that expect failure also show that the reader does not fall back to that
        // second entry.
        meta.locations = {{2, 0, 0, {{0, 1}}}, location, {1, 0, 0, {{60, 1}}}};
        std::vector<std::uint8_t> storage;
        const auto data = readHeifItemData(file.span(), indexHeifItems(meta), 1, storage, c.maxJoined);
        ASSERT_EQ(data.has_value(), c.expected.has_value());
        if (!data) continue;
        EXPECT_EQ(bytesOf(*data), *c.expected);
        // The range is half-open, so an empty view at byte 100 does not count as lying in the
        // file. That is why the row at the very end has inPlace false.
        const bool inFile =
            data->data() >= file.span().data() && data->data() < file.span().data() + 100;
        EXPECT_EQ(inFile, c.inPlace);
        // Storage is used just when there is more than one extent. The check for empty is needed
        // because an empty view and an unused vector may both have a null pointer, which would
        // compare equal.
        EXPECT_EQ(data->data() == storage.data() && !data->empty(), c.extentCount > 1);
    }
    HeifMeta meta;
    std::vector<std::uint8_t> storage;
    EXPECT_FALSE(readHeifItemData(file.span(), indexHeifItems(meta), 1, storage, 100)) << "an item without a location";
}

// Writes an ipma box. Each entry is an item id, a one-byte number of associations, then the
// associations. Callers pass the raw values, with the essential flag already in the top bit: bit 7
// for narrow indexes, bit 15 for wide ones. An entry can hold at most 255 values, since the number
// is cut to one byte.
FixtureBytes writeAssociations(
    unsigned version, bool wideIndexes,
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>>& entries) {
    FixtureBytes payload;
    appendBig32(payload, entries.size());
    for (const auto& [id, values] : entries) {
        appendUnsigned(payload, id, version == 0 ? 2 : 4, ByteOrder::bigEndian);
        payload.push_back(static_cast<std::uint8_t>(values.size()));
        for (const std::uint16_t value : values)
            appendUnsigned(payload, value, wideIndexes ? 2 : 1, ByteOrder::bigEndian);
    }
    // Bit 0 of the flags tells the reader that the indexes are two bytes wide.
    return writeFullBox("ipma", static_cast<std::uint8_t>(version), wideIndexes ? 1 : 0, payload);
}

// An association with equality and printing, so that whole lists can be compared in one check.
struct Link {
    std::uint32_t item;
    std::uint16_t index;
    bool essential;
    bool operator==(const Link&) const = default;
};

// Lets GoogleTest print a link in failure messages, as 1:3! for item 1, property 3, essential.
std::ostream& operator<<(std::ostream& out, const Link& link) {
    return out << link.item << ":" << link.index << (link.essential ? "!" : "");
}

std::vector<Link> linksOf(const HeifMeta& meta) {
    std::vector<Link> links;
    for (const auto& link : meta.links)
        links.push_back({link.itemId, link.propertyIndex, link.essential});
    return links;
}

TEST(HeifMeta, ReadsPropertyAssociationsOfEachVersionAndIndexWidth) {
    struct Case {
        const char* name;
        unsigned version;
        bool wideIndexes;
        std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>> entries;
        std::vector<Link> expected;
    };
    // The top bit is the essential flag and the rest is the index. With one byte, 0x81 is index 1,
    // essential, and 0xFF is 127, essential. With two bytes, 0x8001 is index 1, essential, and
    // 0x7FFF is 32,767, not essential. The value 0x0100 gives 256, which shows that both bytes are
    // used. An entry without associations yields no link, and the entry after it is still read.
    const Case cases[] = {
        {"16-bit ids, 7-bit indexes",
         0,
         false,
         {{1, {0x81, 0x02}}, {0xFFFF, {0x7F, 0xFF}}},
         {{1, 1, true}, {1, 2, false}, {0xFFFF, 127, false}, {0xFFFF, 127, true}}},
        {"16-bit ids, 15-bit indexes",
         0,
         true,
         {{2, {0x8001, 0x7FFF}}},
         {{2, 1, true}, {2, 0x7FFF, false}}},
        {"32-bit ids, 7-bit indexes", 1, false, {{0x12345678, {0x03}}}, {{0x12345678, 3, false}}},
        {"32-bit ids, 15-bit indexes",
         1,
         true,
         {{0x10000, {0xFFFF, 0x0100}}},
         {{0x10000, 0x7FFF, true}, {0x10000, 0x100, false}}},
        {"an entry without associations", 0, false, {{5, {}}, {6, {1}}}, {{6, 1, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto meta = readHeifMeta(writeMetaPayload(
            {kNoItems, writeBox("iprp", writeAssociations(c.version, c.wideIndexes, c.entries))}));
        ASSERT_TRUE(meta);
        EXPECT_EQ(linksOf(*meta), c.expected);
    }
}

TEST(HeifMeta, KeepsOnlyWholeAssociationEntries) {
    // Without its last byte, entry 2 still has its first association complete. That one must be
    // dropped too, since an item with half of its properties could be shown wrongly.
    FixtureBytes ipma = writeAssociations(0, false, {{1, {1, 2}}, {2, {3, 4}}});
    ipma.pop_back();
    patchBig32(ipma, 0, ipma.size());
    FixtureBytes countLies = writeAssociations(0, false, {{1, {1}}});
    // Byte 12 starts the 32-bit entry count, straight after the version and flags.
    patchBig32(countLies, 12, 0xFFFFFFFF);
    FixtureBytes secondBox = writeAssociations(0, false, {{2, {2}}});
    struct Case {
        const char* name;
        FixtureBytes iprp;
        std::vector<Link> expected;
    };
    const Case cases[] = {
        {"an entry that breaks off", writeBox("iprp", ipma), {{1, 1, false}, {1, 2, false}}},
        {"an entry count beyond the entries", writeBox("iprp", countLies), {{1, 1, false}}},
        {"a second ipma box adds its entries",
         writeBox("iprp", joinBytes({countLies, secondBox})),
         {{1, 1, false}, {2, 2, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto meta = readHeifMeta(writeMetaPayload({kNoItems, c.iprp}));
        ASSERT_TRUE(meta);
        EXPECT_EQ(linksOf(*meta), c.expected);
    }
}

TEST(HeifMeta, FindsAnItemsPropertiesInAssociationOrder) {
    // Property indexes count from 1 in container order: ispe is 1, irot is 2 and imir is 3. The
    // pixi in the second container would become index 4 if the containers were joined, and item 1
    // asks for index 4 to rule that out.
    const FixtureBytes container = joinBytes({writeIspe(1, 1), writeIrot(1), writeImir(1)});
    const FixtureBytes secondContainer = writeBox("ipco", writePixi({8}));
    // The properties are views into the payload, which outlives them.
    const FixtureBytes payload = writeMetaPayload(
        {kNoItems,
         writeBox("iprp",
                  joinBytes({writeBox("ipco", container), secondContainer,
                             writeAssociations(0, false, {{1, {3, 0, 1, 4, 2}}, {2, {2}}})}))});
    const auto meta = readHeifMeta(payload);
    ASSERT_TRUE(meta);
    ASSERT_EQ(meta->properties.size(), 3u) << "a second ipco is not addressed";
    std::vector<std::string> types;
    for (const auto& property : findHeifItemProperties(indexHeifItems(*meta), 1))
        types.emplace_back(property.type);
    // Index 0 names no property, index 4 lies past the container.
    EXPECT_EQ(types, (std::vector<std::string>{"imir", "ispe", "irot"}));
    EXPECT_EQ(findHeifItemProperties(indexHeifItems(*meta), 2).size(), 1u);
    // Item 3 has no associations; the answer is an empty list, not a failure.
    EXPECT_TRUE(findHeifItemProperties(indexHeifItems(*meta), 3).empty());
}

// Writes one reference: the item it comes from, a 16-bit number of targets, then the targets. The
// id width must match the version of the iref box around it, 2 bytes for version 0 and 4 for
// version 1, as the reference itself does not state it.
FixtureBytes writeReference(std::string_view type, unsigned idSize, std::uint32_t from,
                            const std::vector<std::uint32_t>& to) {
    FixtureBytes payload;
    appendUnsigned(payload, from, idSize, ByteOrder::bigEndian);
    appendBig16(payload, to.size());
    for (const std::uint32_t id : to)
        appendUnsigned(payload, id, idSize, ByteOrder::bigEndian);
    return writeBox(type, payload);
}

TEST(HeifMeta, ReadsItemReferencesOfBothIdWidths) {
    FixtureBytes brokenOff = writeReference("dimg", 2, 1, {2, 3});
    // Removes the second target, so the count of 2 no longer fits. The patched size keeps the box
    // whole, which lets the reader move on to the reference that follows it.
    brokenOff.erase(brokenOff.end() - 2, brokenOff.end());
    patchBig32(brokenOff, 0, brokenOff.size());
    struct Case {
        const char* name;
        FixtureBytes iref;
        std::vector<HeifReference> expected;
    };
    // A broken reference costs only itself, since each reference is a box with its own size. An
    // unknown iref version gives no references, because the width of the ids would be unknown. A
    // reference with no targets is kept with an empty list.
    const Case cases[] = {
        {"version 0: 16-bit ids",
         writeFullBox("iref", 0, 0,
                      joinBytes({writeReference("thmb", 2, 2, {1}),
                                 writeReference("dimg", 2, 0xFFFF, {3, 4, 5})})),
         {{"thmb", 2, {1}}, {"dimg", 0xFFFF, {3, 4, 5}}}},
        {"version 1: 32-bit ids",
         writeFullBox("iref", 1, 0, writeReference("cdsc", 4, 0x10001, {0x20002})),
         {{"cdsc", 0x10001, {0x20002}}}},
        {"a reference to no item",
         writeFullBox("iref", 0, 0, writeReference("auxl", 2, 7, {})),
         {{"auxl", 7, {}}}},
        {"a reference that breaks off is left out",
         writeFullBox("iref", 0, 0, joinBytes({brokenOff, writeReference("thmb", 2, 9, {1})})),
         {{"thmb", 9, {1}}}},
        {"version 2", writeFullBox("iref", 2, 0, writeReference("thmb", 2, 2, {1})), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto meta = readHeifMeta(writeMetaPayload({kNoItems, c.iref}));
        ASSERT_TRUE(meta);
        ASSERT_EQ(meta->references.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(meta->references[i].type, c.expected[i].type);
            EXPECT_EQ(meta->references[i].fromItem, c.expected[i].fromItem);
            EXPECT_EQ(meta->references[i].toItems, c.expected[i].toItems);
        }
    }
}

TEST(HeifMeta, ReadsItemInfoEntriesOfEachVersion) {
    using namespace std::string_view_literals;
    // Builds an iinf box whose count is given apart from the entries, so that it can be too low or
    // too high. The count takes 2 bytes in version 0 and 4 bytes otherwise.
    const auto iinf = [](std::uint8_t version, std::uint32_t count,
                         std::initializer_list<std::span<const std::uint8_t>> entries) {
        FixtureBytes payload;
        appendUnsigned(payload, count, version == 0 ? 2 : 4, ByteOrder::bigEndian);
        for (const auto entry : entries)
            appendBytes(payload, entry);
        return writeFullBox("iinf", version, 0, payload);
    };
    struct Case {
        const char* name;
        FixtureBytes iinf;
        std::vector<HeifItem> expected;
    };
    // The expected fields are id, type, name, content type, content encoding and hidden, which is
    // bit 0 of the infe flags. The sv suffix keeps the NULs inside the literals; without it each
    // string would end at its first NUL. A free box does not use up the count: with a count of 1,
    // the entry after it is still read. The short entry has its id but one of four type bytes, so
    // it is dropped whole.
    const Case cases[] = {
        {"infe versions 2 and 3, iinf version 0",
         iinf(0, 2, {writeInfe(2, 0, 1, "hvc1", "name\0"sv), writeInfe(3, 1, 0x10000, "grid")}),
         {{1, "hvc1", "name", "", "", false}, {0x10000, "grid", "", "", "", true}}},
        {"iinf version 1 counts in 32 bits",
         iinf(1, 1, {writeInfe(2, 0, 5, "av01")}),
         {{5, "av01", "", "", "", false}}},
        {"a mime item's content type and encoding",
         iinf(0, 1, {writeInfe(2, 0, 3, "mime", "\0application/rdf+xml\0deflate\0"sv)}),
         {{3, "mime", "", "application/rdf+xml", "deflate", false}}},
        {"a mime item without its encoding",
         iinf(0, 1, {writeInfe(2, 0, 3, "mime", "x\0text/plain\0"sv)}),
         {{3, "mime", "x", "text/plain", "", false}}},
        {"a name without its terminator",
         iinf(0, 1, {writeInfe(2, 0, 4, "Exif", "Exif")}),
         {{4, "Exif", "Exif", "", "", false}}},
        {"infe versions 0 and 1 give the id only",
         iinf(0, 2,
              {writeInfe(0, 0, 8, "", "file\0text/plain\0"sv),
               writeInfe(1, 1, 9, "", "f\0\0\0\0\0\0\0"sv)}),
         {{8, "", "", "", "", false}, {9, "", "", "", "", true}}},
        {"an unknown infe version is passed over but counted",
         iinf(0, 2, {writeInfe(4, 0, 1, "hvc1"), writeInfe(2, 0, 2, "hvc1")}),
         {{2, "hvc1", "", "", "", false}}},
        {"an entry too short for its type",
         iinf(0, 2,
              {writeFullBox("infe", 2, 0, FixtureBytes{0, 1, 0, 0, 'h'}),
               writeInfe(2, 0, 2, "hvc1")}),
         {{2, "hvc1", "", "", "", false}}},
        {"other boxes among the entries are passed over",
         iinf(0, 1, {writeBox("free", {}), writeInfe(2, 0, 1, "hvc1")}),
         {{1, "hvc1", "", "", "", false}}},
        {"a count below the entries",
         iinf(0, 1, {writeInfe(2, 0, 1, "hvc1"), writeInfe(2, 0, 2, "hvc1")}),
         {{1, "hvc1", "", "", "", false}}},
        {"a count above the entries",
         iinf(1, 0xFFFFFFFF, {writeInfe(2, 0, 1, "hvc1")}),
         {{1, "hvc1", "", "", "", false}}},
        {"a count of zero", iinf(0, 0, {writeInfe(2, 0, 1, "hvc1")}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto meta = readHeifMeta(writeMetaPayload({c.iinf}));
        ASSERT_TRUE(meta);
        ASSERT_EQ(meta->items.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const HeifItem& item = meta->items[i];
            const HeifItem& expected = c.expected[i];
            EXPECT_EQ(item.id, expected.id);
            EXPECT_EQ(item.type, expected.type);
            EXPECT_EQ(item.name, expected.name);
            EXPECT_EQ(item.contentType, expected.contentType);
            EXPECT_EQ(item.contentEncoding, expected.contentEncoding);
            EXPECT_EQ(item.hidden, expected.hidden);
        }
    }
}

TEST(HeifMeta, ReadsTheMetaBoxsOwnBoxes) {
    // In hdlr, four reserved bytes stand between the flags and the handler type, hence the zeros
    // in front.
    const FixtureBytes handler = writeFullBox(
        "hdlr", 0, 0, joinBytes({FixtureBytes(4, 0), FixtureBytes{'p', 'i', 'c', 't'}}));
    const FixtureBytes otherHandler = writeFullBox(
        "hdlr", 0, 0, joinBytes({FixtureBytes(4, 0), FixtureBytes{'m', 'd', 'i', 'r'}}));
    struct Case {
        const char* name;
        FixtureBytes payload;
        bool read;
        std::string handlerType;
        std::optional<std::uint32_t> primary;
        std::size_t itemDataSize;
    };
    // Only iinf is required: without a whole one there is no result, whereas a missing handler
    // gives an empty type and a broken pitm gives no primary item. The primary id is 16 bits in
    // version 0 and 32 bits in version 1, so the bytes 0, 1, 0, 2 make 0x10002. The broken iinf
    // declares 14 bytes but ends after its 8-byte header.
    const Case cases[] = {
        {"pitm version 0",
         writeMetaPayload(
             {handler, writeFullBox("pitm", 0, 0, FixtureBytes{0x12, 0x34}), kNoItems}),
         true, "pict", 0x1234, 0},
        {"pitm version 1",
         writeMetaPayload({kNoItems, writeFullBox("pitm", 1, 0, FixtureBytes{0, 1, 0, 2})}), true,
         "", 0x10002, 0},
        {"pitm that breaks off",
         writeMetaPayload({kNoItems, writeFullBox("pitm", 1, 0, FixtureBytes{0, 1})}), true, "",
         std::nullopt, 0},
        {"the first of repeated boxes counts",
         writeMetaPayload({handler, otherHandler, writeFullBox("pitm", 0, 0, FixtureBytes{0, 1}),
                           writeFullBox("pitm", 0, 0, FixtureBytes{0, 2}), kNoItems,
                           writeBox("idat", FixtureBytes(3, 0)),
                           writeBox("idat", FixtureBytes(9, 0))}),
         true, "pict", 1, 3},
        {"no iinf box",
         writeMetaPayload({handler, writeFullBox("pitm", 0, 0, FixtureBytes{0, 1})}),
         false,
         "",
         {},
         0},
        {"an iinf box that breaks off",
         joinBytes({writeMetaPayload({handler}), FixtureBytes{0, 0, 0, 14, 'i', 'i', 'n', 'f'}}),
         false,
         "",
         {},
         0},
        {"too short for version and flags", FixtureBytes{0, 0, 0}, false, "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto meta = readHeifMeta(c.payload);
        ASSERT_EQ(meta.has_value(), c.read);
        // For rows that must fail, the remaining expected fields are fillers and are not compared.
        if (!meta) continue;
        EXPECT_EQ(meta->handlerType, c.handlerType);
        EXPECT_EQ(meta->primaryItem, c.primary);
        EXPECT_EQ(meta->itemData.size(), c.itemDataSize);
    }
}

// Each list read from a prefix of a meta box is either the whole list or nothing: a box
// that breaks off is not read at all, and nothing past the prefix is touched.
TEST(HeifMeta, EveryTruncationReadsWholeBoxesOrNothing) {
    const HeifFileLayout layout{
        1,
        {{1, "grid", writeGridPayload(1, 2, 20, 10), {writeIspe(20, 10)}, false, "", true},
         {2, "hvc1", {1, 2}, {writeHvcC(1, 8, 8), writeIspe(10, 10)}, true},
         {3, "hvc1", {3, 4}, {writeHvcC(1, 8, 8), writeIspe(10, 10)}, true},
         {4, "Exif", {0, 0, 0, 0}}},
        {{"dimg", 1, {2, 3}}, {"cdsc", 4, {1}}}};
    const FixtureBytes payload = writeHeifMetaPayload(layout, 1000);
    const auto whole = readHeifMeta(payload);
    ASSERT_TRUE(whole);
    // Includes length 0 and the full length, so both the empty input and the intact one are
    // covered.
    for (std::size_t length = 0; length <= payload.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "prefix of " << length << " bytes");
        const ExactCopy prefix{ByteSpan(payload).first(length)};
        const auto meta = readHeifMeta(prefix.span());
        // No result is valid for a prefix that ends before the iinf box is complete.
        if (!meta) continue;
        // An empty list is accepted because the box that fills it may lie past the cut. A list
        // that is partly filled is the failure looked for here.
        EXPECT_TRUE(meta->items.empty() || idsOf(meta->items) == idsOf(whole->items));
        EXPECT_TRUE(meta->locations.empty() || meta->locations.size() == whole->locations.size());
        EXPECT_TRUE(meta->references.empty() ||
                    meta->references.size() == whole->references.size());
        EXPECT_TRUE(meta->properties.empty() ||
                    meta->properties.size() == whole->properties.size());
        EXPECT_TRUE(meta->links.empty() || meta->links.size() == whole->links.size());
        EXPECT_TRUE(meta->itemData.empty() || meta->itemData.size() == whole->itemData.size());
        std::vector<std::uint8_t> storage;
        // The result is not checked. The call is made so that locations taken from a cut box are
        // followed while only the prefix is available.
        for (const auto& item : meta->items)
            readHeifItemData(prefix.span(), indexHeifItems(*meta), item.id, storage, 1 << 20);
    }
}

TEST(HeifMeta, CutsHostileCountsAtFixedBounds) {
    // 100,001 item entries: the first 100,000 are read.
    FixtureBytes entries;
    appendBig32(entries, 100'001);
    // Version 3 entries are used because ids above 65,535 do not fit the 16-bit id of version 2.
    for (std::uint32_t id = 1; id <= 100'001; ++id)
        appendBytes(entries, writeInfe(3, 0, id, "hvc1"));
    const auto manyItems = readHeifMeta(writeMetaPayload({writeFullBox("iinf", 1, 0, entries)}));
    ASSERT_TRUE(manyItems);
    EXPECT_EQ(manyItems->items.size(), 100'000u);
    // Ids count up from 1, so the last id shows that the first entries were kept and the surplus
    // one dropped.
    EXPECT_EQ(manyItems->items.back().id, 100'000u);

    // 32,768 properties: ipma cannot address more than 32,767.
    FixtureBytes container;
    // Each box in the container takes up an index whatever its type, so empty free boxes of 8
    // bytes are enough to reach the limit.
    for (int i = 0; i < 0x8000; ++i)
        appendBytes(container, writeBox("free", {}));
    const auto manyProperties =
        readHeifMeta(writeMetaPayload({kNoItems, writeBox("iprp", writeBox("ipco", container))}));
    ASSERT_TRUE(manyProperties);
    // 0x7FFF is the largest index that fits in the 15 bits beside the essential flag. Just the
    // size is checked, as the payload behind the property views is already gone.
    EXPECT_EQ(manyProperties->properties.size(), 0x7FFFu);

    // 100,001 references: the first 100,000 are read.
    FixtureBytes references;
    // Version 0 ids have 16 bits, so the source id wraps: 65,537 is written as 1. The repeats do
    // no harm, because references with the same source are not merged.
    for (std::uint32_t id = 1; id <= 100'001; ++id)
        appendBytes(references, writeReference("thmb", 2, id & 0xFFFF, {1}));
    const auto manyReferences =
        readHeifMeta(writeMetaPayload({kNoItems, writeFullBox("iref", 0, 0, references)}));
    ASSERT_TRUE(manyReferences);
    EXPECT_EQ(manyReferences->references.size(), 100'000u);

    // 100,000 entries of 11 associations: whole entries up to 1,000,000 associations.
    std::vector<std::pair<std::uint32_t, std::vector<std::uint16_t>>> associations(
        100'000, {1, std::vector<std::uint16_t>(11, 1)});
    const auto manyLinks = readHeifMeta(
        writeMetaPayload({kNoItems, writeBox("iprp", writeAssociations(1, false, associations))}));
    ASSERT_TRUE(manyLinks);
    // Integer division gives 90,909 entries, so 999,999 links. One more entry would make
    // 1,000,010, over the limit, and an entry is not split to fill the last place. All entries
    // name item 1, so repeated entries for an item add up.
    EXPECT_EQ(manyLinks->links.size(), 1'000'000u / 11 * 11);
}

TEST(HeifMeta, ReadsPropertyPayloads) {
    // Drops the 8-byte box header. The version and flags stay where a property has them, since the
    // decoders expect to read them.
    const auto payloadOf = [](const FixtureBytes& box) {
        return FixtureBytes(box.begin() + 8, box.end());
    };
    EXPECT_EQ(readImageSpatialExtents(payloadOf(writeIspe(4000, 3000)))->height, 3000u);
    // An ispe payload takes 12 bytes: version and flags, width and height, 4 each. One byte less
    // gives no result.
    EXPECT_FALSE(readImageSpatialExtents(FixtureBytes(11, 0)));

    // Only the low two bits count, in steps of 90 degrees. 0xFD ends in binary 01, so it reads as
    // 90 although its upper bits are set.
    const std::pair<std::uint8_t, unsigned> rotations[] = {
        {0, 0}, {1, 90}, {2, 180}, {3, 270}, {0xFD, 90}};
    for (const auto& [stored, degrees] : rotations)
        EXPECT_EQ(readImageRotation(FixtureBytes{stored}), degrees);
    EXPECT_FALSE(readImageRotation({}));
    // Only the low bit counts: 0xFE reads as axis 0.
    EXPECT_EQ(readImageMirrorAxis(FixtureBytes{0xFE}), 0u);
    EXPECT_EQ(readImageMirrorAxis(FixtureBytes{0x01}), 1u);
    EXPECT_FALSE(readImageMirrorAxis({}));

    EXPECT_EQ(readPixelBitDepths(payloadOf(writePixi({10, 10, 10}))),
              (std::vector<std::uint8_t>{10, 10, 10}));
    // Zero channels is a valid, empty list. The next check differs: three channels are announced
    // but two depths follow, which gives no result.
    EXPECT_EQ(readPixelBitDepths(FixtureBytes{0, 0, 0, 0, 0}), std::vector<std::uint8_t>{});
    EXPECT_FALSE(readPixelBitDepths(FixtureBytes{0, 0, 0, 0, 3, 8, 8}))
        << "a channel count past the box";

    const FixtureBytes nclxPayload = payloadOf(writeColourNclx(9, 16, 9, true));
    const auto nclx = readColourInformation(nclxPayload);
    ASSERT_TRUE(nclx);
    EXPECT_EQ(nclx->colourType, "nclx");
    EXPECT_EQ(nclx->colourPrimaries, 9);
    EXPECT_EQ(nclx->transferCharacteristics, 16);
    EXPECT_EQ(nclx->matrixCoefficients, 9);
    EXPECT_TRUE(nclx->fullRange);
    // Ten bytes: the type and three 16-bit codes, without the final byte that holds the range
    // flag.
    EXPECT_FALSE(readColourInformation(FixtureBytes{'n', 'c', 'l', 'x', 0, 1, 0, 1, 0, 1}));
    const FixtureBytes profile{1, 2, 3};
    // Both ICC types lead to the same outcome, the bytes after the type. An unknown type such as
    // abcd gives no result, as does a payload too short to hold a type.
    for (const char* type : {"prof", "rICC"}) {
        const FixtureBytes iccPayload = payloadOf(writeColourProfile(type, profile));
        const auto icc = readColourInformation(iccPayload);
        ASSERT_TRUE(icc);
        EXPECT_EQ(icc->colourType, type);
        EXPECT_EQ(bytesOf(icc->iccProfile), profile);
    }
    EXPECT_FALSE(readColourInformation(payloadOf(writeColourProfile("abcd", profile))));
    EXPECT_FALSE(readColourInformation(FixtureBytes{'p', 'r', 'o'}));

    const FixtureBytes auxPayload = payloadOf(writeAuxC("urn:mpeg:hevc:2015:auxid:1"));
    EXPECT_EQ(readAuxiliaryType(auxPayload), "urn:mpeg:hevc:2015:auxid:1");
    // A string without its terminator runs to the end of the payload.
    EXPECT_EQ(readAuxiliaryType(FixtureBytes{0, 0, 0, 0, 'u', 'r', 'n'}), "urn");
    EXPECT_FALSE(readAuxiliaryType(FixtureBytes{0, 0, 0}));

    struct Coding {
        const char* name;
        FixtureBytes box;
        std::optional<CodingConfiguration> expected;
    };
    // The expected values are luma depth, chroma depth and chroma format, where 0 is monochrome, 1
    // is 4:2:0, 2 is 4:2:2 and 3 is 4:4:4. In the av1C byte, 0x40 is high bit depth, 0x20 twelve
    // bits, 0x10 monochrome, 0x08 and 0x04 horizontal and vertical subsampling. So 0x48 is 10-bit
    // with horizontal subsampling alone, 4:2:2. With 0x20 alone the depth stays 8, because the
    // twelve-bit flag counts only together with 0x40.
    const Coding codings[] = {
        {"hvcC 4:2:0 8-bit", writeHvcC(1, 8, 8), CodingConfiguration{8, 8, 1}},
        {"hvcC 4:4:4 10/12-bit", writeHvcC(3, 10, 12), CodingConfiguration{10, 12, 3}},
        {"hvcC monochrome", writeHvcC(0, 9, 8), CodingConfiguration{9, 8, 0}},
        {"hvcC that breaks off", writeBox("hvcC", FixtureBytes(18, 0xFF)), std::nullopt},
        {"av1C 4:2:0 8-bit", writeAv1C(0x0C), CodingConfiguration{8, 8, 1}},
        {"av1C 4:2:2 10-bit", writeAv1C(0x48), CodingConfiguration{10, 10, 2}},
        {"av1C 4:4:4 12-bit", writeAv1C(0x60), CodingConfiguration{12, 12, 3}},
        {"av1C twelve-bit flag without high bit depth", writeAv1C(0x20),
         CodingConfiguration{8, 8, 3}},
        {"av1C monochrome", writeAv1C(0x1C), CodingConfiguration{8, 8, 0}},
        {"av1C that breaks off", writeBox("av1C", FixtureBytes{0x81, 0}), std::nullopt},
    };
    for (const auto& c : codings) {
        SCOPED_TRACE(c.name);
        const FixtureBytes payload = payloadOf(c.box);
        // Bytes 4 to 7 of the box are its type, which picks the decoder. Any type other than hvcC
        // goes to the AV1 decoder, so rows for another codec would need a branch here.
        const auto coding = asChars(ByteSpan(c.box).subspan(4, 4)) == "hvcC"
                                ? readHevcConfiguration(payload)
                                : readAv1Configuration(payload);
        ASSERT_EQ(coding.has_value(), c.expected.has_value());
        if (!coding) continue;
        EXPECT_EQ(coding->lumaBitDepth, c.expected->lumaBitDepth);
        EXPECT_EQ(coding->chromaBitDepth, c.expected->chromaBitDepth);
        EXPECT_EQ(coding->chromaFormat, c.expected->chromaFormat);
    }
}

TEST(HeifMeta, FindsTheTiffHeaderInAnExifItem) {
    struct Case {
        const char* name;
        FixtureBytes item;
        std::optional<std::size_t> tiffAt;
    };
    const Case cases[] = {
        {"offset 0", {0, 0, 0, 0, 'M', 'M', 0, 42}, 4},
        {"offset past an Exif header", {0, 0, 0, 6, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0}, 10},
        {"offset to the last byte", {0, 0, 0, 1, 'x', 'I'}, 5},
        {"offset to the end", {0, 0, 0, 2, 'x', 'y'}, std::nullopt},
        {"offset past the end", {0, 0, 0, 9, 'M', 'M'}, std::nullopt},
        {"the largest offset", {0xFF, 0xFF, 0xFF, 0xFF, 'M', 'M'}, std::nullopt},
        {"no room for the offset", {0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExactCopy item(c.item);
        const auto tiff = findExifTiffInItem(item.span());
        ASSERT_EQ(tiff.has_value(), c.tiffAt.has_value());
        if (!tiff) continue;
        // The result is a view into the item that runs to its end, not a copy.
        EXPECT_EQ(tiff->data(), item.span().data() + *c.tiffAt);
        EXPECT_EQ(tiff->size(), c.item.size() - *c.tiffAt);
    }
}

} // namespace
