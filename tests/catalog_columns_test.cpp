// SPDX-License-Identifier: GPL-2.0-or-later
// The catalogue's reading of records: escapes undone, the status of a reading, and the
// everyday columns with their fallbacks.

#include <gtest/gtest.h>

#include "batch/catalog_records.hpp"
#include "batch/record_fields.hpp"
#include "batch/photo_columns.hpp"
#include "record/record.hpp"

namespace {

TEST(CatalogRecords, UnescapingUndoesWhatEscapingDid) {
    for (const std::string text : {"plain", "100%", "%09 as text", "tab\there", "lines\r\n", "%2509",
                                   "%%0A%", "ends with %", "%0", "%zz"}) {
        EXPECT_EQ(decodeField(escape(text)), text) << text;
    }
    // A NUL and a backslash-zero are written alike; the catalogue keeps what was written.
    EXPECT_EQ(decodeField(escape(std::string("a\0b", 3))), "a\\0b");
}

TEST(CatalogRecords, LinesSplitIntoThreeFieldsAndBrokenLinesAreLeftOut) {
    std::vector<CatalogRecord> records;
    std::deque<std::string> unescaped;
    appendRecords("Original\tTIFF / Model\tA%09B\nno tabs\nStatus\tOriginal\tx\ty\n", records, unescaped);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].keyPath, "TIFF / Model");
    EXPECT_EQ(records[0].value, "A\tB");
    EXPECT_EQ(records[1].value, "x\ty"); // a value's own TAB would be escaped; taken whole
    EXPECT_EQ(unescaped.size(), 1u);     // only the field that held an escape was copied
}

TEST(CatalogRecords, StatusComesFromTheStatusSentencesAndTheWorker) {
    const std::vector<CatalogRecord> unreadable = {{"Status", "Original", "The original is offline or unreadable."}};
    const std::vector<CatalogRecord> noMetadata = {
        {"Status", "Original", "macOS Image I/O could not read metadata for this file."}};
    const std::vector<CatalogRecord> read = {{"Original", "File / Type", "public.jpeg"},
                                             {"Status", "XMP sidecar", "macOS Image I/O could not read the XMP sidecar."}};
    EXPECT_EQ(findReadingStatus(unreadable, false), "unreadable");
    EXPECT_EQ(findReadingStatus(noMetadata, false), "no metadata");
    EXPECT_EQ(findReadingStatus(read, false), "read");
    EXPECT_EQ(findReadingStatus(read, true), "stopped");
}

TEST(PhotoColumns, ExifDatesBecomeIso8601) {
    struct Case {
        const char* date;
        const char* subseconds;
        const char* offset;
        const char* expected;
    };
    for (const Case& c : {Case{"2008:05:30 15:56:01", "", "", "2008-05-30T15:56:01"},
                          Case{"2008:05:30 15:56:01", "054", "-05:00", "2008-05-30T15:56:01.054-05:00"},
                          Case{"2008:05:30 15:56:01", " 5 ", "+02:00", "2008-05-30T15:56:01.5+02:00"},
                          Case{"2008:05:30 15:56:01", "5a", "Z", "2008-05-30T15:56:01"},
                          Case{"0000:00:00 00:00:00", "", "", ""},
                          Case{"    :  :     :  :  ", "", "", ""},
                          Case{"2008-05-30 15:56:01", "", "", ""},
                          Case{"2008:05:30", "", "", ""}}) {
        EXPECT_EQ(formatExifDate(c.date, c.subseconds, c.offset), c.expected) << c.date << c.subseconds << c.offset;
    }
}

PhotoValue column(const PhotoColumns& columns, std::string_view name) {
    const auto at = std::find(kPhotoColumnNames.begin(), kPhotoColumnNames.end(), name);
    return columns[static_cast<std::size_t>(at - kPhotoColumnNames.begin())];
}

TEST(PhotoColumns, LensPrefersExifThenXmpThenTheMakerNote) {
    const CatalogRecord exif{"Original", "Exif / LensModel", "Exif lens"};
    const CatalogRecord sidecar{"XMP sidecar", "aux:Lens", "Sidecar lens"};
    const CatalogRecord embedded{"Original", "Metadata tags / exifEX:LensModel", "Embedded lens"};
    const CatalogRecord maker{"Catalog", "Lens", "18.0 - 55.0 mm"};
    const CatalogRecord blank{"Original", "Exif / LensModel", "   "};
    struct Case {
        std::vector<CatalogRecord> records;
        PhotoValue lens;
    };
    for (const Case& c : {Case{{maker, embedded, sidecar, exif}, "Exif lens"},
                          Case{{maker, embedded, sidecar}, "Sidecar lens"},
                          Case{{maker, embedded}, "Embedded lens"},
                          Case{{blank, maker}, "18.0 - 55.0 mm"},
                          Case{{blank}, {}}}) {
        EXPECT_EQ(column(findPhotoColumns(c.records), "lens"), c.lens);
    }
}

TEST(PhotoColumns, IsoFallsBackToTheMakerNote) {
    EXPECT_EQ(column(findPhotoColumns({{"Original", "Exif / ISOSpeedRatings[1]", "0"},
                                       {"Original", "MakerNikon / ISOSetting[2]", "200"}}),
                     "iso"),
              PhotoValue(std::int64_t{200}));
    EXPECT_EQ(column(findPhotoColumns({{"Original", "Exif / ISOSpeedRatings[1]", "64"},
                                       {"Original", "MakerNikon / ISOSetting[2]", "200"}}),
                     "iso"),
              PhotoValue(std::int64_t{64}));
    EXPECT_EQ(column(findPhotoColumns({{"Original", "MakerNikon / ISOSetting[2]", "0"}}), "iso"), PhotoValue());
}

TEST(PhotoColumns, PositionAltitudeAndTheFirstImageOnly) {
    const PhotoColumns columns = findPhotoColumns({
        {"Original", "Image 1 / GPS coordinates", "-33.85, 151.2"},
        {"Original", "Image 1 / GPS / Altitude", "12.5"},
        {"Original", "Image 1 / GPS / AltitudeRef", "1"},
        {"Original", "Image 1 / PixelWidth", "4000"},
        {"Original", "Image 2 / PixelWidth", "160"},
        {"Original", "Image 2 / PixelHeight", "120"},
        {"Original", "Image 1 / Exif / DateTimeOriginal", "2020:01:02 03:04:05"},
        {"XMP sidecar", "xmp:Rating", "4"},
        {"Original", "Image 1 / Metadata tags / xmp:Rating", "1"},
    });
    EXPECT_EQ(column(columns, "latitude"), PhotoValue(-33.85));
    EXPECT_EQ(column(columns, "longitude"), PhotoValue(151.2));
    EXPECT_EQ(column(columns, "altitude"), PhotoValue(-12.5));
    EXPECT_EQ(column(columns, "width"), PhotoValue(std::int64_t{4000}));
    EXPECT_EQ(column(columns, "height"), PhotoValue());
    EXPECT_EQ(column(columns, "taken"), PhotoValue(std::string("2020-01-02T03:04:05")));
    EXPECT_EQ(column(columns, "rating"), PhotoValue(std::int64_t{4}));
    // XMP's own date when Exif has none.
    EXPECT_EQ(column(findPhotoColumns({{"XMP sidecar", "exif:DateTimeOriginal", "2005-06-09T20:09:27+02:00"}}),
                     "taken"),
              PhotoValue(std::string("2005-06-09T20:09:27+02:00")));
}

} // namespace
