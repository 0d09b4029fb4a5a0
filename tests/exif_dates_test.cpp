// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "platform/xmp/exif_dates.hpp"

namespace {

// Checks the parsing of Exif date texts and the writing of XMP dates. Date-and-time texts run as a
// table, each result turned into text by this helper so that a missing reading compares like any
// other; dates alone, sub-second digits and the formatter have plain tests.
std::string shown(const std::optional<std::array<int, 6>>& numbers) {
    if (!numbers) return "absent";
    std::string text;
    for (int number : *numbers) {
        if (!text.empty()) text += ' ';
        text += std::to_string(number);
    }
    return text;
}

struct DateTimeCase {
    const char* name;
    const char* text;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type.
void PrintTo(const DateTimeCase& c, std::ostream* out) {
    *out << c.name;
}

class ExifDateTimeTable : public testing::TestWithParam<DateTimeCase> {};

struct WholeNumberCase {
    const char* text;
    bool expected;
};

} // namespace

TEST_P(ExifDateTimeTable, ReadsAsScanfDoes) {
    EXPECT_EQ(shown(readExifDateTime(GetParam().text)), GetParam().expected);
}

// White space is skipped before a number but not before a colon. Without a space between date and
// time, the third number takes in 2216 and the fourth meets a colon. Numbers are not checked
// against the calendar: a year of -1 passes.
INSTANTIATE_TEST_SUITE_P(
    ExifDates, ExifDateTimeTable,
    testing::Values(DateTimeCase{"Plain", "2008:10:22 16:28:39", "2008 10 22 16 28 39"},
                    DateTimeCase{"WhiteSpaceBeforeNumbersAndTextAfter", " 2008: 1: 2\t\t3:4:5 CET",
                                 "2008 1 2 3 4 5"},
                    DateTimeCase{"Signs", "-1:+2:3 4:5:6", "-1 2 3 4 5 6"},
                    DateTimeCase{"NoSpaceBetweenDateAndTime", "2008:10:2216:28:39", "absent"},
                    DateTimeCase{"IsoSeparator", "2008:10:22T16:28:39", "absent"},
                    DateTimeCase{"SpaceBeforeAColon", "2008 :10:22 16:28:39", "absent"},
                    DateTimeCase{"DateAlone", "2008:10:22", "absent"},
                    DateTimeCase{"AllBlank", "    :  :     :  :  ", "absent"},
                    DateTimeCase{"NumberPastInt", "99999999999:10:22 16:28:39", "absent"},
                    DateTimeCase{"Empty", "", "absent"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExifDates, ReadsTheDateOfADateOrADateAndTime) {
    EXPECT_EQ(readExifDate("2008:10:23"), (std::array<int, 3>{2008, 10, 23}));
    EXPECT_EQ(readExifDate("2008:10:23 14:27:07"), (std::array<int, 3>{2008, 10, 23}));
    EXPECT_EQ(readExifDate("2008-10-23"), std::nullopt);
}

// Blanks may surround the number and it may exceed 32 bits, but the twenty nines exceed 64 bits
// and fail.
TEST(ExifDates, TakesSubSecondDigitsThatAreOneWholeNumber) {
    const WholeNumberCase cases[] = {
        {"05", true},
        {" 7 ", true},
        {"-5", true},
        {"123456789012", true},
        {"", false},
        {"   ", false},
        {"abc", false},
        {"1 2", false},
        {"12abc", false},
        {"0x10", false},
        {"99999999999999999999", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWholeNumberText(c.text), c.expected) << '"' << c.text << '"';
}

// The fraction comes with its own dot, and the nine digits are counted after it. A short year is
// padded with blanks, the other numbers with zeros.
TEST(ExifDates, FormatsIsoDatesWithAtMostNineFractionDigits) {
    EXPECT_EQ(formatXmpDateTime({2008, 10, 22}, 16, 28, 39, ".05"), "2008-10-22T16:28:39.05");
    EXPECT_EQ(formatXmpDateTime({2008, 10, 22}, 16, 28, 39, ""), "2008-10-22T16:28:39");
    EXPECT_EQ(formatXmpDateTime({2008, 10, 22}, 16, 28, 39, ".1234567890123"),
              "2008-10-22T16:28:39.123456789");
    EXPECT_EQ(formatXmpDateTime({1, 2, 3}, 4, 5, 6, ""), "   1-02-03T04:05:06");
}
