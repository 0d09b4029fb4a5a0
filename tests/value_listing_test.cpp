// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "flatten/value_listing.hpp"
#include "stdout_capture.hpp"

using Dictionary = MetadataValue::Dictionary;
using Array = MetadataValue::Array;
using Bytes = MetadataValue::Bytes;

namespace {

std::string listed(const std::string& keyPath, const MetadataValue& value) {
    return captureStdout([&] { listValue(keyPath, value); });
}

} // namespace

struct ListValueCase {
    const char* name;
    std::string keyPath;
    MetadataValue value;
    std::string records;
};

inline void PrintTo(const ListValueCase& c, std::ostream* os) { *os << c.name; }

class ListValueTable : public testing::TestWithParam<ListValueCase> {};

TEST_P(ListValueTable, WritesOneRecordPerLeaf) { EXPECT_EQ(listed(GetParam().keyPath, GetParam().value), GetParam().records); }

INSTANTIATE_TEST_SUITE_P(
    Flatten, ListValueTable,
    testing::Values(
        ListValueCase{"NestedDictionaryAndArray", "File",
                      Dictionary{{"{Sub}", Array{"a", Dictionary{{"Name", "n"}}}}},
                      "Original\tFile / Sub[1]\ta\nOriginal\tFile / Sub[2] / Name\tn\n"},
        ListValueCase{"ArrayOfTexts", "K", Array{"x", "y", "z"},
                      "Original\tK[1]\tx\nOriginal\tK[2]\ty\nOriginal\tK[3]\tz\n"},
        ListValueCase{"ArrayInArray", "K", Array{"a", Array{"b"}}, "Original\tK[1]\ta\nOriginal\tK[2][1]\tb\n"},
        ListValueCase{"DictionaryInArray", "K", Array{Dictionary{{"Name", "v"}}}, "Original\tK[1] / Name\tv\n"},
        ListValueCase{"ArrayAtEmptyPath", "", Array{"a", "b"}, "Original\t[1]\ta\nOriginal\t[2]\tb\n"},
        ListValueCase{"DictionaryAtEmptyPath", "", Dictionary{{"{TIFF}", Dictionary{{"Make", "SONY"}}}},
                      "Original\tTIFF / Make\tSONY\n"},
        ListValueCase{"TwelveBytes", "B", Bytes(12, 0), "Original\tB\t<12 bytes of binary data>\n"},
        ListValueCase{"NoBytes", "B", Bytes{}, ""},
        ListValueCase{"EmptyText", "T", "", "Original\tT\t\n"},
        ListValueCase{"Absent", "T", MetadataValue{}, ""},
        ListValueCase{"OnlyEmptyContainers", "D", Dictionary{{"a", Array{}}, {"b", Dictionary{}}, {"c", Bytes{}}},
                      ""},
        ListValueCase{"LeafDescriptions", "",
                      Dictionary{{"Int", std::int64_t{-42}}, {"Real", 0.1}, {"Yes", true}, {"No", false}},
                      "Original\tInt\t-42\nOriginal\tNo\tfalse\nOriginal\tReal\t0.1\nOriginal\tYes\ttrue\n"},
        ListValueCase{"KeyOrderIsBytewiseBeforeTrimming", "",
                      Dictionary{{"b", "6"}, {"B", "2"}, {"{A}", "8"}, {"{AB}", "7"}, {"1", "1"}, {"_x", "4"}},
                      "Original\t1\t1\nOriginal\tB\t2\nOriginal\t_x\t4\nOriginal\tb\t6\n"
                      "Original\tAB\t7\nOriginal\tA\t8\n"},
        ListValueCase{"PlainKeyBeforeItsBracedTwin", "P", Dictionary{{"{X}", "braced"}, {"X", "plain"}},
                      "Original\tP / X\tplain\nOriginal\tP / X\tbraced\n"},
        ListValueCase{"UpperCaseBeforeLowerCase", "", Dictionary{{"alpha", "2"}, {"Zoom", "1"}},
                      "Original\tZoom\t1\nOriginal\talpha\t2\n"},
        ListValueCase{"EscapesInKeysAndValues", "", Dictionary{{"a\tb", "line\nbreak"}},
                      "Original\ta%09b\tline%0Abreak\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Flatten, DeepTreesAreListedWithoutALimitOfTheirOwn) {
    MetadataValue value = "leaf";
    for (int i = 0; i < 200; ++i) value = Array{std::move(value)};
    std::string expected = "Original\tK";
    for (int i = 0; i < 200; ++i) expected += "[1]";
    EXPECT_EQ(listed("K", value), expected + "\tleaf\n");
}
