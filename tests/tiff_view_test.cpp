// SPDX-License-Identifier: GPL-2.0-or-later
#include "makernote/tiff_view.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "arw_builder.hpp"

namespace {

// Serves as a search offset whose sum with the two count bytes wraps (kMaxOffset - 1 + 2 is 0),
// and as the widest possible limit.
constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint64_t>::max();

// The view's bytes are an allocation of exactly `limit` bytes, so that the sanitizer build
// reports any read at or past the bound.
struct ExactView {
    // Owns the bytes that view points to, so the two must stay together. Moving an ExactView
    // leaves the heap block where it is, which keeps the pointer in view valid.
    std::unique_ptr<std::uint8_t[]> storage;
    TiffView view;
};

// Copies at most limit bytes into an allocation of that size. A limit below the size of bytes cuts
// them, as the narrower-view test needs; a larger one leaves zeros at the end.
ExactView exactView(const std::vector<std::uint8_t>& bytes, std::uint64_t limit,
                    bool littleEndian) {
    // make_unique zeroes the array, so bytes the copy does not reach have a defined value.
    ExactView exact{std::make_unique<std::uint8_t[]>(limit), {}};
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(limit, bytes.size())),
              exact.storage.get());
    exact.view = TiffView{exact.storage.get(), limit, littleEndian};
    // Returned by value: the ownership of the block passes to the caller, and view goes on
    // pointing into it.
    return exact;
}

std::string orderName(bool littleEndian) { return littleEndian ? "II" : "MM"; }

// readUInt16 / readUInt32

TEST(ReadUInt, AssemblesBytesInTheViewsOrderAtAnyAlignment) {
    // The reads start at offsets 1, 3, 6 and 8, so both odd and even positions occur. The run from
    // 0xFF on has its top bits set, to expose bytes taken as signed.
    const std::uint8_t bytes[] = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xFF, 0xFE, 0xFD, 0xFC};
    const TiffView little{bytes, sizeof bytes, true};
    const TiffView big{bytes, sizeof bytes, false};
    EXPECT_EQ(readUInt16(little, 1), 0x3412u);
    EXPECT_EQ(readUInt16(big, 1), 0x1234u);
    EXPECT_EQ(readUInt32(little, 1), 0x78563412u);
    EXPECT_EQ(readUInt32(big, 1), 0x12345678u);
    // Offset 3 holds 56 78 9A FF; with the last byte as the highest this is 0xFF9A7856.
    EXPECT_EQ(readUInt32(little, 3), 0xFF9A7856u);
    EXPECT_EQ(readUInt32(big, 3), 0x56789AFFu);
    // High bytes never sign-extend.
    EXPECT_EQ(readUInt16(little, 6), 0xFEFFu);
    EXPECT_EQ(readUInt32(little, 6), 0xFCFDFEFFu);
    EXPECT_EQ(readUInt32(big, 6), 0xFFFEFDFCu);
    // The last bytes of the view can be read.
    EXPECT_EQ(readUInt16(big, 8), 0xFDFCu);
}

// findEntry

// A directory laid out in a buffer: the stored entry count, then one entry per tag.
struct FindCase {
    const char* name;
    std::uint64_t directoryAt;  // where the directory is laid out
    std::uint16_t storedCount;  // the entry count written at directoryAt
    std::vector<std::uint16_t> tags;
    // Handed to findEntry. It differs from directoryAt in the rows that search at or beyond the
    // limit, where the directory laid out must not be found.
    std::uint64_t searchedOffset;
    std::uint64_t limit;  // also the size of the bytes
    std::uint16_t tag;
    // The absolute position of the entry, directoryAt + 2 + 12 * index, or kEntryNotFound. The
    // second of the three tags at 6 is at 6 + 2 + 12 = 20.
    std::uint64_t expected;
};

// Names the row in test listings.
void PrintTo(const FindCase& row, std::ostream* out) { *out << row.name; }

// Writes storedCount as given, whatever the number of tags, so a row can claim more or fewer
// entries than it lays out.
std::vector<std::uint8_t> layDirectory(const FindCase& c, bool littleEndian) {
    std::vector<std::uint8_t> bytes(c.limit, 0);
    patchU16(bytes, c.directoryAt, c.storedCount, byteOrderOf(littleEndian));
    // Each entry takes 12 bytes after the 2-byte count; with the directory at 6 they start at 8,
    // 20 and 32.
    for (std::size_t k = 0; k < c.tags.size(); ++k)
        patchTiffEntry(bytes, c.directoryAt + 2 + 12 * k, c.tags[k], 7,
                       static_cast<std::uint32_t>(100 + k), 0x01020304, byteOrderOf(littleEndian));
    return bytes;
}

// Three entries at offset 6 end at 6 + 2 + 36 = 44.
const std::vector<std::uint16_t> kThreeTags = {0x0100, 0x8769, 0x0110};

