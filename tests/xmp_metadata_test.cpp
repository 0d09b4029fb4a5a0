// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "platform/image_source.hpp"
#include "platform/xmp/xmp_metadata.hpp"
#include "platform/xmp/xmp_reader.hpp"
#include "visited_tags.hpp"

namespace {

Exiv2::ExifData cameraExif() {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "EOS \xE9";  // ISO 8859-1, as some cameras write it
    exif["Exif.Image.Artist"] = "Ann";
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.Flash"] = std::uint16_t{9};
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    Exiv2::URationalValue latitude;
    latitude.read("48/1 51/1 2400/100");
    exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
    return exif;
}

Exiv2::IptcData agencyIptc() {
    Exiv2::IptcData iptc;
    for (const char* keyword : {"alpha", "beta"}) {
        Exiv2::StringValue value(keyword);
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &value);
    }
    iptc["Iptc.Application2.City"] = "Paris";
    iptc["Iptc.Application2.Byline"] = "Bob";
    return iptc;
}

// The packet's properties as our reader reads them.
XmpTree packetOf(const std::string& properties) {
    XmpTree xmp;
    if (properties.empty()) return xmp;
    decodeXmpPacket(textBytes(R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                              R"(<rdf:Description rdf:about="" xmlns:exif="http://ns.adobe.com/exif/1.0/")"
                              R"( xmlns:exifEX="http://cipa.jp/exif/1.0/" xmlns:tiff="http://ns.adobe.com/tiff/1.0/")"
                              R"( xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/")"
                              R"( xmlns:xmpidq="http://ns.adobe.com/xmp/Identifier/qual/1.0/")"
                              R"( xmlns:ic="http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/")"
                              R"( xmlns:ie="http://iptc.org/std/Iptc4xmpExt/2008-02-29/">)" +
                              properties + "</rdf:Description></rdf:RDF>"),
                    xmp);
    EXPECT_FALSE(xmp.empty()) << properties;
    return xmp;
}

TEST(ImageMetadataFromSources, APacketStructureKeepsOutTheConvertedOne) {
    const XmpTree packet = packetOf(R"(<exif:Flash rdf:parseType="Resource"><exif:Fired>False</exif:Fired></exif:Flash>)");
    const auto metadata = imageMetadataFromSources(packet, cameraExif(), Exiv2::IptcData());
    ASSERT_NE(metadata, nullptr);
    const auto visited = visitTags(*metadata, true);
    ASSERT_GE(visited.size(), 2u);
    EXPECT_EQ(visited[0], (VisitedTag{"exif:Flash", 0, "{exif:Fired=False}"}));
    EXPECT_EQ(visited[1], (VisitedTag{"exif:Flash.exif:Fired", 1, "False"}));
    for (std::size_t i = 2; i < visited.size(); ++i) EXPECT_FALSE(visited[i].path.starts_with("exif:Flash"));
}

TEST(ImageMetadataFromSources, GivesNothingWithoutATag) {
    EXPECT_EQ(imageMetadataFromSources(XmpTree(), Exiv2::ExifData(), Exiv2::IptcData()), nullptr);
    Exiv2::ExifData unconverted;
    unconverted["Exif.Image.0x1234"] = std::uint16_t{1};  // no XMP property of its own
    EXPECT_EQ(imageMetadataFromSources(XmpTree(), unconverted, Exiv2::IptcData()), nullptr);
    // A packet without a property holds no tag either.
    XmpTree empty;
    decodeXmpPacket(textBytes(R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"/>)"), empty);
    ASSERT_EQ(empty.packets.size(), 1u);
    EXPECT_EQ(imageMetadataFromSources(empty, Exiv2::ExifData(), Exiv2::IptcData()), nullptr);
}

// Exif data from (key, value) pairs, each value read by Exiv2 as its tag's own type: numbers
// and rationals separated by spaces, UNDEFINED bytes as decimals.
Exiv2::ExifData exifOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    Exiv2::ExifData exif;
    for (const auto& [key, value] : entries)
        exif[key] = value;
    return exif;
}

