// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "image_fixtures.hpp"
#include "tool_runner.hpp"

// The XMP view of the tool's report ("Metadata tags / …") for Exif that has no packet of its
// own: what the conversion makes of it, as the records show it.

namespace {

// A one-pixel JPEG whose APP1 holds the Exif data in the given byte order.
FixtureBytes makeJpegWithExif(const Exiv2::ExifData& exif, Exiv2::ByteOrder order) {
    prepareExiv2();
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, exif);
    return makeJpegWithExifBlock(blob);
}

// The report's XMP records, in order.
std::string xmpRecords(const std::string& report) {
    std::istringstream lines(report);
    std::string records;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\tMetadata tags / ") != std::string::npos) records += line + '\n';
    }
    return records;
}

struct ByteOrderCase {
    const char* name;
    Exiv2::ByteOrder order;
    const char* cfaPattern; // 2 x 2, its counts in the order of the Exif data
};

void PrintTo(const ByteOrderCase& c, std::ostream* out) {
    *out << c.name;
}

class XmpViewTable : public testing::TestWithParam<ByteOrderCase> {};

} // namespace

TEST_P(XmpViewTable, SplitArraysStructuresAndExifEXTags) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Example";
    exif["Exif.Photo.FNumber"] = "0/0";
    exif["Exif.Photo.SubjectArea"] = "2002 1505 2213 1324";
    exif["Exif.Photo.CFAPattern"] = GetParam().cfaPattern;
    exif["Exif.Photo.BodySerialNumber"] = "71A0123";
    exif["Exif.Photo.LensSpecification"] = "24/1 70/1 14/5 14/5";
    exif["Exif.Photo.LensModel"] = "Zoom 24-70";
    exif["Exif.Photo.CompositeImage"] = "2";
    ScratchFolder folder;
    const std::string path = folder / "photo.jpg";
    writeFile(path, makeJpegWithExif(exif, GetParam().order));

    const ToolRun run = runTool({path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string prefix = "Original\tMetadata tags / ";
    EXPECT_EQ(xmpRecords(run.out), prefix + "tiff:Make\tExample\n" +                    //
                                       prefix + "exif:SubjectArea[0]\t2002\n" +         //
                                       prefix + "exif:SubjectArea[1]\t1505\n" +         //
                                       prefix + "exif:SubjectArea[2]\t2213\n" +         //
                                       prefix + "exif:SubjectArea[3]\t1324\n" +         //
                                       prefix + "exif:CFAPattern.exif:Columns\t2\n" +   //
                                       prefix + "exif:CFAPattern.exif:Rows\t2\n" +      //
                                       prefix + "exif:CFAPattern.exif:Values[0]\t0\n" + //
                                       prefix + "exif:CFAPattern.exif:Values[1]\t1\n" + //
                                       prefix + "exif:CFAPattern.exif:Values[2]\t1\n" + //
                                       prefix + "exif:CFAPattern.exif:Values[3]\t2\n" + //
                                       prefix + "exifEX:BodySerialNumber\t71A0123\n" +  //
                                       prefix + "exifEX:LensSpecification[0]\t24/1\n" + //
                                       prefix + "exifEX:LensSpecification[1]\t70/1\n" + //
                                       prefix + "exifEX:LensSpecification[2]\t14/5\n" + //
                                       prefix + "exifEX:LensSpecification[3]\t14/5\n" + //
                                       prefix + "exifEX:LensModel\tZoom 24-70\n" +      //
                                       prefix + "exifEX:CompositeImage\t2\n");
}

INSTANTIATE_TEST_SUITE_P(
    XmpView, XmpViewTable,
    testing::Values(ByteOrderCase{"BigEndian", Exiv2::bigEndian, "0 2 0 2 0 1 1 2"},
                    ByteOrderCase{"LittleEndian", Exiv2::littleEndian, "2 0 2 0 0 1 1 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Real files: an iPhone HEIC with Exif 2.32 tags and a NEF with a CFA pattern.
struct SampleCase {
    const char* file;
    std::vector<std::string> records; // each among the file's XMP records, in this order
};

TEST(XmpView, SampleFiles) {
    const SampleCase samples[] = {
        {"camera/IMG_5195.HEIC",
         {"exif:SubjectArea[0]\t2002", "exif:SubjectArea[3]\t1324",
          "exifEX:OffsetTimeOriginal\t-05:00", "exifEX:LensSpecification[0]\t807365/524263",
          "exifEX:LensMake\tApple",
          "exifEX:LensModel\tiPhone 11 Pro Max back triple camera 4.25mm f/1.8",
          "exifEX:CompositeImage\t2"}},
        {"format/Nikon.nef",
         {"tiff:BitsPerSample[2]\t8", "exif:CFAPattern.exif:Columns\t2",
          "exif:CFAPattern.exif:Rows\t2", "exif:CFAPattern.exif:Values[0]\t2",
          "exif:CFAPattern.exif:Values[3]\t0"}},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.file);
        const auto path = std::filesystem::path(IMGMETA_SAMPLES_DIR) / sample.file;
        if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "no sample folder";
        const ToolRun run = runTool({path.string()});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const std::string records = xmpRecords(run.out);
        std::size_t from = 0;
        for (const auto& record : sample.records) {
            const std::size_t at = records.find("Original\tMetadata tags / " + record + "\n", from);
            EXPECT_NE(at, std::string::npos) << record;
            if (at != std::string::npos) from = at;
        }
    }
}