// A directory must lie wholly within the limit before any of its entries counts. The count 0x1556
// checks the width of that sum: 12 * 5462 is 65544, which in 16 bits is 8, and 6 + 2 + 8 would
// pass the limit of 20.
const FindCase kFindCases[] = {
    {"DirectoryEndingExactlyAtLimit", 6, 3, kThreeTags, 6, 44, 0x8769, 20},
    {"LastEntryEndingExactlyAtLimitWithoutNextOffset", 6, 3, kThreeTags, 6, 44, 0x0110, 32},
    {"FirstEntryFound", 6, 3, kThreeTags, 6, 60, 0x0100, 8},
    {"DirectoryOneBytePastLimitEvenForAnEntryThatFits", 6, 3, kThreeTags, 6, 43, 0x0100, kEntryNotFound},
    {"TagAbsent", 6, 3, kThreeTags, 6, 60, 0x927C, kEntryNotFound},
    {"DuplicateTagsGiveTheFirst", 6, 3, {0x8769, 0x8769, 0x8769}, 6, 60, 0x8769, 8},
    {"OddDirectoryOffset", 5, 2, {0x0100, 0x8769}, 5, 40, 0x8769, 19},
    {"ZeroEntriesWithCountEndingAtLimit", 6, 0, {}, 6, 8, 0x0000, kEntryNotFound},
    {"ZeroEntriesIgnoreAnEntryLaidOutAfterTheCount", 6, 0, {0x8769}, 6, 40, 0x8769, kEntryNotFound},
    {"CountInTheLastTwoBytesWithEntriesPastLimit", 38, 1, {}, 38, 40, 0x0000, kEntryNotFound},
    {"EntryCountWhose12TimesWrapsIn16Bits", 6, 0x1556, {0x8769}, 6, 20, 0x8769, kEntryNotFound},
    {"LargestEntryCount", 6, 0xFFFF, {0x8769}, 6, 60, 0x8769, kEntryNotFound},
    {"OffsetAtLimit", 6, 3, kThreeTags, 44, 44, 0x8769, kEntryNotFound},
    {"OffsetOneBeforeLimit", 6, 3, kThreeTags, 43, 44, 0x8769, kEntryNotFound},
    {"OffsetOnePastLimit", 6, 3, kThreeTags, 45, 44, 0x8769, kEntryNotFound},
    {"OffsetAt2To32", 6, 3, kThreeTags, 0x100000000ull, 44, 0x8769, kEntryNotFound},
    {"OffsetTwoBelow2To64", 6, 3, kThreeTags, kMaxOffset - 1, 44, 0x8769, kEntryNotFound},
    {"OffsetLargestUnsigned", 6, 3, kThreeTags, kMaxOffset, 44, 0x8769, kEntryNotFound},
    {"OffsetEqualToTheNotFoundMarker", 6, 3, kThreeTags, kEntryNotFound, 44, 0x8769, kEntryNotFound},
};

class FindEntryTest : public testing::TestWithParam<std::tuple<FindCase, bool>> {};

TEST_P(FindEntryTest, GivesTheFirstMatchingEntryOfADirectoryWithinLimit) {
    const auto& [c, littleEndian] = GetParam();
    // The bytes are laid out and searched in the same byte order, and exact keeps them allocated
    // during the search.
    const ExactView exact = exactView(layDirectory(c, littleEndian), c.limit, littleEndian);
    EXPECT_EQ(findEntry(c.searchedOffset, c.tag, exact.view), c.expected);
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, FindEntryTest, testing::Combine(testing::ValuesIn(kFindCases), testing::Bool()),
                         [](const auto& info) {
                             // Gives names such as "TagAbsent_II". GoogleTest wants them unique
                             // and made of letters, digits and underscores, so row names must keep
                             // to that.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    orderName(std::get<1>(info.param));
                         });

// readUndefinedRange

// One directory at offset 8 holding a single 0x927C entry (ending at 22); the data may lie after it.
struct RangeCase {
    const char* name;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t valueOffset;
    std::uint64_t limit;  // also the size of the bytes
    // What readUndefinedRange returns. The two flags below it tell which output arguments change,
    // and that can happen on a rejection too.
    bool expected;
    // True in the rows of type 7: the count is handed out before its size is judged, so the counts
    // 0 and 4 are written although the range is rejected.
    bool countWritten;
    // True when the type is 7 and the count above 4; the offset is then written even if the data
    // passes the limit.
    bool offsetWritten;
};

// Names the row in test listings.
void PrintTo(const RangeCase& row, std::ostream* out) { *out << row.name; }

