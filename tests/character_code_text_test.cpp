// SPDX-License-Identifier: GPL-2.0-or-later
// Exif texts that open with a character code (UserComment, GPSProcessingMethod,
// GPSAreaInformation) are decoded once: the property and the XMP view of each text, end to
// end, give the same text, trimmed by the same rule (the NULs and spaces that pad its end go,
// NULs inside stay).

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "image_fixtures.hpp"

namespace {

using namespace std::string_view_literals;

enum class CodedTag { userComment, processingMethod, areaInformation };

struct CodedTagRecords {
    CodedTag tag;
    std::uint16_t number;
    bool inGps;
    const char* property; // key path of the property record
    const char* xmp;      // key path of the XMP record
};

constexpr CodedTagRecords kCodedTags[] = {
    {CodedTag::userComment, 0x9286, false, "Exif / UserComment", "Metadata tags / exif:UserComment[x-default]"},
    {CodedTag::processingMethod, 0x001b, true, "GPS / ProcessingMethod", "Metadata tags / exif:GPSProcessingMethod"},
    {CodedTag::areaInformation, 0x001c, true, "GPS / AreaInformation", "Metadata tags / exif:GPSAreaInformation"},
};

struct CodedTextCase {
    const char* name;
    CodedTag tag;
    bool littleEndian;             // the Exif data's byte order
    std::string_view stored;       // the value, character code first
    std::optional<std::string> text; // both records' value, escaped; none: neither record
    const char* property = nullptr;  // the property's value where it differs: byte data
};

const CodedTextCase kCases[] = {
    {"ASCII", CodedTag::userComment, true, "ASCII\0\0\0Hi"sv, "Hi"},
    {"ASCII padded with spaces", CodedTag::userComment, true, "ASCII\0\0\0Hi   "sv, "Hi"},
    {"ASCII padded with NULs", CodedTag::userComment, false, "ASCII\0\0\0Hi\0\0\0"sv, "Hi"},
    {"ASCII with a NUL inside", CodedTag::userComment, true, "ASCII\0\0\0Hi\0there\0\0"sv, "Hi\\0there"},
    {"ASCII of spaces only", CodedTag::userComment, true, "ASCII\0\0\0          "sv, ""},
    {"ASCII empty", CodedTag::userComment, true, "ASCII\0\0\0"sv, ""},
    {"ASCII in ISO 8859-1", CodedTag::userComment, true, "ASCII\0\0\0Caf\xE9"sv, "Caf\xC3\xA9"},
    {"UNICODE little-endian", CodedTag::userComment, true, "UNICODE\0H\0i\0"sv, "Hi"},
    {"UNICODE big-endian", CodedTag::userComment, false, "UNICODE\0\0H\0i"sv, "Hi"},
    {"UNICODE of an odd length", CodedTag::userComment, true, "UNICODE\0H\0i\0!"sv, "Hi"},
    {"UNICODE with a NUL inside", CodedTag::userComment, false, "UNICODE\0\0H\0\0\0i"sv, "H\\0i"},
    {"UNICODE padded with spaces and NULs", CodedTag::userComment, true, "UNICODE\0H\0i\0 \0\0\0"sv, "Hi"},
    {"UNICODE beyond Latin-1", CodedTag::userComment, false, "UNICODE\0\x00\xFC\x20\xAC"sv, "\xC3\xBC\xE2\x82\xAC"},
    {"UNICODE with an unpaired surrogate", CodedTag::userComment, true, "UNICODE\0X\0\x00\xD8Y\0"sv, std::nullopt},
    {"UNICODE with a low surrogate alone, big-endian", CodedTag::userComment, false, "UNICODE\0\0X\xDC\x00"sv,
     std::nullopt},
    {"UNICODE with a high surrogate before an odd last byte", CodedTag::userComment, true,
     "UNICODE\0X\0\x3D\xD8\xDE"sv, std::nullopt},
    {"UNICODE with a pair in the wrong order", CodedTag::userComment, true, "UNICODE\0\x00\xDE\x3D\xD8"sv,
     std::nullopt},
    {"UNICODE with a surrogate pair", CodedTag::userComment, true, "UNICODE\0\x3D\xD8\x00\xDE!\0"sv,
     "\xF0\x9F\x98\x80!"},
    {"UNICODE with a NUL inside and NULs at the end", CodedTag::userComment, true,
     "UNICODE\0a\0\0\0b\0\0\0\0\0"sv, "a\\0b"},
    {"JIS, kept as it stands", CodedTag::userComment, true, "JIS\0\0\0\0\0abc "sv, "abc"},
    {"undefined", CodedTag::userComment, true, "\0\0\0\0\0\0\0\0abc\0"sv, "abc"},
    {"undefined with a NUL inside", CodedTag::userComment, false, "\0\0\0\0\0\0\0\0a\0bc \0"sv, "a\\0bc"},
    {"an unknown code", CodedTag::userComment, true, "XYZ\0\0\0\0\0abc"sv, std::nullopt, "<11 bytes of binary data>"},
    {"shorter than a code", CodedTag::userComment, true, "ASC"sv, std::nullopt, "<3 bytes of binary data>"},
    {"GPS method in ASCII", CodedTag::processingMethod, true, "ASCII\0\0\0GPS"sv, "GPS"},
    {"GPS method in UNICODE, big-endian", CodedTag::processingMethod, false, "UNICODE\0\0G\0P\0S"sv, "GPS"},
    {"GPS area in UNICODE with an unpaired surrogate", CodedTag::areaInformation, false,
     "UNICODE\0\0Z\xD8\x00"sv, std::nullopt},
    {"GPS area with a NUL inside", CodedTag::areaInformation, true, "ASCII\0\0\0Z\xC3\xBCrich\0old town  "sv,
     "Z\xC3\xBCrich\\0old town"},
};

const CodedTagRecords& recordsOf(CodedTag tag) {
    for (const auto& records : kCodedTags) {
        if (records.tag == tag) return records;
    }
    return kCodedTags[0];
}

// A one-pixel JPEG whose Exif data holds the coded text, and a ColorSpace and a GPS version
// beside it, in the case's byte order.
FixtureBytes jpegWithCodedText(const CodedTextCase& c) {
    const CodedTagRecords& records = recordsOf(c.tag);
    const FixtureField coded{records.number, 7, {}, std::string(c.stored)};
    FixtureDirectory exifIfd{{{0xa001, 3, {1}}}};
    FixtureDirectory gpsIfd{{{0x0000, 1, {2, 3, 0, 0}}}};
    if (records.inGps) {
        gpsIfd.fields.push_back(coded);
    } else {
        exifIfd.fields.insert(exifIfd.fields.begin(), coded);
    }
    const FixtureDirectory ifd0{{{0x8769, 4, {0}, {}, 1}, {0x8825, 4, {0}, {}, 2}}};
    const FixtureBytes exif = makeTiffStructure(c.littleEndian, tiffHeader(c.littleEndian), {ifd0, exifIfd, gpsIfd});
    return makeJpegWithExifBlock(exif);
}

// The value of the record with the key path, or nothing.
std::optional<std::string> findRecord(const std::string& report, const std::string& keyPath) {
    std::istringstream lines(report);
    const std::string head = "Original\t" + keyPath + "\t";
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(head)) return line.substr(head.size());
    }
    return std::nullopt;
}

TEST(CharacterCodeText, ThePropertyAndTheXmpViewGiveOneText) {
    for (const CodedTextCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string path = folder / "coded.jpg";
        writeFile(path, jpegWithCodedText(c));
        const ToolRun run = runTool({path});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const CodedTagRecords& records = recordsOf(c.tag);
        const std::optional<std::string> property =
            c.property != nullptr ? std::optional<std::string>(c.property) : c.text;
        EXPECT_EQ(findRecord(run.out, records.property), property);
        EXPECT_EQ(findRecord(run.out, records.xmp), c.text);
    }
}

} // namespace
