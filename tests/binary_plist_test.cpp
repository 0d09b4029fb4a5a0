// SPDX-License-Identifier: GPL-2.0-or-later
// Binary property lists: the reader's tree (formats/binary_plist.hpp) and the value made of
// it (platform/makernotes/plist_value.hpp), on lists written object by object, sound and
// hostile.

#include <gtest/gtest.h>

#include <limits>

#include "byte_writer.hpp"
#include "formats/binary_plist.hpp"
#include "maker_note_fixtures.hpp"
#include "platform/makernotes/plist_value.hpp"

namespace {

// Writes property lists from numbered objects, reads them and compares the outcome: sound lists by
// the text rendered from their value, damaged ones by their refusal. Objects refer to one another
// by their index in the layout, and reading starts at index 0 unless the layout names another top
// object. Each list is read from an ExactCopy, so that a read past its end leaves the copy. The
// node list of readBinaryPlist is checked directly where order or refusal matters, the result of
// readPlistValue through its rendering.
std::string readRendered(const FixtureBytes& bytes) {
    const ExactCopy exact(bytes);
    return renderValue(readPlistValue(exact.span()));
}

TEST(BinaryPlist, ReadsEachKindOfObject) {
    const struct {
        const char* name;
        // The objects, then the index of the top one. An empty layout stands for the list of
        // makeCMTimePlist, whose expected text the loop fills in.
        PlistLayout layout;
        // For an object kept as data, bytes(n) counts the marker too: 0x21 with two bytes gives
        // bytes(3), and the final 0x1F, which measures 32768 bytes, is cut to the one byte there
        // is. A true data object counts its contents alone, so plistData({1, 2, 3}) is bytes(3) as
        // well. Dictionaries are rendered in the order of their keys and not as stored: the pairs
        // for 2 and 1 come out as 1, then 2.
        std::string expected;
    } cases[] = {
        {"the CMTime dictionary of Apple's maker note", {}, ""},
        {"integers of 1, 2, 4, 8 and 16 bytes",
         {{plistArray({1, 2, 3, 4, 5}), plistInteger(200, 0), plistInteger(65535, 1),
           plistInteger(4000000000, 2), plistInteger(static_cast<std::uint64_t>(-5), 3),
           [] {
               // The low half of the marker gives the width as a power of two: 4 means 16 bytes.
               // The upper eight are zero, so the number fits 64 bits and reads as int 77.
               // Integers of 1, 2 and 4 bytes carry no sign, so 200 in one byte stays 200, while
               // eight bytes can hold -5.
               FixtureBytes wide{0x14};
               appendFill(wide, 8, 0);
               appendBig64(wide, 77);
               return wide;
           }()}},
         "[int 200, int 65535, int 4000000000, int -5, int 77]"},
        {"reals of 4 and 8 bytes, and booleans",
         {{plistArray({1, 2, 3, 4}), FixtureBytes{0x22, 0x3F, 0xC0, 0x00, 0x00}, plistReal(60.09),
           plistBoolean(true), plistBoolean(false)}},
         "[real 1.5, real 60.09, true, false]"},
        {"text in ASCII and UTF-16, data",
         {{plistArray({1, 2, 3}), plistAscii("q900n"), plistUtf16(u"\u00e9t\u00e9 \U0001F600"),
           plistData({1, 2, 3})}},
         "[\"q900n\", \"\u00e9t\u00e9 \U0001F600\", bytes(3)]"},
        {"a count of 15 and more follows the marker",
         {{plistAscii("a text of twenty chars")}},
         "\"a text of twenty chars\""},
        {"nested containers, keys that are not text left out",
         {{plistDictionary({{1, 2}, {3, 4}, {5, 1}}), plistAscii("2"), plistArray({6, 6}),
           plistAscii("1"), plistInteger(1, 0), plistInteger(9, 0), plistDictionary({{7, 8}}),
           plistAscii("2.1"), plistReal(60.09)}},
         "{1: int 1, 2: [{2.1: real 60.09}, {2.1: real 60.09}]}"},
        {"an object referenced twice is read twice",
         {{plistArray({1, 1}), plistAscii("same")}},
         "[\"same\", \"same\"]"},
        {"integers past 63 bits, and 16-byte integers that fit 64",
         {{plistArray({1, 2, 3, 4, 5}), plistInteger16(0, 1ull << 63),
           plistInteger16(0, UINT64_MAX),
           plistInteger16(UINT64_MAX, static_cast<std::uint64_t>(-7)),
           plistInteger(static_cast<std::uint64_t>(INT64_MIN)), plistInteger(INT64_MAX)}},
         "[uint 9223372036854775808, uint 18446744073709551615, int -7, "
         "int -9223372036854775808, int 9223372036854775807]"},
        {"UIDs of 1 to 8 bytes are numbers",
         {{plistArray({1, 2, 3}), FixtureBytes{0x80, 5}, FixtureBytes{0x83, 0, 1, 0, 0},
           FixtureBytes{0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}},
         "[int 5, int 65536, uint 18446744073709551615]"},
        {"a date is text",
         {{plistDictionary({{1, 2}}), plistAscii("date"), plistDate(0)}},
         "{date: \"2001-01-01 00:00:00 +0000\"}"},
        // Each element keeps its position whatever comes before it: a date, an object kept as
        // data, a text that has no UTF-8 form (absent, and so not listed).
        {"positions after objects of every kind",
         {{plistArray({1, 2, 3, 4, 5, 6}), plistInteger(1, 0), plistDate(-1), FixtureBytes{0x00},
           plistUtf16(std::u16string{u'a', 0xD800, u'b'}), plistAscii("after"),
           plistArray({4, 4})}},
         "[int 1, \"2000-12-31 23:59:59 +0000\", bytes(1), absent, \"after\", "
         "[absent, absent]]"},
        // Its bytes as stored: the marker and what the marker measures, cut at the objects'
        // end; a set's members are not followed.
        {"anything else is data",
         {{plistArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), FixtureBytes{0x00}, FixtureBytes{0x0F},
           plistInteger16(1, 0), FixtureBytes{0x21, 0x3C, 0x00},
           FixtureBytes{0x88, 1, 2, 3, 4, 5, 6, 7, 8, 9}, FixtureBytes{0xC3, 1, 1, 1},
           FixtureBytes{0xB2, 9, 9}, FixtureBytes{0x70}, FixtureBytes{0xE5, 1, 2},
           FixtureBytes{0x1F}}},
         "[bytes(1), bytes(1), bytes(17), bytes(3), bytes(10), bytes(4), bytes(3), bytes(1), "
         "bytes(1), bytes(1)]"},
        {"the top object need not be the first",
         {{plistInteger(1, 0), plistAscii("top")}, 1},
         "\"top\""},
    };
    for (const auto& c : cases) {
        const FixtureBytes bytes =
            c.layout.objects.empty() ? makeCMTimePlist() : makeBinaryPlist(c.layout);
        const std::string expected = c.expected.empty()
                                         ? "{epoch: int 0, flags: int 1, timescale: int "
                                           "1000000000, value: int 12607592179125}"
                                         : c.expected;
        EXPECT_EQ(readRendered(bytes), expected) << c.name;
    }
}

// As the platform's date object describes itself: UTC, whole seconds, the Julian calendar
// before 1582-10-15. Dates past the years 1 to 9999, and reals that are no time, are data.
TEST(BinaryPlist, DescribesDatesAsThePlatformDoes) {
    const struct {
        // Seconds from 2001-01-01 00:00:00 UTC, negative before it. Fractions are rounded down and
        // not towards zero, so -0.001 falls in the last second of 2000. The second before
        // 1582-10-15 lies in 1582-10-04, as the calendar skips the days between, and 1500 has a 29
        // February by the Julian rule.
        double seconds;
        // The range is tried on both sides of its ends: 252423993599.5 is still in the year 9999,
        // half a second more is no date. bytes(9) is the marker and the eight bytes of the double.
        const char* expected;
    } cases[] = {
        {0, "\"2001-01-01 00:00:00 +0000\""},
        {0.999, "\"2001-01-01 00:00:00 +0000\""},
        {-0.001, "\"2000-12-31 23:59:59 +0000\""},
        {-978307200, "\"1970-01-01 00:00:00 +0000\""},
        {730902896, "\"2024-02-29 12:34:56 +0000\""},
        {-3182198400 - 1, "\"1900-02-28 23:59:59 +0000\""},
        {-13197600000, "\"1582-10-15 00:00:00 +0000\""},
        {-13197600000 - 1, "\"1582-10-04 23:59:59 +0000\""},
        {-15804201600, "\"1500-02-29 00:00:00 +0000\""},
        {-15804115200, "\"1500-03-01 00:00:00 +0000\""},
        {-63114076800, "\"0001-01-01 00:00:00 +0000\""},
        {63113904000, "\"4001-01-01 00:00:00 +0000\""},
        {252423993599.5, "\"9999-12-31 23:59:59 +0000\""},
        {252423993600, "bytes(9)"},
        {-63114076800.5, "bytes(9)"},
        {std::numeric_limits<double>::quiet_NaN(), "bytes(9)"},
        {-std::numeric_limits<double>::infinity(), "bytes(9)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readRendered(makeBinaryPlist({{plistDate(c.seconds)}})), c.expected) << c.seconds;
    }
}

TEST(BinaryPlist, ChildrenComeAfterTheirParentInTheNodeList) {
    // Object 0 holds objects 1 and 2, and object 1 holds object 3. Each is reached once, so four
    // objects make four nodes.
    const FixtureBytes bytes = makeBinaryPlist(
        {{plistArray({1, 2}), plistArray({3}), plistInteger(1, 0), plistInteger(2, 0)}});
    const ExactCopy exact(bytes);
    const auto nodes = readBinaryPlist(exact.span());
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 4u);
    for (std::size_t index = 0; index < nodes->size(); ++index) {
        // Child indexes above the parent's also rule out loops, and let a walk from the last node
        // to the first meet children before their parents.
        for (const std::size_t child : (*nodes)[index].children)
            EXPECT_GT(child, index);
    }
}

// Lists that loop, fan out, lie about their sizes or break off: refused whole, never read
// past their bytes (the sanitizer build checks the exact-size copies).
TEST(BinaryPlist, RefusesHostileLists) {
    const FixtureBytes cmTime = makeCMTimePlist();
    // Arrays of two references to the array before them, 20 deep: 2^20 nodes if followed.
    PlistLayout fanOut;
    fanOut.objects.push_back(plistInteger(1, 0));
    // Object k + 1 holds object k twice, so each level doubles the one below: object 1 leads to 2
    // integers, object 2 to 4 and object 20 to 1048576, from a list of only 21 objects.
    for (std::uint8_t k = 0; k < 20; ++k)
        fanOut.objects.push_back(plistArray({k, k}));
    fanOut.topObject = 20;
    PlistLayout deep;
    deep.objects.push_back(plistInteger(1, 0));
    // Each array holds the one before it just once, so there are only 41 nodes and the depth alone
    // is what gets the list refused.
    for (std::uint8_t k = 0; k < 40; ++k)
        deep.objects.push_back(plistArray({k}));
    deep.topObject = 40;

    const struct {
        const char* name;
        // After the objects and the top index, a layout can misstate the object count, the place
        // of the offset table and the width of its offsets, in that order; {} passes over a field
        // to reach the next. In 4F 12 7F FF FF FF the low F says that the count follows as an
        // integer, here 2147483647, with no data behind it.
        FixtureBytes bytes;
    } cases[] = {
        {"an array that holds itself", makeBinaryPlist({{plistArray({0})}})},
        {"two dictionaries that hold each other",
         makeBinaryPlist(
             {{plistDictionary({{2, 1}}), plistDictionary({{2, 0}}), plistAscii("k")}})},
        {"a fan-out past the node budget", makeBinaryPlist(fanOut)},
        {"nesting past the depth bound", makeBinaryPlist(deep)},
        {"a reference past the objects",
         makeBinaryPlist({{plistArray({1, 9}), plistInteger(1, 0)}})},
        {"a top object past the objects", makeBinaryPlist({{plistInteger(1, 0)}, 3})},
        {"an object count past the offset table", makeBinaryPlist({{plistInteger(1, 0)}, 0, 5000})},
        {"a huge object count", makeBinaryPlist({{plistInteger(1, 0)}, 0, UINT64_MAX / 2})},
        {"an offset table past the trailer", makeBinaryPlist({{plistInteger(1, 0)}, 0, {}, 4000})},
        {"an offset table inside the signature", makeBinaryPlist({{plistInteger(1, 0)}, 0, {}, 2})},
        {"offsets of nine bytes", makeBinaryPlist({{plistInteger(1, 0)}, 0, {}, {}, 9})},
        {"a data object longer than the list",
         makeBinaryPlist({{FixtureBytes{0x4F, 0x12, 0x7F, 0xFF, 0xFF, 0xFF}}})},
        {"an array whose count passes its references",
         makeBinaryPlist({{FixtureBytes{0xAF, 0x11, 0x7F, 0xFF, 1}}})},
        {"a count that is no integer", makeBinaryPlist({{FixtureBytes{0x5F, 0x5F, 1}}})},
        {"no trailer", FixtureBytes(cmTime.begin(), cmTime.end() - 32)},
        {"cut inside the trailer", FixtureBytes(cmTime.begin(), cmTime.end() - 1)},
        {"the signature alone",
         [] {
             FixtureBytes bytes;
             appendText(bytes, "bplist00");
             return bytes;
         }()},
        {"another signature", withByteAt(cmTime, 7, '1')},
    };
    for (const auto& c : cases) {
        const ExactCopy exact(c.bytes);
        // The reader gives no nodes at all, not the part read before the fault, and the value made
        // from the same bytes is absent.
        EXPECT_FALSE(readBinaryPlist(exact.span())) << c.name;
        EXPECT_EQ(renderValue(readPlistValue(exact.span())), "absent") << c.name;
    }
}

// A list cut anywhere has lost its trailer: refused, and never read past the bytes there are.
TEST(BinaryPlist, RefusesEveryPrefixOfAList) {
    const FixtureBytes bytes = makeCMTimePlist();
    // Starts at 0, an empty input, and stops one byte short of the whole list, which would be
    // accepted.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const ExactCopy exact(bytes, length);
        EXPECT_FALSE(readBinaryPlist(exact.span())) << length;
    }
}

} // namespace
