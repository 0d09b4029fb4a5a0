// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "byte_writer.hpp"
#include "platform/xmp/exif_structures.hpp"

namespace {

// FixtureBytes of a table laid out in one byte order.
struct Layout : BasicByteWriter<Layout> {
    explicit Layout(ByteOrder order) : BasicByteWriter(order) {}

    Layout& cString(std::string_view characters) { return text(characters).u8(0); }
    Layout& ucs2(const std::u16string& characters) { // without a NUL
        for (char16_t unit : characters)
            u16(unit);
        return *this;
    }
};

Layout big() {
    return Layout(ByteOrder::bigEndian);
}
Layout little() {
    return Layout(ByteOrder::littleEndian);
}

// The same tables laid out in either byte order.
FixtureBytes cfaPattern(Layout layout) {
    return layout.u16(2).u16(2).raw({0, 1, 1, 2}).bytes();
}

FixtureBytes measuredTable(Layout layout) {
    layout.u16(2).u16(2).cString("R").cString("G");
    for (std::uint32_t part : {1u, 2u, std::uint32_t(-3), 4u, 5u, 6u, 7u, 8u})
        layout.u32(part);
    return layout.bytes();
}

FixtureBytes deviceSettings(Layout layout) {
    return layout.u16(1).u16(2).ucs2(u"On").u16(0).ucs2(u"Off").u16(0).bytes();
}

template <class Item> std::string joined(const std::vector<Item>& items) {
    std::string text;
    for (const auto& item : items) {
        if (&item != &items.front()) text += ',';
        if constexpr (std::is_same_v<Item, std::string>)
            text += item;
        else if constexpr (std::is_same_v<Item, std::optional<std::string>>)
            text += item ? *item : "absent";
        else
            text += std::to_string(item);
    }
    return text;
}

// Each reading as text, "absent" when there is none.
std::string shown(const std::optional<CfaPattern>& pattern) {
    if (!pattern) return "absent";
    return std::to_string(pattern->columns) + "x" + std::to_string(pattern->rows) + " " +
           joined(pattern->colors);
}

std::string shown(const std::optional<MeasuredTable>& table) {
    if (!table) return "absent";
    std::vector<std::string> values;
    for (const auto& value : table->values) {
        values.push_back(std::to_string(static_cast<std::int32_t>(value.numerator)) + "/" +
                         std::to_string(static_cast<std::int32_t>(value.denominator)));
    }
    return std::to_string(table->columns) + "x" + std::to_string(table->rows) + " " +
           joined(table->names) + " " + joined(values);
}

std::string shown(const std::optional<DeviceSettings>& settings) {
    if (!settings) return "absent";
    return std::to_string(settings->columns) + "x" + std::to_string(settings->rows) + " " +
           joined(settings->settings);
}

struct StructureCase {
    const char* name;
    FixtureBytes bytes;
    const char* expected;
};

void PrintTo(const StructureCase& c, std::ostream* out) {
    *out << c.name;
}

class CfaPatternTable : public testing::TestWithParam<StructureCase> {};
class MeasuredTableTable : public testing::TestWithParam<StructureCase> {};
class DeviceSettingsTable : public testing::TestWithParam<StructureCase> {};

} // namespace

