// SPDX-License-Identifier: GPL-2.0-or-later
// The text decoders: each Exif character code, UTF-16 in both byte orders and with a byte
// order mark, odd lengths, surrogates paired and unpaired, NULs inside and at the end. A
// text that has no UTF-8 form is never repaired: its decoder answers nothing.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/text_decoding.hpp"

using namespace std::string_literals;

namespace {

// What a decoder answers: no character code (for decodeCharacterCodeText only), no text
// (it has no UTF-8 form), or the text.
enum class Outcome { noCode, noText, text };

struct DecodingCase {
    const char* name;
    std::string bytes;
    bool littleEndian;
    Outcome outcome;
    std::string text = {};
};

void PrintTo(const DecodingCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kUnicode = "UNICODE\0"s;

// UTF-16 code units in the byte order.
std::string units(std::u16string_view text, bool littleEndian) {
    std::string bytes;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

const DecodingCase kCharacterCodeCases[] = {
    {"ASCII", "ASCII\0\0\0Hello"s, true, Outcome::text, "Hello"},
    {"ASCII padded with NULs and spaces", "ASCII\0\0\0Hi\0\0  \0"s, true, Outcome::text, "Hi"},
    {"ASCII with a NUL inside", "ASCII\0\0\0a\0b"s, true, Outcome::text, "a\0b"s},
    {"ASCII in ISO 8859-1", "ASCII\0\0\0caf\xE9"s, true, Outcome::text, "caf\xC3\xA9"},
    {"ASCII that is UTF-8", "ASCII\0\0\0caf\xC3\xA9"s, true, Outcome::text, "caf\xC3\xA9"},
    {"ASCII padding only", "ASCII\0\0\0 \0 "s, true, Outcome::text, ""},
    {"JIS", "JIS\0\0\0\0\0abc"s, true, Outcome::text, "abc"},
    {"undefined", "\0\0\0\0\0\0\0\0text"s, false, Outcome::text, "text"},
    {"UNICODE little-endian", kUnicode + units(u"Hi", true), true, Outcome::text, "Hi"},
    {"UNICODE big-endian", kUnicode + units(u"Hi", false), false, Outcome::text, "Hi"},
    {"UNICODE of an odd length", kUnicode + units(u"Hi", true) + "!", true, Outcome::text, "Hi"},
    {"UNICODE of one byte", kUnicode + "H", true, Outcome::text, ""},
    {"UNICODE empty", kUnicode, true, Outcome::text, ""},
    {"UNICODE whose mark overrides the byte order", kUnicode + "\xFE\xFF"s + units(u"Hi", false),
     true, Outcome::text, "Hi"},
    {"UNICODE with a NUL inside", kUnicode + units(u"a\0b"s, true), true, Outcome::text, "a\0b"s},
    {"UNICODE padded with NULs and spaces", kUnicode + units(u"Hi\0 \0"s, true), true,
     Outcome::text, "Hi"},
    {"UNICODE beyond the basic plane", kUnicode + units(u"\U0001F600!", false), false,
     Outcome::text, "\xF0\x9F\x98\x80!"},
    {"UNICODE with a high surrogate alone",
     kUnicode + units(std::u16string{u'a', 0xD83D, u'b'}, true), true, Outcome::noText},
    {"UNICODE with a low surrogate alone", kUnicode + units(std::u16string{u'a', 0xDE00}, true),
     true, Outcome::noText},
    {"UNICODE ending in a high surrogate", kUnicode + units(std::u16string{0xD83D}, false), false,
     Outcome::noText},
    {"UNICODE with a pair in the wrong order",
     kUnicode + units(std::u16string{0xDE00, 0xD83D}, true), true, Outcome::noText},
    {"UNICODE with a high surrogate before an odd last byte",
     kUnicode + units(std::u16string{u'a', 0xD83D}, true) + "\xDE", true, Outcome::noText},
    {"an unknown code", "Unknown\0abc"s, true, Outcome::noCode},
    {"shorter than a code", "ASCII"s, true, Outcome::noCode},
    {"nothing", "", true, Outcome::noCode},
};

class CharacterCodeTable : public testing::TestWithParam<DecodingCase> {};

// Nothing both for an unknown code and for a text without a UTF-8 form; the code alone tells
// them apart, as it decodes exactly when it is known.
TEST_P(CharacterCodeTable, DecodesTheTextAfterTheCode) {
    const DecodingCase& c = GetParam();
    const std::optional<std::string> text = decodeCharacterCodeText(c.bytes, c.littleEndian);
    ASSERT_EQ(text.has_value(), c.outcome == Outcome::text);
    if (text) {
        EXPECT_EQ(*text, c.text);
    }
    const std::string_view code = std::string_view(c.bytes).substr(0, 8);
    EXPECT_EQ(code.size() == 8 && decodeCharacterCodeText(code, c.littleEndian) == "",
              c.outcome != Outcome::noCode);
}

INSTANTIATE_TEST_SUITE_P(TextDecoding, CharacterCodeTable, testing::ValuesIn(kCharacterCodeCases),
                         [](const auto& info) { return std::to_string(info.index); });

// UTF-16 without a character code: the Windows XP tags, property-list strings.
const DecodingCase kUtf16Cases[] = {
    {"little-endian", units(u"XP title", true), true, Outcome::text, "XP title"},
    {"big-endian", units(u"\u00e9t\u00e9", false), false, Outcome::text, "\xC3\xA9t\xC3\xA9"},
    {"a little-endian mark", "\xFF\xFE"s + units(u"ab", true), false, Outcome::text, "ab"},
    {"trailing NULs dropped, a NUL inside kept", units(u"a\0b\0\0"s, true), true, Outcome::text,
     "a\0b"s},
    {"trailing spaces kept", units(u"a ", true), true, Outcome::text, "a "},
    {"an odd last byte", units(u"ab", true) + "c", true, Outcome::text, "ab"},
    {"a pair", units(u"\U0001F4F7", true), true, Outcome::text, "\xF0\x9F\x93\xB7"},
    {"a high surrogate alone", units(std::u16string{u'X', 0xD800, u'Y'}, true), true,
     Outcome::noText},
    {"a low surrogate alone", units(std::u16string{0xDFFF}, false), false, Outcome::noText},
    {"a high surrogate before a trailing NUL", units(std::u16string{u'X', 0xDBFF, 0}, true), true,
     Outcome::noText},
    {"a byte order mark alone", "\xFE\xFF"s, true, Outcome::text, ""},
    {"nothing", "", true, Outcome::text, ""},
};

class Utf16Table : public testing::TestWithParam<DecodingCase> {};

TEST_P(Utf16Table, DecodesOrAnswersNothing) {
    const DecodingCase& c = GetParam();
    const std::optional<std::string> text = decodeUTF16(c.bytes, c.littleEndian);
    ASSERT_EQ(text.has_value(), c.outcome == Outcome::text);
    if (text) {
        EXPECT_EQ(*text, c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(TextDecoding, Utf16Table, testing::ValuesIn(kUtf16Cases),
                         [](const auto& info) { return std::to_string(info.index); });

// Units as a library hands them over (Little CMS: UTF-16 units in wchar_t), up to the first
// NUL; a library that joins the pairs itself gives code points, which pass.
TEST(TextDecoding, DecodesUnitsUpToTheFirstNul) {
    EXPECT_EQ(decodeUTF16Units(U"sRGB \xD83D\xDCF7"), "sRGB \xF0\x9F\x93\xB7");
    EXPECT_EQ(decodeUTF16Units(U"sRGB \U0001F4F7"), "sRGB \xF0\x9F\x93\xB7");
    EXPECT_EQ(decodeUTF16Units(U"ab\0\xD800"s), "ab");
    EXPECT_EQ(decodeUTF16Units(U""), "");
    EXPECT_FALSE(decodeUTF16Units(U"a\xDC00"));
    EXPECT_FALSE(decodeUTF16Units(std::u32string{U'a', 0xD800}));
    EXPECT_FALSE(decodeUTF16Units(std::u32string{0x110000}));
}

} // namespace
