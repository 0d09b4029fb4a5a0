// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/byte_cursor.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "byte_writer.hpp"

namespace {

constexpr auto kBig = ByteOrder::bigEndian;
constexpr auto kLittle = ByteOrder::littleEndian;

TEST(ByteCursor, ReadsEachWidthInBothByteOrders) {
    const ExactCopy bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    EXPECT_EQ(readU8(bytes.span(), 7), 0x08);
    EXPECT_EQ(readU16(bytes.span(), 0, kBig), 0x0102);
    EXPECT_EQ(readU16(bytes.span(), 0, kLittle), 0x0201);
    EXPECT_EQ(readU24(bytes.span(), 5, kBig), 0x060708u);
    EXPECT_EQ(readU24(bytes.span(), 5, kLittle), 0x080706u);
    EXPECT_EQ(readU32(bytes.span(), 4, kBig), 0x05060708u);
    EXPECT_EQ(readU32(bytes.span(), 4, kLittle), 0x08070605u);
    EXPECT_EQ(readU64(bytes.span(), 0, kBig), 0x0102030405060708ull);
    EXPECT_EQ(readU64(bytes.span(), 0, kLittle), 0x0807060504030201ull);
}

TEST(ByteCursor, ReadsThatWouldPassTheEndGiveNothing) {
    const ExactCopy bytes({0xAA, 0xBB, 0xCC, 0xDD});
    const auto huge = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t at;
        unsigned width;
        bool fits;
    };
    const Case cases[] = {
        {0, 4, true},  {1, 4, false}, {3, 1, true},  {4, 1, false}, {2, 2, true},
        {3, 2, false}, {huge, 1, false}, {huge - 1, 2, false}, {0, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at << " width " << c.width);
        std::optional<std::uint64_t> value;
        switch (c.width) {
        case 1: value = readU8(bytes.span(), c.at); break;
        case 2: value = readU16(bytes.span(), c.at, kBig); break;
        case 4: value = readU32(bytes.span(), c.at, kLittle); break;
        case 8: value = readU64(bytes.span(), c.at, kBig); break;
        }
        EXPECT_EQ(value.has_value(), c.fits);
        EXPECT_EQ(readSpan(bytes.span(), c.at, c.width).has_value(), c.fits);
    }
}

TEST(ByteCursor, OffsetArithmeticNeverWraps) {
    const auto huge = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(addOffsets(huge - 1, 1), huge);
    EXPECT_EQ(addOffsets(huge, 1), std::nullopt);
    EXPECT_EQ(multiplyCounts(huge / 12, 12), huge / 12 * 12);
    EXPECT_EQ(multiplyCounts(huge / 12 + 1, 12), std::nullopt);
    EXPECT_EQ(multiplyCounts(0, huge), 0u);
    EXPECT_FALSE(hasRoom(ByteSpan{}, 1, 0));
    EXPECT_TRUE(hasRoom(ByteSpan{}, 0, 0));
}

TEST(ByteCursor, TakesMoveForwardAndAFailedTakeStaysPut) {
    const ExactCopy bytes({'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01});
    ByteCursor cursor{bytes.span(), 0, kLittle};
    EXPECT_EQ(asChars(*takeSpan(cursor, 2)), "II");
    EXPECT_EQ(takeU16(cursor), 42);
    EXPECT_EQ(takeU32(cursor), 8u);
    EXPECT_EQ(remaining(cursor), 1u);
    EXPECT_EQ(takeU16(cursor), std::nullopt);
    EXPECT_EQ(cursor.at, 8u);
    EXPECT_FALSE(skip(cursor, 2));
    EXPECT_TRUE(skip(cursor, 1));
    EXPECT_EQ(remaining(cursor), 0u);
    EXPECT_EQ(takeU8(cursor), std::nullopt);
    cursor.at = 100; // a position past the end reads nothing and leaves nothing
    EXPECT_EQ(remaining(cursor), 0u);
    EXPECT_TRUE(spanFrom(bytes.span(), 100).empty());
}

TEST(ByteCursor, MatchesOnlyWholeExpectedText) {
    const ExactCopy bytes({'f', 't', 'y', 'p', 'h', 'e'});
    EXPECT_TRUE(matchesAt(bytes.span(), 0, "ftyp"));
    EXPECT_FALSE(matchesAt(bytes.span(), 4, "heic"));
    EXPECT_TRUE(matchesAt(bytes.span(), 6, ""));
    EXPECT_FALSE(matchesAt(bytes.span(), 7, ""));
}

} // namespace