// IPTC datasets, each value read by Exiv2 as its dataset's own type, keywords repeated.
Exiv2::IptcData datasetIptc() {
    Exiv2::IptcData iptc;
    const std::pair<const char*, const char*> datasets[] = {
        {"Iptc.Application2.Keywords", "harbour"},  {"Iptc.Application2.ObjectName", "First title"},
        {"Iptc.Application2.Writer", "Ann"},        {"Iptc.Application2.Keywords", "dusk"},
        {"Iptc.Application2.ObjectName", "Second"}, {"Iptc.Application2.Writer", "Bob"},
        {"Iptc.Application2.City", "Z\xFCrich"},    {"Iptc.Application2.SubLocation", "Old town"},
        {"Iptc.Application2.Byline", "Cleo"},       {"Iptc.Application2.DateCreated", "2008-10-22"},
        {"Iptc.Application2.Keywords", ""},
    };
    for (const auto& [key, text] : datasets) {
        const Exiv2::IptcKey iptcKey(key);
        auto value =
            Exiv2::Value::create(Exiv2::IptcDataSets::dataSetType(iptcKey.tag(), iptcKey.record()));
        value->read(text);
        iptc.add(iptcKey, value.get());
    }
    return iptc;
}

// A packet and Exiv2's Exif and IPTC data merged into one tree.
struct MergeCase {
    const char* name;
    std::string packet; // properties of one rdf:Description

    std::function<Exiv2::ExifData()> exif;
    std::function<Exiv2::IptcData()> iptc;
    std::vector<VisitedTag> expected; // every tag of the tree, in order
};

void PrintTo(const MergeCase& c, std::ostream* out) {
    *out << c.name;
}

Exiv2::ExifData noExif() {
    return {};
}
Exiv2::IptcData noIptc() {
    return {};
}

class MergedTreeTable : public testing::TestWithParam<MergeCase> {};

