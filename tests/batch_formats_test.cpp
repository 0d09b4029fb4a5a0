// SPDX-License-Identifier: GPL-2.0-or-later
// The pieces of imgmeta-batch's output formats: records split and decoded, key patterns
// matched with and without the "Image N / " of a file of several images, and the JSON,
// base64 and CSV encodings of a text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/csv_sink.hpp"
#include "batch/jsonl_sink.hpp"
#include "batch/key_selection.hpp"
#include "batch/record_fields.hpp"
#include "record/record.hpp"

using namespace std::string_literals;

TEST(BatchFormats, DecodingAFieldUndoesWhatEscapeDidButTheNul) {
    const struct {
        std::string text;
        std::string decoded;
    } cases[] = {
        {"plain", "plain"},
        {"a\tb\rc\nd%e", "a\tb\rc\nd%e"},
        {"%09 as text", "%09 as text"},     // escaped as %2509: must not become a TAB
        {"%2509", "%2509"},                 // escaped as %252509
        {"100%", "100%"},                   // a "%" at the end
        {"%0", "%0"},                       // too short for an escape
        {"%0a lower case", "%0a lower case"}, // escape writes upper case only
        {"\\0 and NUL "s + '\0', "\\0 and NUL \\0"}, // both read as "\0"
        {"", ""},
    };
    for (const auto& [text, decoded] : cases) {
        EXPECT_EQ(decodeField(escape(text)), decoded) << escape(text);
    }
    // Text that escape never writes passes as it stands.
    EXPECT_EQ(decodeField("%41%0G%%0A"), "%41%0G%\n");
}