// The bound is inclusive: 5 bytes from 24 end at 29 and fit a limit of 29, while 6 bytes do not.
// OffsetFarBeyondLimit needs a sum wider than 32 bits: 0xFFFFFFFF + 5 would wrap to 4 and seem to
// fit in 40.
const RangeCase kRangeCases[] = {
    {"FiveBytesThatFit", 7, 5, 24, 40, true, true, true},
    {"DataEndingExactlyAtLimit", 7, 5, 24, 29, true, true, true},
    {"DataOneBytePastLimit", 7, 6, 24, 29, false, true, true},
    {"DataCoveringTheWholeView", 7, 40, 0, 40, true, true, true},
    {"CountFourIsStoredInPlace", 7, 4, 24, 40, false, true, false},
    {"CountZero", 7, 0, 24, 40, false, true, false},
    {"OffsetAtLimit", 7, 5, 40, 40, false, true, true},
    {"OffsetOneBeforeLimit", 7, 5, 39, 40, false, true, true},
    {"OffsetFarBeyondLimit", 7, 5, 0xFFFFFFFF, 40, false, true, true},
    {"LargestCount", 7, 0xFFFFFFFF, 0, 40, false, true, true},
    {"LargestCountAndOffset", 7, 0xFFFFFFFF, 0xFFFFFFFF, 40, false, true, true},
    {"AsciiWithAValidRange", 2, 5, 24, 40, false, false, false},
    {"ByteWithAValidRange", 1, 5, 24, 40, false, false, false},
    {"LongWithAValidRange", 4, 5, 24, 40, false, false, false},
};

class ReadUndefinedRangeTest : public testing::TestWithParam<std::tuple<RangeCase, bool>> {};

TEST_P(ReadUndefinedRangeTest, AcceptsOnlyUndefinedDataOfMoreThanFourBytesWithinLimit) {
    const auto& [c, littleEndian] = GetParam();
    std::vector<std::uint8_t> bytes(c.limit, 0);
    // A count of 1 at offset 8 puts the single entry at 10. The smallest limit in the table is 29,
    // so the directory ending at 22 fits in every row.
    patchU16(bytes, 8, 1, byteOrderOf(littleEndian));
    patchTiffEntry(bytes, 10, 0x927C, c.type, c.count, c.valueOffset, byteOrderOf(littleEndian));
    const ExactView exact = exactView(bytes, c.limit, littleEndian);
    const std::uint64_t position = findEntry(8, 0x927C, exact.view);
    // Without a found entry the checks below would test the marker for a missing entry instead of
    // the row, so the test ends here.
    ASSERT_EQ(position, 10u);

    // Wider than 32 bits, so no count or offset from a row can equal it, and an output still
    // holding it was not written.
    constexpr std::uint64_t kUntouched = 0xDEADBEEFDEADBEEFull;
    std::uint64_t dataOffset = kUntouched;
    std::uint64_t dataCount = kUntouched;
    EXPECT_EQ(readUndefinedRange(position, dataOffset, dataCount, exact.view), c.expected);
    EXPECT_EQ(dataCount, c.countWritten ? c.count : kUntouched);
    EXPECT_EQ(dataOffset, c.offsetWritten ? c.valueOffset : kUntouched);
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, ReadUndefinedRangeTest,
                         testing::Combine(testing::ValuesIn(kRangeCases), testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    orderName(std::get<1>(info.param));
                         });

TEST(ReadUndefinedRange, NotFoundMarkerIsRejectedWithoutReadingAnyByte) {
    for (const bool littleEndian : {true, false}) {
        // No bytes at all: any read would dereference a null pointer.
        const TiffView nothing{nullptr, kMaxOffset, littleEndian};
        // Two different starting values, so that a write to either output, or an exchange of the
        // two, would show.
        std::uint64_t dataOffset = 1;
        std::uint64_t dataCount = 2;
        // With the largest limit, a short view cannot be the reason for the rejection.
        EXPECT_FALSE(readUndefinedRange(kEntryNotFound, dataOffset, dataCount, nothing));
        EXPECT_EQ(dataOffset, 1u);
        EXPECT_EQ(dataCount, 2u);
    }
}

TEST(ReadUndefinedRange, NarrowerViewBoundsTheDataButKeepsOffsetsAbsolute) {
    // The entry at 10 points at 5 bytes from 30; a view ending at 34 rejects them, one ending at
    // 35 accepts them, and the offset stays absolute.
    for (const bool littleEndian : {true, false}) {
        // The buffer is longer than either limit, so the bound comes from the view alone.
        std::vector<std::uint8_t> bytes(64, 0);
        patchU16(bytes, 8, 1, byteOrderOf(littleEndian));
        patchTiffEntry(bytes, 10, 0x927C, 7, 5, 30, byteOrderOf(littleEndian));
        for (const auto& [limit, expected] : {std::pair<std::uint64_t, bool>{34, false}, {35, true}}) {
            // Both limits leave the directory, which ends at 22, inside the view; the entry is
            // found each time and only its data decides the result.
            const ExactView exact = exactView(bytes, limit, littleEndian);
            std::uint64_t dataOffset = 0;
            std::uint64_t dataCount = 0;
            EXPECT_EQ(readUndefinedRange(findEntry(8, 0x927C, exact.view), dataOffset, dataCount, exact.view),
                      expected)
                << orderName(littleEndian) << " limit " << limit;
            if (expected) {
                // 30 is counted from the start of the view's bytes, not from the entry at 10.
                EXPECT_EQ(dataOffset, 30u);
            }
        }
    }
}

}  // namespace