TEST_P(MergedTreeTable, ListsEveryTagInOrder) {
    const MergeCase& c = GetParam();
    const auto metadata = imageMetadataFromSources(packetOf(c.packet), c.exif(), c.iptc());
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(visitTags(*metadata, true), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    ImageMetadataFromSources, MergedTreeTable,
    testing::Values(
        // tiff:Make is the packet's; dc:creator comes from Exif's Artist, not IPTC's By-line.
        MergeCase{"ListsThePacketThenExifThenIptcEachPropertyOnce",
                  "<tiff:Make>Packet make</tiff:Make><xmp:Rating>2</xmp:Rating>",
                  cameraExif,
                  agencyIptc,
                  {
                      {"tiff:Make", 0, "Packet make"},
                      {"xmp:Rating", 0, "2"},
                      {"tiff:Model", 0, "EOS \xC3\xA9"},
                      {"dc:creator", 0, "[Ann]"},
                      {"dc:creator[0]", 1, "Ann"},
                      {"exif:FNumber", 0, "28/10"},
                      {"exif:Flash", 0,
                       "{exif:Fired=True|exif:Function=False|exif:Mode=1|"
                       "exif:RedEyeMode=False|exif:Return=0}"},
                      {"exif:Flash.exif:Fired", 1, "True"},
                      {"exif:Flash.exif:Return", 1, "0"},
                      {"exif:Flash.exif:Mode", 1, "1"},
                      {"exif:Flash.exif:Function", 1, "False"},
                      {"exif:Flash.exif:RedEyeMode", 1, "False"},
                      {"exif:GPSLatitude", 0, "48,51.4000000N"},
                      {"dc:subject", 0, "[alpha|beta]"},
                      {"dc:subject[0]", 1, "alpha"},
                      {"dc:subject[1]", 1, "beta"},
                      {"photoshop:City", 0, "Paris"},
                  }},
        // Qualifiers (here of an rdf:value) are no tags.
        MergeCase{"ListsStructuresAndQualifiedValues",
                  R"(<exif:Flash rdf:parseType="Resource"><exif:Fired>True</exif:Fired><exif:Mode>1</exif:Mode>)"
                  R"(</exif:Flash><tiff:Make>Canon</tiff:Make><dc:source rdf:parseType="Resource">)"
                  R"(<rdf:value>scan</rdf:value><xmpidq:Scheme>local</xmpidq:Scheme></dc:source>)",
                  noExif,
                  noIptc,
                  {
                      {"exif:Flash", 0, "{exif:Fired=True|exif:Mode=1}"},
                      {"exif:Flash.exif:Fired", 1, "True"},
                      {"exif:Flash.exif:Mode", 1, "1"},
                      {"tiff:Make", 0, "Canon"},
                      {"dc:source", 0, "scan"},
                  }},
        // Top-level tags show the common prefixes of the IPTC namespaces, fields the packet's.
        MergeCase{"UsesTheCommonPrefixesOfTheIPTCNamespaces",
                  R"(<ic:CountryCode>FR</ic:CountryCode><ie:LocationCreated><rdf:Bag><rdf:li rdf:parseType="Resource">)"
                  R"(<ie:City>Paris</ie:City></rdf:li></rdf:Bag></ie:LocationCreated>)",
                  noExif,
                  noIptc,
                  {
                      {"Iptc4xmpCore:CountryCode", 0, "FR"},
                      {"Iptc4xmpExt:LocationCreated", 0, "[{}]"},
                      {"Iptc4xmpExt:LocationCreated[0]", 1, "{ie:City=Paris}"},
                      {"Iptc4xmpExt:LocationCreated[0].ie:City", 2, "Paris"},
                  }},
        MergeCase{"APacketPropertyKeepsOutTheConvertedOneWhole",
                  // One item, as some writers pack it.
                  "<exifEX:LensModel>Packet lens</exifEX:LensModel>"
                  "<exif:SubjectArea><rdf:Seq><rdf:li>10 20</rdf:li></rdf:Seq></exif:SubjectArea>",
                  [] {
                      return exifOf({{"Exif.Photo.LensModel", "Exif lens"},
                                     {"Exif.Photo.SubjectArea", "1 2 3 4"},
                                     {"Exif.Photo.LensMake", "Exif make"}});
                  },
                  noIptc,
                  {
                      {"exifEX:LensModel", 0, "Packet lens"},
                      {"exif:SubjectArea", 0, "[10 20]"},
                      {"exif:SubjectArea[0]", 1, "10 20"},
                      {"exifEX:LensMake", 0, "Exif make"},
                  }},
        // A repeated dataset fills an array, the first title and the last writer count, the
        // record is ISO 8859-1, and the creation date has no property of its own.
        MergeCase{"ConvertsIptcDatasetsByTheirTable",
                  "",
                  noExif,
                  datasetIptc,
                  {
                      {"dc:title", 0, "[First title]"},
                      {"dc:title[x-default]", 1, "First title"},
                      {"dc:subject", 0, "[harbour|dusk]"},
                      {"dc:subject[0]", 1, "harbour"},
                      {"dc:subject[1]", 1, "dusk"},
                      {"Iptc4xmpCore:Location", 0, "Old town"},
                      {"dc:creator", 0, "[Cleo]"},
                      {"dc:creator[0]", 1, "Cleo"},
                      {"photoshop:City", 0, "Z\xC3\xBCrich"},
                      {"photoshop:CaptionWriter", 0, "Bob"},
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConversionCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> exif;
    std::vector<VisitedTag> expected; // every tag of the tree, in order
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.name;
}

class ExifConversionTable : public testing::TestWithParam<ConversionCase> {};

TEST_P(ExifConversionTable, ListsEachTagInItsXmpShape) {
    const auto metadata = imageMetadataFromSources(XmpTree(), exifOf(GetParam().exif), Exiv2::IptcData());
    const auto visited = metadata ? visitTags(*metadata, true) : std::vector<VisitedTag>{};
    EXPECT_EQ(visited, GetParam().expected);
}

// CFAPattern 2 x 2 (1 0 / 2 1) with its counts in either byte order; OECF 1 x 2, named "Y",
// with the SRATIONAL values -1/2 and 3/4, big-endian; DeviceSettingDescription 1 x 1 "On".
const char* const kCfaPatternBig = "0 2 0 2 1 0 2 1";
const char* const kCfaPatternLittle = "2 0 2 0 1 0 2 1";
const char* const kOecfBig = "0 1 0 2 89 0 255 255 255 255 0 0 0 2 0 0 0 3 0 0 0 4";
const std::vector<VisitedTag> kCfaPatternTags = {
    {"exif:CFAPattern", 0, "{exif:Columns=2|exif:Rows=2|exif:Values=[]}"},
    {"exif:CFAPattern.exif:Columns", 1, "2"},
    {"exif:CFAPattern.exif:Rows", 1, "2"},
    {"exif:CFAPattern.exif:Values", 1, "[1|0|2|1]"},
    {"exif:CFAPattern.exif:Values[0]", 2, "1"},
    {"exif:CFAPattern.exif:Values[1]", 2, "0"},
    {"exif:CFAPattern.exif:Values[2]", 2, "2"},
    {"exif:CFAPattern.exif:Values[3]", 2, "1"},
};

INSTANTIATE_TEST_SUITE_P(
    ImageMetadataFromSources, ExifConversionTable,
    testing::Values(
        ConversionCase{"ArraysAreSplitIntoItems",
                       {{"Exif.Photo.SubjectArea", "2002 1505 2213 1324"},
                        {"Exif.Image.BitsPerSample", "8 8 8"},
                        {"Exif.Image.WhitePoint", "313/1000 329/1000"}},
                       {{"tiff:BitsPerSample", 0, "[8|8|8]"},
                        {"tiff:BitsPerSample[0]", 1, "8"},
                        {"tiff:BitsPerSample[1]", 1, "8"},
                        {"tiff:BitsPerSample[2]", 1, "8"},
                        {"tiff:WhitePoint", 0, "[313/1000|329/1000]"},
                        {"tiff:WhitePoint[0]", 1, "313/1000"},
                        {"tiff:WhitePoint[1]", 1, "329/1000"},
                        {"exif:SubjectArea", 0, "[2002|1505|2213|1324]"},
                        {"exif:SubjectArea[0]", 1, "2002"},
                        {"exif:SubjectArea[1]", 1, "1505"},
                        {"exif:SubjectArea[2]", 1, "2213"},
                        {"exif:SubjectArea[3]", 1, "1324"}}},
        ConversionCase{
            "CFAPatternBigEndian", {{"Exif.Photo.CFAPattern", kCfaPatternBig}}, kCfaPatternTags},
        ConversionCase{"CFAPatternLittleEndian",
                       {{"Exif.Photo.CFAPattern", kCfaPatternLittle}},
                       kCfaPatternTags},
        ConversionCase{
            "CFAPatternThatDoesNotFitItsBytes", {{"Exif.Photo.CFAPattern", "0 2 0 2 1 0 2"}}, {}},
        ConversionCase{
            "OECF",
            {{"Exif.Photo.OECF", kOecfBig}},
            {{"exif:OECF", 0, "{exif:Columns=1|exif:Names=[]|exif:Rows=2|exif:Values=[]}"},
             {"exif:OECF.exif:Columns", 1, "1"},
             {"exif:OECF.exif:Rows", 1, "2"},
             {"exif:OECF.exif:Names", 1, "[Y]"},
             {"exif:OECF.exif:Names[0]", 2, "Y"},
             {"exif:OECF.exif:Values", 1, "[-1/2|3/4]"},
             {"exif:OECF.exif:Values[0]", 2, "-1/2"},
             {"exif:OECF.exif:Values[1]", 2, "3/4"}}},
        ConversionCase{
            "SpatialFrequencyResponseValuesAreUnsigned",
            {{"Exif.Photo.SpatialFrequencyResponse", "0 1 0 1 0 255 255 255 255 0 0 0 1"}},
            {{"exif:SpatialFrequencyResponse", 0,
              "{exif:Columns=1|exif:Names=[]|exif:Rows=1|exif:Values=[]}"},
             {"exif:SpatialFrequencyResponse.exif:Columns", 1, "1"},
             {"exif:SpatialFrequencyResponse.exif:Rows", 1, "1"},
             {"exif:SpatialFrequencyResponse.exif:Names", 1, "[]"},
             {"exif:SpatialFrequencyResponse.exif:Names[0]", 2, ""},
             {"exif:SpatialFrequencyResponse.exif:Values", 1, "[4294967295/1]"},
             {"exif:SpatialFrequencyResponse.exif:Values[0]", 2, "4294967295/1"}}},
        ConversionCase{
            "DeviceSettingDescription",
            {{"Exif.Photo.DeviceSettingDescription", "0 1 0 1 0 79 0 110 0 0"}},
            {{"exif:DeviceSettingDescription", 0, "{exif:Columns=1|exif:Rows=1|exif:Values=[]}"},
             {"exif:DeviceSettingDescription.exif:Columns", 1, "1"},
             {"exif:DeviceSettingDescription.exif:Rows", 1, "1"},
             {"exif:DeviceSettingDescription.exif:Values", 1, "[On]"},
             {"exif:DeviceSettingDescription.exif:Values[0]", 2, "On"}}},
        ConversionCase{"Exif23TagsAsExifEX",
                       {{"Exif.Photo.LensModel", "XF35mmF1.4 R"},
                        {"Exif.Photo.LensMake", "FUJIFILM"},
                        {"Exif.Photo.BodySerialNumber", "71A0123"},
                        {"Exif.Photo.LensSpecification", "35/1 35/1 7/5 7/5"},
                        {"Exif.Photo.CompositeImage", "2"},
                        {"Exif.Photo.StandardOutputSensitivity", "200"},
                        {"Exif.Photo.ISOSpeedRatings", "200"},
                        {"Exif.Photo.OffsetTimeOriginal", "+09:00"},
                        {"Exif.Iop.InteroperabilityIndex", "R98"}},
                       {{"exif:ISOSpeedRatings", 0, "[200]"},
                        {"exif:ISOSpeedRatings[0]", 1, "200"},
                        {"exifEX:PhotographicSensitivity", 0, "200"},
                        {"exifEX:StandardOutputSensitivity", 0, "200"},
                        {"exifEX:OffsetTimeOriginal", 0, "+09:00"},
                        {"exifEX:BodySerialNumber", 0, "71A0123"},
                        {"exifEX:LensSpecification", 0, "[35/1|35/1|7/5|7/5]"},
                        {"exifEX:LensSpecification[0]", 1, "35/1"},
                        {"exifEX:LensSpecification[1]", 1, "35/1"},
                        {"exifEX:LensSpecification[2]", 1, "7/5"},
                        {"exifEX:LensSpecification[3]", 1, "7/5"},
                        {"exifEX:LensMake", 0, "FUJIFILM"},
                        {"exifEX:LensModel", 0, "XF35mmF1.4 R"},
                        {"exifEX:CompositeImage", 0, "2"},
                        {"exifEX:InteroperabilityIndex", 0, "R98"}}},
        // A rational with a zero denominator has no value, and a value that holds one has
        // none as a whole; the tags around them stay.
        ConversionCase{"ZeroDenominatorsLeaveTheirTagsOut",
                       {{"Exif.Photo.FNumber", "0/0"},
                        {"Exif.Photo.ExposureTime", "1/0"},
                        {"Exif.Photo.ExposureBiasValue", "-1/0"},
                        {"Exif.Photo.LensSpecification", "18/1 55/1 0/0 0/0"},
                        {"Exif.Image.ReferenceBlackWhite", "0/1 255/1 128/0 255/1 128/1 255/1"},
                        {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                        {"Exif.GPSInfo.GPSLatitude", "43/1 0/0 0/1"},
                        {"Exif.GPSInfo.GPSTimeStamp", "14/1 27/1 7/0"},
                        {"Exif.GPSInfo.GPSDateStamp", "2008:10:23"},
                        {"Exif.Photo.FocalLength", "0/10"}},
                       {{"exif:FocalLength", 0, "0/10"}}},
        ConversionCase{"DatesFoldInTheirSubSecondDigits",
                       {{"Exif.Image.DateTime", "2008:10:22 16:28:39"},
                        {"Exif.Photo.SubSecTime", "05"},
                        {"Exif.Photo.DateTimeOriginal", "2008:10:22 16:28:39"},
                        {"Exif.Photo.SubSecTimeOriginal", "abc"},
                        {"Exif.Photo.DateTimeDigitized", "2008:10:22 16:28:39"},
                        {"Exif.Photo.SubSecTimeDigitized", "1234567890123"}},
                       {{"xmp:ModifyDate", 0, "2008-10-22T16:28:39.05"},
                        {"photoshop:DateCreated", 0, "2008-10-22T16:28:39"},
                        {"xmp:CreateDate", 0, "2008-10-22T16:28:39.123456789"}}},
        ConversionCase{"DatesThatAreNoDates",
                       {{"Exif.Image.DateTime", "yesterday"},
                        {"Exif.Photo.DateTimeOriginal", "2008:10:22"},
                        {"Exif.Photo.DateTimeDigitized", "99999999999:10:22 16:28:39"}},
                       {}},
        ConversionCase{"GPSForms",
                       {{"Exif.GPSInfo.GPSVersionID", "2 3 0 0"},
                        {"Exif.GPSInfo.GPSLatitudeRef", "N"},
                        {"Exif.GPSInfo.GPSLatitude", "43/1 28/1 2814/1000"},
                        {"Exif.GPSInfo.GPSLongitudeRef", "W"},
                        {"Exif.GPSInfo.GPSLongitude", "11/1 53/1 30/1"},
                        {"Exif.GPSInfo.GPSDestLatitude", "1/1 2/1 3/1"}, // without its Ref
                        {"Exif.GPSInfo.GPSTimeStamp", "14/1 27/1 724/100"},
                        {"Exif.GPSInfo.GPSDateStamp", "2008:10:23"}},
                       {{"exif:GPSVersionID", 0, "2.3.0.0"},
                        {"exif:GPSLatitude", 0, "43,28.0469000N"},
                        {"exif:GPSLongitude", 0, "11,53.5000000W"},
                        {"exif:GPSTimeStamp", 0, "2008-10-23T14:27:07.240000000"}}},
        ConversionCase{"VersionsAndCommentsAsText",
                       {{"Exif.Photo.ExifVersion", "48 50 51 48"},
                        {"Exif.Photo.FlashpixVersion", "48 49 48 48"},
                        {"Exif.Photo.UserComment", "charset=Ascii A comment"}},
                       {{"exif:ExifVersion", 0, "0230"},
                        {"exif:FlashpixVersion", 0, "0100"},
                        {"exif:UserComment", 0, "[A comment]"},
                        {"exif:UserComment[x-default]", 1, "A comment"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageMetadataFromSources, SampleXMPjpg) {
    const auto path = std::filesystem::path(IMGMETA_SAMPLES_DIR) / "format" / "XMP.jpg";
    if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "no sample folder";
    const CGImageSourceRef source = CGImageSourceCreateWithURL(path.string(), MetadataValue());
    ASSERT_NE(source, nullptr);
    const auto metadata = CGImageSourceCopyMetadataAtIndex(*source, 0, MetadataValue());
    ASSERT_NE(metadata, nullptr);
    const auto visited = visitTags(*metadata, true);
    ASSERT_FALSE(visited.empty());
    EXPECT_EQ(visited.front(), (VisitedTag{"dc:creator", 0, "[Phil Harvey]"}));
    const struct {
        const char* path;
        std::size_t depth;
        const char* shown;
    } expected[] = {
        // The packet's (stored as UTF-16), not Exif's ImageDescription "A witty caption".
        {"dc:description[x-default]", 1, "UTF-16 (big-endian) encoded XMP"},
        {"xmpBJ:JobRef[0].stJob:name", 2, "My Job"},
        {"photoshop:City", 0, "Kingston"},
        {"tiff:Make", 0, "FUJIFILM"},  // from Exif, which the packet lacks
        {"tiff:Model", 0, "FinePix2400Zoom"},
    };
    for (const auto& e : expected) {
        const VisitedTag* tag = findVisited(visited, e.path);
        ASSERT_NE(tag, nullptr) << e.path;
        EXPECT_EQ(*tag, (VisitedTag{e.path, e.depth, e.shown}));
    }
}

}  // namespace