TEST_P(CfaPatternTable, ReadsTheCountsInTheOrderTheBytesAgreeWith) {
    EXPECT_EQ(shown(readCFAPattern(GetParam().bytes)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ExifStructures, CfaPatternTable,
    testing::Values(StructureCase{"BigEndian", cfaPattern(big()), "2x2 0,1,1,2"},
                    StructureCase{"LittleEndian", cfaPattern(little()), "2x2 0,1,1,2"},
                    StructureCase{"ColumnsAndRowsDiffer",
                                  little().u16(3).u16(1).raw({1, 0, 2}).bytes(), "3x1 1,0,2"},
                    StructureCase{"BytesAfterThePatternAreIgnored",
                                  big().u16(2).u16(1).raw({2, 1, 9}).bytes(), "2x1 2,1"},
                    StructureCase{"NoCells", big().u16(0).u16(0).bytes(), "0x0 "},
                    StructureCase{"ValuesCutShort", big().u16(2).u16(2).raw({0, 1, 1}).bytes(),
                                  "absent"},
                    StructureCase{"CountsCutShort", big().u16(2).raw({0}).bytes(), "absent"},
                    StructureCase{"Empty", FixtureBytes{}, "absent"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExifStructures, AnExactReadingInEitherOrderWinsOverALooseOne) {
    // 1 x 1 with bytes left over in big-endian order, exactly 256 x 256 in little-endian.
    const auto pattern = readCFAPattern(big().u16(1).u16(1).fill(65536, 0).bytes());
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->columns, 256);
    EXPECT_EQ(pattern->rows, 256);
    EXPECT_EQ(pattern->colors.size(), 65536u);
}

TEST(ExifStructures, CountsThatAgreeInBothOrdersAreBigEndian) {
    // 1 x 256 in big-endian order, 256 x 1 in little-endian: both take every byte.
    const auto pattern = readCFAPattern(big().u16(1).u16(256).fill(256, 0).bytes());
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->columns, 1);
    EXPECT_EQ(pattern->rows, 256);
}

TEST_P(MeasuredTableTable, ReadsNamesThenValuesRowByRow) {
    EXPECT_EQ(shown(readMeasuredTable(GetParam().bytes)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ExifStructures, MeasuredTableTable,
    testing::Values(
        StructureCase{"BigEndian", measuredTable(big()), "2x2 R,G 1/2,-3/4,5/6,7/8"},
        StructureCase{"LittleEndian", measuredTable(little()), "2x2 R,G 1/2,-3/4,5/6,7/8"},
        StructureCase{
            "EmptyNames",
            little().u16(2).u16(1).cString("").cString("").u32(0).u32(1).u32(9).u32(1).bytes(),
            "2x1 , 0/1,9/1"},
        StructureCase{"ZeroDenominatorsAreKeptForTheCaller",
                      big().u16(1).u16(1).cString("Y").u32(0).u32(0).bytes(), "1x1 Y 0/0"},
        StructureCase{"NameWithoutItsNul", big().u16(1).u16(1).raw({'Y'}).bytes(), "absent"},
        StructureCase{"ValuesCutShort",
                      big().u16(1).u16(2).cString("Y").u32(1).u32(2).u32(3).bytes(), "absent"},
        StructureCase{"MoreColumnsThanBytes",
                      big().u16(0xFFFF).u16(0xFFFF).cString("a").u32(1).u32(1).bytes(), "absent"},
        StructureCase{"NoCells", big().u16(0).u16(0).bytes(), "0x0  "},
        StructureCase{"CountsCutShort", big().u16(1).bytes(), "absent"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(DeviceSettingsTable, ReadsNulTerminatedUcs2Settings) {
    EXPECT_EQ(shown(readDeviceSettings(GetParam().bytes)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ExifStructures, DeviceSettingsTable,
    testing::Values(
        StructureCase{"BigEndian", deviceSettings(big()), "1x2 On,Off"},
        StructureCase{"LittleEndian", deviceSettings(little()), "1x2 On,Off"},
        StructureCase{"NonAscii", little().u16(1).u16(1).ucs2(u"\u00E9t\u00E9").u16(0).bytes(),
                      "1x1 \xC3\xA9t\xC3\xA9"},
        StructureCase{"NulPaddingAfterTheLastSetting",
                      big().u16(1).u16(1).ucs2(u"On").fill(8, 0).bytes(), "1x1 On"},
        StructureCase{"LastSettingWithoutItsNul",
                      big().u16(2).u16(1).ucs2(u"A").u16(0).ucs2(u"B").bytes(), "2x1 A,B"},
        StructureCase{"AnOddLastByteIsIgnored",
                      big().u16(1).u16(1).ucs2(u"A").u16(0).raw({0x41}).bytes(), "1x1 A"},
        StructureCase{"AnEmptySettingInside",
                      big().u16(3).u16(1).ucs2(u"A").u16(0).u16(0).ucs2(u"C").u16(0).bytes(),
                      "3x1 A,,C"},
        // A setting without a UTF-8 form keeps its place, so the counts still agree with
        // the byte order the settings are in.
        StructureCase{"ASettingWithALoneSurrogateKeepsItsPlace",
                      little().u16(3).u16(1).ucs2(u"On").u16(0).ucs2(std::u16string{u'X', 0xD800, u'Y'}).u16(0)
                          .ucs2(u"Off").u16(0).bytes(),
                      "3x1 On,absent,Off"},
        StructureCase{"ALastSettingWithALoneSurrogate",
                      big().u16(2).u16(1).ucs2(u"On").u16(0).ucs2(std::u16string{0xDC00}).u16(0).bytes(),
                      "2x1 On,absent"},
        StructureCase{"CountsThatAgreeInNeitherOrderAreBigEndian",
                      big().u16(2).u16(2).ucs2(u"A").u16(0).bytes(), "2x2 A"},
        StructureCase{"OnlyCounts", big().u16(0).u16(0).bytes(), "0x0 "},
        StructureCase{"CountsCutShort", big().u16(1).bytes(), "absent"}),
    [](const auto& info) { return std::string(info.param.name); });
