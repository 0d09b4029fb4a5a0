// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/mpf_index.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "formats/tiff_tags.hpp"
#include "tiff_writer.hpp"

namespace {

using Fields = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t>;

// The entries' fields, for comparing and printing.
std::vector<Fields> fieldsOf(const std::vector<MpfEntry>& entries) {
    std::vector<Fields> fields;
    for (const auto& e : entries)
        fields.emplace_back(e.attribute, e.size, e.offset, e.firstDependent, e.secondDependent);
    return fields;
}

// The bytes within most fields differ, so a record read in the wrong byte order, or with two
// fields swapped, can't compare equal: 0x01020304 would come out as 0x04030201. The offset
// 0xA0B0C0D0 also has its top bit set.
const MpfEntry kImages[] = {
    {0x20030000, 0x00012345, 0, 2, 3},
    {0x00020002, 999, 0x00010000, 0, 0},
    {0x00020002, 0x01020304, 0xA0B0C0D0, 0x0102, 0xFFFE},
};

// The count must not exceed the three records of kImages, since the pointer range is not checked;
// 0 gives an empty list.
std::vector<MpfEntry> firstImages(std::size_t count) {
    return {kImages, kImages + count};
}

// An index as a camera writes it: a classic TIFF header, then one directory with the
// version, the number of images and the MP entries, whose 16-byte records follow it.
struct IndexSpec {
    std::size_t images; // the first of kImages
    std::uint16_t tag = kMpfTagEntries;
    std::uint16_t type = kTiffTypeUndefined;
    // The two stored values replace only what the directory claims; the records written still
    // follow images, so the claim and the data can disagree.
    std::optional<std::uint32_t> storedCount = {};
    std::optional<std::uint32_t> storedOffset = {};
    std::size_t padding = 0; // bytes after the records
};

std::vector<std::uint8_t> buildIndex(const IndexSpec& spec, ByteOrder order) {
    FixtureBytes out = tiffHeader(order == ByteOrder::littleEndian, kTiffMagicClassic, 8);
    appendU16(out, 3, order);
    // Four bytes of this type fit in the entry's own value field, so the version text goes there
    // directly instead of an offset.
    appendTiffEntryHead(out, kMpfTagVersion, kTiffTypeUndefined, 4, order);
    appendText(out, "0100");
    appendTiffEntry(out, kMpfTagNumberOfImages, kTiffTypeLong, 1, spec.images, order);
    // Header, entry count, three 12-byte entries and the next-directory offset: 8 + 2 + 36 + 4 =
    // 50. A further entry in the directory has to be added to this sum.
    const std::uint32_t recordsAt = 8 + 2 + 3 * 12 + 4;
    appendTiffEntry(
        out, spec.tag, spec.type,
        spec.storedCount.value_or(static_cast<std::uint32_t>(spec.images * kMpfEntrySize)),
        spec.storedOffset.value_or(recordsAt), order);
    appendU32(out, 0, order);
    // Guards the sum above: if the writers emitted another length, the stored offset would miss
    // the records and the cases would test something else.
    EXPECT_EQ(out.size(), recordsAt);
    for (const auto& image : firstImages(spec.images)) {
        appendU32(out, image.attribute, order);
        appendU32(out, image.size, order);
        appendU32(out, image.offset, order);
        appendU16(out, image.firstDependent, order);
        appendU16(out, image.secondDependent, order);
    }
    appendFill(out, spec.padding);
    return out;
}

struct IndexCase {
    const char* name;
    IndexSpec spec;
    std::size_t maxEntries;
    std::size_t expected; // the first of kImages
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const IndexCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr auto kUndefined = kTiffTypeUndefined;

// Each rejected case is meant to break one rule only. The count 33 lies within the 32 record bytes
// plus 16 of padding, so just its remainder is wrong, while 48 is a whole three records but runs
// past the end. 0xFFFFFFF0 is a multiple of 16, and added to offset 50 in 32 bits it would wrap to
// 34, which looks like a place inside the file. Eight longs take the same 32 bytes as two records,
// leaving only the type to differ.
const IndexCase kIndexCases[] = {
    {"TwoImages", {2}, 100, 2},
    {"ThreeImages", {3}, 100, 3},
    {"MoreImagesThanWanted", {3}, 2, 2},
    {"NoImagesWanted", {2}, 0, 0},
    {"CountOfOneRecord", {2, kMpfTagEntries, kUndefined, 16}, 100, 1},
    {"CountNotAMultipleOf16", {2, kMpfTagEntries, kUndefined, 33, {}, 16}, 100, 0},
    {"CountOfOneAndAHalfRecords", {2, kMpfTagEntries, kUndefined, 24}, 100, 0},
    {"CountPastTheEnd", {2, kMpfTagEntries, kUndefined, 48}, 100, 0},
    {"LargestCount", {2, kMpfTagEntries, kUndefined, 0xFFFFFFF0}, 100, 0},
    {"RecordsPastTheEnd", {2, kMpfTagEntries, kUndefined, {}, 0xFFFFFFF0}, 100, 0},
    {"EntriesAsLongs", {2, kMpfTagEntries, kTiffTypeLong, 8}, 100, 0},
    {"NoEntriesTag", {2, 0xB003}, 100, 0},
    {"NoImages", {0}, 100, 0},
};

class MpfIndexTest : public testing::TestWithParam<std::tuple<IndexCase, bool>> {};

// Names may hold only letters, digits and underscores, and must be unique, hence a suffix per byte
// order, as in TwoImages_II and TwoImages_MM.
INSTANTIATE_TEST_SUITE_P(BothByteOrders, MpfIndexTest,
                         testing::Combine(testing::ValuesIn(kIndexCases), testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_II" : "_MM");
                         });

TEST_P(MpfIndexTest, ReadsTheRecordsOfTheFirstEntriesTag) {
    const auto& [c, little] = GetParam();
    const ByteOrder order = little ? ByteOrder::littleEndian : ByteOrder::bigEndian;
    const ExactCopy exact(buildIndex(c.spec, order));
    EXPECT_EQ(fieldsOf(readMpfEntries(exact.span(), c.maxEntries)), fieldsOf(firstImages(c.expected)));
}

// The entries are all or nothing: of the 98 bytes, a cut at 82 still leaves two whole records, yet
// the stored count of 48 no longer fits and the result is empty.
TEST(MpfIndex, AnIndexCutShortAnywhereGivesNothing) {
    for (const ByteOrder order : {ByteOrder::littleEndian, ByteOrder::bigEndian}) {
        const std::vector<std::uint8_t> bytes = buildIndex({3}, order);
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "length " << length);
            EXPECT_TRUE(readMpfEntries(ExactCopy(bytes, length).span(), 100).empty());
        }
        // The uncut index must read in full, or the loop above would also pass with a reader that
        // finds nothing.
        EXPECT_EQ(readMpfEntries(ExactCopy(bytes).span(), 100).size(), 3u);
    }
}

TEST(MpfIndex, OnlyAClassicTiffHeaderOpensAnIndex) {
    const std::vector<std::uint8_t> valid = buildIndex({2}, ByteOrder::littleEndian);
    struct Case {
        const char* name;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
        std::size_t expected;
    };
    // Each case overwrites bytes of a valid index in place. The first writes back the magic number
    // already there, which shows that the patching alone does not spoil the index.
    const Case cases[] = {
        {"Classic", 2, {42, 0}, 2},
        {"RawMakersMagic", 2, {'R', 'O'}, 0},
        {"BigTiffMagic", 2, {43, 0}, 0},
        {"NoByteOrderMark", 0, {'M', 'I'}, 0},
        {"FirstDirectoryPastTheEnd", 4, {0xF0, 0xFF, 0xFF, 0xFF}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = valid;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
        EXPECT_EQ(readMpfEntries(ExactCopy(bytes).span(), 100).size(), c.expected);
    }
}

} // namespace