TEST(BatchFormats, SplitsARecordAtItsTwoTabs) {
    const struct {
        const char* line;
        const char* section;
        const char* keyPath;
        const char* value;
    } cases[] = {
        {"Original\tTIFF / Model\tX", "Original", "TIFF / Model", "X"},
        {"Original\tGPS / ImgDirectionRef\t", "Original", "GPS / ImgDirectionRef", ""},
        {"\t\t", "", "", ""},
        {"one\ttwo", "one", "two", ""},
        {"alone", "alone", "", ""},
    };
    for (const auto& [line, section, keyPath, value] : cases) {
        const RecordFields fields = splitRecord(line);
        EXPECT_EQ(fields.section, section) << line;
        EXPECT_EQ(fields.keyPath, keyPath) << line;
        EXPECT_EQ(fields.value, value) << line;
    }
    std::vector<std::string> lines;
    forEachRecord("a\tb\tc\n\t\t\nd\te\tf\n", [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, (std::vector<std::string>{"a\tb\tc", "\t\t", "d\te\tf"}));
}

TEST(BatchFormats, RemovesOnlyALeadingImageNumber) {
    const struct {
        const char* keyPath;
        const char* withoutImage;
    } cases[] = {
        {"Image 1 / TIFF / Model", "TIFF / Model"},
        {"Image 12 / GPS coordinates", "GPS coordinates"},
        {"TIFF / Model", "TIFF / Model"},
        {"Image / TIFF", "Image / TIFF"},            // no number
        {"Image 1x / TIFF", "Image 1x / TIFF"},      // not a number
        {"Image 1/TIFF", "Image 1/TIFF"},            // not the joint " / "
        {"Exif / Image 1 / X", "Exif / Image 1 / X"}, // not at the start
        {"Image 2 / ", ""},
    };
    for (const auto& [keyPath, withoutImage] : cases) EXPECT_EQ(removeImagePrefix(keyPath), withoutImage) << keyPath;
}

TEST(BatchFormats, MatchesKeyPatternsAsWildcardsOrAsThePathItself) {
    const struct {
        const char* pattern;
        const char* keyPath;
        bool matches;
    } cases[] = {
        {"TIFF / Model", "TIFF / Model", true},
        {"TIFF / Model", "TIFF / Make", false},
        {"TIFF / Model", "Image 2 / TIFF / Model", true},
        {"TIFF / Model", "MakerCanon / TIFF / Model", false},
        {"Image 2 / TIFF / Model", "Image 2 / TIFF / Model", true},
        {"Image 2 / TIFF / Model", "Image 1 / TIFF / Model", false},
        {"TIFF / *", "TIFF / Model", true},
        {"TIFF / *", "Image 3 / TIFF / Orientation", true},
        {"*Model", "Exif / LensModel", true},
        {"*", "MakerCanon / CRWParam[3]", true},          // "*" spans " / "
        {"GPS / Lat?tude", "GPS / Latitude", true},
        {"Exif / ISOSpeedRatings[1]", "Exif / ISOSpeedRatings[1]", true}, // as itself
        {"Exif / ISOSpeedRatings[12]", "Exif / ISOSpeedRatings2", true},  // a set
        {"Keywords\\[*\\]", "Keywords[2]", true},
        {"Keywords\\[*\\]", "Keywords", false},
        {"Metadata tags / dc:*", "Metadata tags / dc:subject[0]", true},
        {"dc:*", "Metadata tags / dc:subject[0]", false},
        {"", "", true},
    };
    for (const auto& [pattern, keyPath, matches] : cases)
        EXPECT_EQ(matchesKeyPattern(pattern, keyPath), matches) << pattern << " on " << keyPath;
    EXPECT_TRUE(isChosenKey({}, "anything"));
    EXPECT_TRUE(isChosenKey({"A", "B*"}, "Bee"));
    EXPECT_FALSE(isChosenKey({"A", "B*"}, "Cee"));
}

TEST(BatchFormats, SelectingRecordsKeepsTheMatchingOnesAndStatus) {
    std::string handed;
    ReportSink inner;
    inner.addRecords = [&](std::string_view records) { handed += std::string(records) + "|"; };
    const ReportSink sink = selectRecords({"TIFF / Model", "Ke%y*"}, inner);
    sink.addRecords("Original\tTIFF / Make\tA\n"
                    "Original\tImage 1 / TIFF / Model\tB\n"
                    "Original\tKe%25y%0A\tC\n"
                    "Status\tXMP sidecar\tD\n");
    sink.addRecords("Original\tExif / FNumber\t2\n"); // nothing chosen: nothing handed on
    EXPECT_EQ(handed, "Original\tImage 1 / TIFF / Model\tB\n"
                      "Original\tKe%25y%0A\tC\n"
                      "Status\tXMP sidecar\tD\n|");
}

TEST(BatchFormats, EncodesJsonStringsAndBase64) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain é ✓", "\"plain é ✓\""},
        {"\"quoted\" \\0", "\"\\\"quoted\\\" \\\\0\""},
        {"a\tb\nc\rd", "\"a\\tb\\nc\\rd\""},
        {"\x01\x1f\x7f"s + '\0', "\"\\u0001\\u001f\x7f\\u0000\""},
        {"", "\"\""},
    };
    for (const auto& [text, json] : cases) {
        std::string out = "[";
        appendJsonString(out, text);
        EXPECT_EQ(out, "[" + json) << json;
    }
    // RFC 4648's test vectors, and bytes above 0x7F.
    const char* vectors[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                {"foobar", "Zm9vYmFy"}, {"/tmp/\xff.jpg", "L3RtcC//LmpwZw=="}};
    for (const auto& [bytes, base64] : vectors) EXPECT_EQ(encodeBase64(bytes), base64) << base64;
}

TEST(BatchFormats, QuotesCsvFieldsAsRfc4180Says) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain text", "plain text"},
        {"a,b", "\"a,b\""},
        {"say \"x\"", "\"say \"\"x\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {"tab\tstays", "tab\tstays"},
        {"", ""},
    };
    for (const auto& [text, field] : cases) {
        std::string out = "x,";
        appendCsvField(out, text);
        EXPECT_EQ(out, "x,"s + field) << text;
    }
}
