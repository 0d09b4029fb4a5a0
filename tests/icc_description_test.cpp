// SPDX-License-Identifier: GPL-2.0-or-later
// An ICC profile's description: the record of a 'mluc' tag read from the profile's bytes
// (formats/icc_tags.hpp), chosen as Little CMS chooses it, on profiles written field by field
// and hostile; and the text made of it (platform/icc_profile.hpp), whole beyond the basic
// plane, left out, not repaired, where a surrogate stands alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_writer.hpp"
#include "jxl_fixtures.hpp"
#include "formats/icc_tags.hpp"
#include "platform/icc_profile.hpp"

namespace {

// A grey profile described by the UTF-16 code units, stored big-endian in its 'mluc' tag as
// a profile editor writes them: Little CMS writes a placeholder of as many units, which is
// then overwritten, since it would itself cut each character to 16 bits.
FixtureBytes makeGreyProfileDescribedAs(std::u16string_view units) {
    const std::string placeholder(units.size(), '#');
    FixtureBytes bytes = makeGreyIccProfile(placeholder.c_str());
    FixtureBytes stored;
    for (std::size_t i = 0; i < units.size(); ++i)
        appendU16(stored, u'#', ByteOrder::bigEndian);
    const auto at = std::search(bytes.begin(), bytes.end(), stored.begin(), stored.end());
    EXPECT_NE(at, bytes.end());
    stored.clear();
    for (const char16_t unit : units)
        appendU16(stored, unit, ByteOrder::bigEndian);
    if (at != bytes.end()) std::copy(stored.begin(), stored.end(), at);
    return bytes;
}

TEST(IccDescription, KeepsSoundTextAndLeavesOutALoneSurrogate) {
    const struct {
        const char* name;
        std::u16string units;
        std::optional<std::string> expected;
    } cases[] = {
        {"ASCII", u"Grey 2.2", "Grey 2.2"},
        {"beyond Latin-1", u"Gr\u00fc\u20ac", "Gr\xC3\xBC\xE2\x82\xAC"},
        {"a surrogate pair", u"Grey \U0001F600", "Grey \xF0\x9F\x98\x80"},
        {"text after surrogate pairs", u"\U0001F600\U0001F4F7 Grey", "\xF0\x9F\x98\x80\xF0\x9F\x93\xB7 Grey"},
        {"a lone high surrogate", std::u16string{u'X', 0xD800, u'Y'}, std::nullopt},
        {"a lone low surrogate at the end", std::u16string{u'X', 0xDFFF}, std::nullopt},
        {"a pair in the wrong order", std::u16string{0xDE00, 0xD83D}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FixtureBytes profile = makeGreyProfileDescribedAs(c.units);
        const std::optional<IccProfileSummary> summary = readIccProfile(profile);
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(summary->description, c.expected);
        EXPECT_STREQ(summary->colorModel, "Gray");
    }
}


struct MlucRecord {
    const char* language; // two letters, then two of the country
    std::u16string text;
};

struct MlucLayout {
    std::vector<MlucRecord> records;
    std::uint32_t recordSize = 12;
    const char* tagType = "mluc";
    std::uint32_t tagCount = 2; // the profile's tag table: a 'wtpt' entry, then 'desc'
};

// A profile of its header and tag table, with a 'desc' tag of the layout; each record's
// units after the records, big-endian.
FixtureBytes makeProfileWithMluc(const MlucLayout& layout) {
    FixtureBytes tag = textBytes(layout.tagType);
    appendFill(tag, 4);
    appendBig32(tag, layout.records.size());
    appendBig32(tag, layout.recordSize);
    std::uint64_t textAt = 16 + 12 * layout.records.size();
    FixtureBytes texts;
    for (const MlucRecord& record : layout.records) {
        appendText(tag, record.language);
        appendBig32(tag, 2 * record.text.size());
        appendBig32(tag, textAt + texts.size());
        for (const char16_t unit : record.text)
            appendBig16(texts, unit);
    }
    appendBytes(tag, texts);
    FixtureBytes profile(128, 0);
    appendBig32(profile, layout.tagCount);
    const std::uint64_t tagAt = 128 + 4 + 12 * 2;
    appendText(profile, "wtpt");
    appendBig32(profile, 0);
    appendBig32(profile, 0);
    appendText(profile, "desc");
    appendBig32(profile, tagAt);
    appendBig32(profile, tag.size());
    appendBytes(profile, tag);
    return profile;
}

std::optional<std::u16string> readMlucUnits(const FixtureBytes& profile) {
    const ExactCopy exact(profile);
    const std::optional<ByteSpan> units = findMlucDescription(exact.span());
    if (!units) return std::nullopt;
    std::u16string text;
    for (std::size_t i = 0; i + 1 < units->size(); i += 2)
        text += static_cast<char16_t>(((*units)[i] << 8) | (*units)[i + 1]);
    return text;
}

TEST(IccDescription, ChoosesTheRecordAsLittleCmsDoes) {
    const struct {
        const char* name;
        MlucLayout layout;
        std::optional<std::u16string> expected;
    } cases[] = {
        {"one record", {{{"enUS", u"One"}}}, u"One"},
        {"English in the United States among others",
         {{{"deDE", u"Eins"}, {"enGB", u"One (GB)"}, {"enUS", u"One"}, {"enCA", u"One (CA)"}}}, u"One"},
        {"the first English record", {{{"deDE", u"Eins"}, {"enGB", u"One (GB)"}, {"enAU", u"One (AU)"}}},
         u"One (GB)"},
        {"else the first record", {{{"frFR", u"Un"}, {"deDE", u"Eins"}}}, u"Un"},
        {"an empty text", {{{"enUS", u""}}}, u""},
        {"no record", {{}}, std::nullopt},
        {"records of another size", {{{"enUS", u"One"}}, 16}, std::nullopt},
        {"a description of another type", {{{"enUS", u"One"}}, 12, "desc"}, std::nullopt},
        {"no 'desc' entry in the table", {{{"enUS", u"One"}}, 12, "mluc", 1}, std::nullopt},
        {"a table longer than the profile", {{{"enUS", u"One"}}, 12, "mluc", 0xFFFFFFFF}, u"One"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readMlucUnits(makeProfileWithMluc(c.layout)), c.expected);
    }
}

// Offsets and lengths that reach past the tag or the profile, and a profile cut at each byte:
// nothing, and never a byte read past the end (the sanitizer build checks the exact-size
// copies).
TEST(IccDescription, FindsNothingPastTheBytes) {
    const FixtureBytes sound = makeProfileWithMluc({{{"deDE", u"Eins"}, {"enUS", u"One"}}});
    const std::size_t tagAt = 128 + 4 + 12 * 2;
    const struct {
        const char* name;
        std::size_t at;
        std::uint32_t value;
    } patches[] = {
        {"the tag's offset past the profile", 128 + 4 + 12 + 4, 0xFFFFFFF0},
        {"the tag's size past the profile", 128 + 4 + 12 + 8, 0xFFFFFFF0},
        {"the record count past the tag", tagAt + 8, 0x7FFFFFFF},
        {"the chosen record's length past the tag", tagAt + 16 + 12 + 4, 0xFFFFFFFE},
        {"the chosen record's offset past the tag", tagAt + 16 + 12 + 8, 0xFFFFFFF0},
    };
    for (const auto& p : patches) {
        SCOPED_TRACE(p.name);
        FixtureBytes hostile = sound;
        patchBig32(hostile, p.at, p.value);
        EXPECT_EQ(readMlucUnits(hostile), std::nullopt);
    }
    for (std::size_t length = 0; length < sound.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(readMlucUnits(FixtureBytes(sound.begin(), sound.begin() + length)), std::nullopt);
    }
    EXPECT_EQ(readMlucUnits(sound), u"One");
}

} // namespace
