// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "record/record.hpp"
#include "text/utf8.hpp"
#include "stdout_capture.hpp"

using namespace std::string_literals;

struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;
};

inline void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class EscapeTable : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTable, EscapesOnlyNulPercentTabCrLf) { EXPECT_EQ(escape(GetParam().text), GetParam().escaped); }

INSTANTIATE_TEST_SUITE_P(
    Record, EscapeTable,
    testing::Values(
        EscapeCase{"Tab", "a\tb", "a%09b"},
        EscapeCase{"CrLfPair", "line\r\nnext", "line%0D%0Anext"},
        EscapeCase{"PercentFirst", "100%", "100%25"},
        EscapeCase{"PercentThenDigitsIsNotAnEscapedTab", "%09", "%2509"},
        EscapeCase{"Nul", "a\0b"s, "a\\0b"},
        EscapeCase{"BackslashZeroUnchanged", "a\\0b", "a\\0b"},
        EscapeCase{"OtherControlsUnchanged", "\v\f\x1B\x7F", "\v\f\x1B\x7F"},
        EscapeCase{"NextLineAndLineSeparatorUnchanged", "\xC2\x85 \xE2\x80\xA8", "\xC2\x85 \xE2\x80\xA8"},
        EscapeCase{"NonAsciiAsUtf8", "caf\xC3\xA9", "caf\xC3\xA9"},
        EscapeCase{"Empty", "", ""},
        EscapeCase{"EveryEscapeTogether", "\0%\t\r\n\\"s, "\\0%25%09%0D%0A\\"}),
    [](const auto& info) { return std::string(info.param.name); });

// The escape of one byte at a time, as the rule states it.
std::string escapeByteByByte(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\0': out += "\\0"; break;
        case '%': out += "%25"; break;
        case '\t': out += "%09"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        default: out += c;
        }
    }
    return out;
}

// Long texts are scanned eight bytes at a time: every byte value, at every position of a
// text longer than two words, next to neighbours that borrow in the scan's subtraction.
TEST(Escape, AgreesWithTheByteRuleForEveryByteAtEveryPosition) {
    for (const char filler : {'a', '\x0E', '\x01', '\xFF', '&', '$'}) {
        for (std::size_t position = 0; position < 19; ++position) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string text(19, filler);
                text[position] = static_cast<char>(byte);
                ASSERT_EQ(escape(text), escapeByteByByte(text)) << int(filler) << " " << position << " " << byte;
            }
        }
    }
}

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
};

inline void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Table : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, AcceptsOnlyWellFormedSequences) { EXPECT_EQ(isValidUTF8(GetParam().bytes), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(
    Record, Utf8Table,
    testing::Values(Utf8Case{"Ascii", "plain", true},
                    Utf8Case{"TwoByte", "\xC3\xA9", true},
                    Utf8Case{"ThreeByte", "\xE2\x82\xAC", true},
                    Utf8Case{"FourByteHighest", "\xF4\x8F\xBF\xBF", true},
                    Utf8Case{"LastBeforeSurrogates", "\xED\x9F\xBF", true},
                    Utf8Case{"FirstAfterSurrogates", "\xEE\x80\x80", true},
                    Utf8Case{"StrayContinuation", "\x80", false},
                    Utf8Case{"Latin1Byte", "caf\xE9", false},
                    Utf8Case{"TruncatedSequence", "\xE2\x82", false},
                    Utf8Case{"OverlongSlash", "\xC0\xAF", false},
                    Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", false},
                    Utf8Case{"OverlongFourByte", "\xF0\x80\x80\xAF", false},
                    Utf8Case{"HighSurrogate", "\xED\xA0\x80", false},
                    Utf8Case{"LowSurrogate", "\xED\xBF\xBF", false},
                    Utf8Case{"PastU10FFFF", "\xF4\x90\x80\x80", false},
                    Utf8Case{"LeadF5", "\xF5\x80\x80\x80", false},
                    Utf8Case{"ContinuationMissing", "\xC3(", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Emit, WritesThreeEscapedFieldsAndLf) {
    const std::string out = captureStdout([] {
        emit("Original", "Key\tPath", "value\r\n");
        emit("", "", "");
        emit("S", "", "v");
    });
    EXPECT_EQ(out, "Original\tKey%09Path\tvalue%0D%0A\n"
                   "\t\t\n"
                   "S\t\tv\n");
}

TEST(Emit, DropsARecordWithInvalidUtf8InAnyFieldWhole) {
    const std::string out = captureStdout([] {
        emit("Original", "before", "1");
        emit("Original", "surrogate", "\xED\xA0\x80");
        emit("Original", "key\xFF", "v");
        emit("Sect\xC0\xAF", "k", "v");
        emit("Original", "after", "2");
    });
    EXPECT_EQ(out, "Original\tbefore\t1\nOriginal\tafter\t2\n");
    EXPECT_FALSE(std::ferror(stdout));
}

TEST(Utf8OrLatin1, KeepsUtf8AndDecodesEverythingElseAsLatin1) {
    EXPECT_EQ(utf8OrLatin1("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(utf8OrLatin1("\xA9 2024 caf\xE9"), "\xC2\xA9 2024 caf\xC3\xA9");
    EXPECT_TRUE(isValidUTF8(utf8OrLatin1("\xED\xA0\x80\xFF")));
}
