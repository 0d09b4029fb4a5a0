// SPDX-License-Identifier: GPL-2.0-or-later
// The tag table: each rule a row states drives what the service reports of the tag (its key,
// whether it is left out, its value's shape, its XMP properties), for every row at once;
// and the rows agree with Exiv2's tag tables, whose names, types and counts they build on.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "image_fixtures.hpp"
#include "platform/exif_tags.hpp"
#include "platform/exiv2/exif_properties.hpp"
#include "platform/xmp/exif_conversion.hpp"

namespace {

using Dictionary = MetadataValue::Dictionary;
using Array = MetadataValue::Array;
using Bytes = MetadataValue::Bytes;

std::string exiv2Key(const std::string& group, std::uint16_t number) {
    return Exiv2::ExifKey(number, group).key();
}

// Exiv2 names a tag it does not know in the group by its number, "0x…".
bool isKnownToExiv2(const std::string& group, std::uint16_t number) {
    return !Exiv2::ExifKey(number, group).tagName().starts_with("0x");
}

// A row with an Exiv2 group its tag stands in.
struct TableRow {
    std::string group;
    const ExifTagRow* row;
};

// Every row in every group it serves, where Exiv2 knows its tag (a table that serves two
// groups can hold tags that only one of them has).
std::vector<TableRow> allRows() {
    std::vector<TableRow> rows;
    for (const auto& entry : listDirectoryGroups()) {
        for (const auto& row : listDirectoryRows(entry.directory)) rows.push_back({entry.exiv2Group, &row});
    }
    for (const auto& entry : listGroupRows()) {
        for (const auto& row : entry.rows) {
            const std::string group(entry.exiv2Group);
            if (isKnownToExiv2(group, row.number)) rows.push_back({group, &row});
        }
    }
    return rows;
}

// A value Exiv2 reads in the tag's own type: three numbers, or a text.
void addSampleValue(Exiv2::ExifData& exif, const std::string& group, std::uint16_t number) {
    const Exiv2::ExifKey key(number, group);
    switch (key.defaultTypeId()) {
    case Exiv2::asciiString: exif[key.key()] = "A text"; break;
    case Exiv2::comment: exif[key.key()] = "charset=Ascii A text"; break;
    case Exiv2::unsignedRational:
    case Exiv2::signedRational: exif[key.key()] = "1/1 2/1 3/1"; break;
    default: exif[key.key()] = "1 2 3"; break;
    }
}

Dictionary propertiesOf(const Exiv2::ExifData& exif) {
    Dictionary properties;
    addExifProperties(exif, properties);
    return properties;
}

// The dictionaries of the properties and every key in them.
std::set<std::string> allKeys(const Dictionary& properties) {
    std::set<std::string> keys;
    for (const auto& [dictionary, value] : properties) {
        if (const Dictionary* inner = asDictionary(value)) {
            for (const auto& [key, ignored] : *inner) keys.insert(dictionary + " / " + key);
        }
    }
    return keys;
}

// Every tag a row names is a tag Exiv2 knows in its group, or in one of the groups its table
// serves (a number Exiv2 does not know is a typo, and such a tag is left out whatever its row
// says); a DNG row's tag is one of Exiv2's DNG tags and a TIFF row's is not; no two rows give
// one key in one dictionary; no two XMP properties share a name.
TEST(TagTable, RowsAgreeWithExiv2sTablesAndWithEachOther) {
    for (const auto& entry : listDirectoryGroups()) {
        for (const auto& row : listDirectoryRows(entry.directory))
            EXPECT_TRUE(isKnownToExiv2(entry.exiv2Group, row.number)) << exiv2Key(entry.exiv2Group, row.number);
    }
    std::map<const ExifTagRow*, bool> known;
    for (const auto& entry : listGroupRows()) {
        for (const auto& row : entry.rows) known[&row] = known[&row] || isKnownToExiv2(std::string(entry.exiv2Group), row.number);
    }
    for (const auto& [row, isKnown] : known) EXPECT_TRUE(isKnown) << row->number;
    for (const ExifDirectory directory : {ExifDirectory::tiff, ExifDirectory::dng}) {
        for (const auto& row : listDirectoryRows(directory)) {
            const std::string section = Exiv2::ExifTags::sectionName(Exiv2::ExifKey(row.number, "Image"));
            EXPECT_EQ(section == "DngTags", directory == ExifDirectory::dng) << row.number;
        }
    }
    std::map<std::string, int> keys;
    std::map<std::string, int> xmpNames;
    for (const auto& entry : listDirectoryGroups()) {
        for (const auto& row : listDirectoryRows(entry.directory)) {
            if (!row.key.empty()) ++keys[std::string(entry.dictionary) + " / " + std::string(row.key)];
            for (const auto& conversion : row.xmp) {
                if (!conversion.name.empty()) ++xmpNames[std::string(conversion.name)];
            }
        }
    }
    for (const auto& [key, count] : keys) EXPECT_EQ(count, 1) << key;
    for (const auto& [name, count] : xmpNames) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(xmpNames.size(), listXmpConversions().size());
}

// A row's key names the tag in its dictionary, in place of Exiv2's name.
TEST(TagTable, ARowsKeyNamesItsTag) {
    for (const TableRow& entry : allRows()) {
        if (entry.row->key.empty() || entry.row->omitted) continue;
        SCOPED_TRACE(exiv2Key(entry.group, entry.row->number));
        Exiv2::ExifData exif;
        addSampleValue(exif, entry.group, entry.row->number);
        const std::set<std::string> keys = allKeys(propertiesOf(exif));
        ASSERT_EQ(keys.size(), 1u);
        const std::string keyPath = *keys.begin();
        EXPECT_EQ(keyPath.substr(keyPath.find(" / ") + 3), entry.row->key);
    }
}

// A tag without a row keeps Exiv2's name, and so does a tag of a maker note's preview IFD,
// laid out as IFD0, whose row keys it only in {TIFF}.
TEST(TagTable, ATagWithoutItsRowsKeyKeepsExiv2sName) {
    Exiv2::ExifData exif;
    exif["Exif.Photo.Temperature"] = Exiv2::Rational(21, 1);
    exif["Exif.NikonPreview.Compression"] = std::uint16_t(6);
    exif["Exif.Nikon3.FlashComp"] = "1 2 3";
    EXPECT_EQ(allKeys(propertiesOf(exif)),
              (std::set<std::string>{"{Exif} / Temperature", "{MakerNikon} / Compression", "{MakerNikon} / FlashComp"}));
}

// A row left out leaves its tag out of every dictionary, whatever group it stands in.
TEST(TagTable, ARowLeftOutLeavesItsTagOut) {
    std::size_t omitted = 0;
    for (const TableRow& entry : allRows()) {
        if (!entry.row->omitted) continue;
        ++omitted;
        SCOPED_TRACE(exiv2Key(entry.group, entry.row->number));
        Exiv2::ExifData exif;
        addSampleValue(exif, entry.group, entry.row->number);
        EXPECT_EQ(allKeys(propertiesOf(exif)), std::set<std::string>{});
    }
    EXPECT_GT(omitted, 0u);
    // A maker note's preview IFD is laid out as IFD0: the TIFF rows leave its tags out too.
    Exiv2::ExifData preview;
    preview["Exif.NikonPreview.JPEGInterchangeFormat"] = std::uint32_t(1000);
    EXPECT_EQ(allKeys(propertiesOf(preview)), std::set<std::string>{});
}

// Each shape rule, with a stored value and what the rule makes of it: every row of that
// shape gives that value.
struct ShapeCase {
    ValueShape shape;
    Exiv2::TypeId stored;
    const char* value;
    MetadataValue expected;
};

const ShapeCase kShapeCases[] = {
    {ValueShape::single, Exiv2::unsignedShort, "4", 4},
    {ValueShape::version, Exiv2::undefined, "48 50 51 50", Array{2, 3, 2}},
    {ValueShape::byteCodes, Exiv2::undefined, "1 2 3", Array{1, 2, 3}},
    {ValueShape::characterCodeText, Exiv2::undefined, "65 83 67 73 73 0 0 0 72 105 32 0", "Hi"},
    {ValueShape::degrees, Exiv2::unsignedRational, "1/1 30/1 0/1", 1.5},
    {ValueShape::timeOfDay, Exiv2::unsignedRational, "14/1 5/1 3675/100", "14:05:36.75"},
    {ValueShape::windowsText, Exiv2::unsignedByte, "72 0 105 0", "Hi"},
    {ValueShape::storedText, Exiv2::undefined, "48 49 51 48 0 0", "0130"},
    {ValueShape::signedShorts, Exiv2::unsignedShort, "65535 1", Array{-1, 1}},
    {ValueShape::bytes, Exiv2::unsignedByte, "1 2 3", Bytes(3)},
};

TEST(TagTable, AShapeRuleShapesEveryRowOfThatShape) {
    std::set<ValueShape> tested;
    for (const ShapeCase& c : kShapeCases) {
        for (const TableRow& entry : allRows()) {
            if (entry.row->shape != c.shape) continue;
            SCOPED_TRACE(exiv2Key(entry.group, entry.row->number));
            tested.insert(c.shape);
            const Exiv2::Value::AutoPtr value = Exiv2::Value::create(c.stored);
            value->read(c.value);
            Exiv2::ExifData exif;
            exif.add(Exiv2::ExifKey(entry.row->number, entry.group), value.get());
            const Dictionary properties = propertiesOf(exif);
            ASSERT_EQ(properties.size(), 1u);
            const Dictionary* dictionary = asDictionary(properties.begin()->second);
            ASSERT_NE(dictionary, nullptr);
            ASSERT_EQ(dictionary->size(), 1u);
            EXPECT_EQ(renderValue(dictionary->begin()->second), renderValue(c.expected));
        }
    }
    // Every shape but the default has rows, and a case here.
    EXPECT_EQ(tested.size(), std::size(kShapeCases));
}

// A value each XMP rule reads, and the one its partner completes it with.
struct XmpSample {
    XmpValue value;
    const char* stored;
    const char* partner;
};

const XmpSample kXmpSamples[] = {
    {XmpValue::text, nullptr, nullptr},
    {XmpValue::items, nullptr, nullptr},
    {XmpValue::version, "48 50 51 50", nullptr},
    {XmpValue::gpsVersion, "2 3 0 0", nullptr},
    {XmpValue::date, "2024:05:01 14:05:36", "25"},
    {XmpValue::gpsCoordinate, "33/1 51/1 2160/100", "S"},
    {XmpValue::gpsTimeStamp, "14/1 5/1 3675/100", "2024:05:01"},
    {XmpValue::characterCodeText, "charset=Ascii A comment", nullptr},
    {XmpValue::flash, "65", nullptr},
    {XmpValue::cfaPattern, "0 2 0 2 1 0 2 1", nullptr},
    {XmpValue::oecf, "0 1 0 2 89 0 255 255 255 255 0 0 0 2 0 0 0 3 0 0 0 4", nullptr},
    {XmpValue::spatialFrequency, "0 1 0 1 0 255 255 255 255 0 0 0 1", nullptr},
    {XmpValue::deviceSettings, "0 1 0 1 0 79 0 110 0 0", nullptr},
};

const XmpSample& sampleFor(XmpValue value) {
    return *std::find_if(std::begin(kXmpSamples), std::end(kXmpSamples),
                         [&](const XmpSample& sample) { return sample.value == value; });
}

// Exif data holding every tag that has an XMP property, and the partners they name: each row
// gives its XMP properties, under their names and in their shapes, listed in the order of
// their places.
TEST(TagTable, EveryXmpPropertyOfARowIsListedUnderItsNameInItsPlace) {
    Exiv2::ExifData exif;
    std::vector<std::pair<std::string, XmpShape>> expected;
    std::uint16_t lastPlace = 0;
    for (const XmpListing& listing : listXmpConversions()) {
        const XmpConversion& conversion = *listing.conversion;
        EXPECT_GT(conversion.listed, lastPlace) << conversion.name;
        lastPlace = conversion.listed;
        expected.emplace_back(conversion.name, conversion.shape);
        const std::string group = findDirectoryGroup(listing.tag.directory);
        const XmpSample& sample = sampleFor(conversion.value);
        if (exif.findKey(Exiv2::ExifKey(listing.tag.number, group)) == exif.end()) {
            if (sample.stored != nullptr) {
                exif[exiv2Key(group, listing.tag.number)] = sample.stored;
            } else {
                addSampleValue(exif, group, listing.tag.number);
            }
        }
        if (conversion.partner) {
            exif[exiv2Key(findDirectoryGroup(conversion.partner->directory), conversion.partner->number)] =
                sample.partner;
        }
    }
    std::vector<std::pair<std::string, XmpShape>> listed;
    for (const XmpProperty& property : xmpPropertiesFromExif(exif)) listed.emplace_back(property.name, property.shape);
    EXPECT_EQ(listed, expected);
}

} // namespace
