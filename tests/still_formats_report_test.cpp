// SPDX-License-Identifier: GPL-2.0-or-later
// The report of the still-image formats without Exif, end to end through the built tool.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "still_format_fixtures.hpp"
#include "tool_runner.hpp"

namespace {

using namespace std::string_view_literals;

const std::string kUnreadable =
    "Status\tOriginal\tmacOS Image I/O could not read metadata for this file.\n";

// The records of an original: the type, the file size, then the image records given as
// "key path\tvalue".
std::string originalRecords(const std::string& type, std::size_t fileSize,
                            const std::vector<std::string>& records) {
    std::string out = "Original\tFile / Type\t" + type + "\nOriginal\tFile / FileSize\t" +
                      std::to_string(fileSize) + "\n";
    for (const std::string& record : records)
        out += "Original\t" + record + "\n";
    return out;
}

struct ReportCase {
    const char* name;
    const char* fileName;
    FixtureBytes bytes;
    std::string type;
    std::vector<std::string> records;
};

// clang-format off
const ReportCase kReportCases[] = {
    {"IconOfAPngAndABitmap", "two.ico", makeTwoImageIcon(), "com.microsoft.ico",
     {"Image 1 / ColorModel\tRGB", "Image 1 / Depth\t8", "Image 1 / HasAlpha\ttrue", "Image 1 / PixelHeight\t48",
      "Image 1 / PixelWidth\t48",
      "Image 2 / ColorModel\tRGB", "Image 2 / Depth\t4", "Image 2 / HasAlpha\ttrue", "Image 2 / PixelHeight\t16",
      "Image 2 / PixelWidth\t16"}},
    {"CursorOf256Pixels", "big.cur", makeIcon({{0, 0, 0, makeIconBitmap(256, 256, 32)}}, 2), "com.microsoft.cur",
     {"ColorModel\tRGB", "Depth\t8", "HasAlpha\ttrue", "PixelHeight\t256", "PixelWidth\t256"}},
    {"IcnsOfAPackedAndAPngIcon", "two.icns", makeTwoIconIcns(), "com.apple.icns",
     {"Image 1 / ColorModel\tRGB", "Image 1 / Depth\t8", "Image 1 / HasAlpha\ttrue", "Image 1 / PixelHeight\t16",
      "Image 1 / PixelWidth\t16",
      "Image 2 / ColorModel\tRGB", "Image 2 / Depth\t8", "Image 2 / HasAlpha\ttrue", "Image 2 / PixelHeight\t256",
      "Image 2 / PixelWidth\t256"}},
    {"IcnsPackedIconWithoutItsMask", "one.icns", makeIcns({{"il32", FixtureBytes(4, 0)}}), "com.apple.icns",
     {"ColorModel\tRGB", "Depth\t8", "HasAlpha\tfalse", "PixelHeight\t32", "PixelWidth\t32"}},
    {"OpenExrHeader", "header.exr", makeExr(), "com.ilm.openexr-image",
     {"ColorModel\tRGB", "Depth\t16", "HasAlpha\ttrue", "IsFloat\ttrue", "PixelHeight\t32", "PixelWidth\t64",
      "EXR / AspectRatio\t2", "EXR / Compression\t3"}},
    {"OpenExrOfTwoParts", "parts.exr", makeTwoPartExr(), "com.ilm.openexr-image",
     {"Image 1 / ColorModel\tGray", "Image 1 / Depth\t32", "Image 1 / HasAlpha\tfalse", "Image 1 / IsFloat\ttrue",
      "Image 1 / PixelHeight\t4", "Image 1 / PixelWidth\t8", "Image 1 / EXR / AspectRatio\t1",
      "Image 1 / EXR / Compression\t3",
      "Image 2 / ColorModel\tRGB", "Image 2 / Depth\t16", "Image 2 / HasAlpha\tfalse", "Image 2 / IsFloat\ttrue",
      "Image 2 / PixelHeight\t2", "Image 2 / PixelWidth\t2", "Image 2 / EXR / AspectRatio\t1",
      "Image 2 / EXR / Compression\t3"}},
    // A later channel list replaces an earlier one.
    {"OpenExrOfTwoChannelLists", "lists.exr",
     [] {
         FixtureBytes exr = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
         ExrHeaderWriter header;
         writeExrPart(header, 4, 4, {{"A", kExrHalf}, {"B", kExrHalf}, {"G", kExrHalf}, {"R", kExrHalf}})
             .channels({{"Y", kExrFloat}})
             .end();
         appendBytes(exr, header.bytes());
         return exr;
     }(),
     "com.ilm.openexr-image",
     {"ColorModel\tGray", "Depth\t32", "HasAlpha\tfalse", "IsFloat\ttrue", "PixelHeight\t4", "PixelWidth\t4",
      "EXR / AspectRatio\t1", "EXR / Compression\t3"}},
    {"RadiancePicture", "picture.hdr", makeRadiance(), "public.radiance",
     {"ColorModel\tRGB", "Depth\t32", "HasAlpha\tfalse", "IsFloat\ttrue", "PixelHeight\t3", "PixelWidth\t5"}},
    {"Pixmap", "pixels.ppm", makePpm(), "public.pbm",
     {"ColorModel\tRGB", "Depth\t8", "HasAlpha\tfalse", "PixelHeight\t2", "PixelWidth\t3"}},
    {"BitmapOfAnyName", "scan.data", textBytes("P4\n8 2\n\x0F\xF0"), "public.pbm",
     {"ColorModel\tGray", "Depth\t1", "HasAlpha\tfalse", "PixelHeight\t2", "PixelWidth\t8"}},
    {"GraymapOf10Bits", "depth.pgm", textBytes("P5 1 1 1023\n\x03\xFF"), "public.pbm",
     {"ColorModel\tGray", "Depth\t10", "HasAlpha\tfalse", "PixelHeight\t1", "PixelWidth\t1"}},
    {"FloatMap", "light.pfm", textBytes("PF\n1 1\n-1.0\n\0\0\x80?\0\0\x80?\0\0\x80?"sv), "public.pbm",
     {"ColorModel\tRGB", "Depth\t32", "HasAlpha\tfalse", "IsFloat\ttrue", "PixelHeight\t1", "PixelWidth\t1"}},
    {"Pam", "pixels.pam", makePam(), "public.pbm",
     {"ColorModel\tRGB", "Depth\t8", "HasAlpha\ttrue", "PixelHeight\t2", "PixelWidth\t2"}},
    {"Tga", "pixels.TGA", makeTga(), "com.truevision.tga-image",
     {"ColorModel\tRGB", "Depth\t8", "HasAlpha\ttrue", "PixelHeight\t2", "PixelWidth\t4", "TGA / Compression\t1"}},
};
// clang-format on

TEST(StillFormatsReport, ReportsEachImageOfTheFile) {
    ScratchFolder folder;
    for (const ReportCase& c : kReportCases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / c.fileName, c.bytes);
        const ToolRun run = runTool({folder / c.fileName});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, originalRecords(c.type, c.bytes.size(), c.records));
    }
}

// TGA has no signature: only its name together with a header that holds only values a TGA
// can have makes a file one.
TEST(StillFormatsReport, TgaNeedsItsExtensionAndAValidHeader) {
    ScratchFolder folder;
    const FixtureBytes tga = makeTga();
    FixtureBytes mapWithoutEntries = tga;
    mapWithoutEntries[1] = 1; // a colour map of no entries
    const std::pair<const char*, FixtureBytes> cases[] = {
        {"pixels.bin", tga},
        {"pixels", tga},
        {"broken.tga", mapWithoutEntries},
        {"short.tga", FixtureBytes(tga.begin(), tga.begin() + 17)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        writeFile(folder / name, bytes);
        const ToolRun run = runTool({folder / name});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, kUnreadable);
    }
}

// A file that breaks off still reports what its bytes hold: the directory of an icon cut in
// its second image lists both images, the second with the bits its entry states; a Netpbm
// image cut in its samples keeps its header; an OpenEXR file cut after its data window keeps
// its size.
TEST(StillFormatsReport, AFileCutShortReportsWhatItHolds) {
    ScratchFolder folder;
    const FixtureBytes icon = makeTwoImageIcon();
    const FixtureBytes exr = makeExr();
    const FixtureBytes ppm = makePpm();
    struct CutCase {
        const char* name;
        FixtureBytes bytes;
        std::string type;
        std::vector<std::string> records;
    };
    // The version, then the channels, compression and data window attributes.
    const std::size_t exrWindowEnd = 8 + 93 + 29 + 37;
    const CutCase cases[] = {
        {"cut.ico",
         FixtureBytes(icon.begin(), icon.begin() + 38 + 45 + 10),
         "com.microsoft.ico",
         {"Image 1 / ColorModel\tRGB", "Image 1 / Depth\t8", "Image 1 / HasAlpha\ttrue",
          "Image 1 / PixelHeight\t48", "Image 1 / PixelWidth\t48", "Image 2 / ColorModel\tRGB",
          "Image 2 / Depth\t4", "Image 2 / HasAlpha\ttrue", "Image 2 / PixelHeight\t16",
          "Image 2 / PixelWidth\t16"}},
        {"cut.exr",
         FixtureBytes(exr.begin(), exr.begin() + exrWindowEnd),
         "com.ilm.openexr-image",
         {"ColorModel\tRGB", "Depth\t16", "HasAlpha\ttrue", "IsFloat\ttrue", "PixelHeight\t32",
          "PixelWidth\t64", "EXR / Compression\t3"}},
        {"cut.ppm",
         FixtureBytes(ppm.begin(), ppm.end() - 5),
         "public.pbm",
         {"ColorModel\tRGB", "Depth\t8", "HasAlpha\tfalse", "PixelHeight\t2", "PixelWidth\t3"}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / c.name, c.bytes);
        const ToolRun run = runTool({folder / c.name});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, originalRecords(c.type, c.bytes.size(), c.records));
    }
}

// An icon whose 65,535 entries all point at one PNG stream of many chunks: every entry
// reads only the head of the stream, and the images after the cap are left out.
TEST(StillFormatsReport, IconOfTheLargestDirectoryReportsTheImageCap) {
    ScratchFolder folder;
    FixtureBytes png = pngSignature();
    appendPngChunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
    for (int k = 0; k < 100'000; ++k)
        appendPngChunk(png, "tEXt", {});
    std::vector<IconImage> images(65535, IconImage{1, 1, 8, {}});
    FixtureBytes icon = makeIcon(images);
    const auto offset = static_cast<std::uint32_t>(icon.size());
    for (std::size_t k = 0; k < images.size(); ++k) {
        patchLittle32(icon, 6 + 16 * k + 8, static_cast<std::uint32_t>(png.size()));
        patchLittle32(icon, 6 + 16 * k + 12, offset);
    }
    appendBytes(icon, png);
    writeFile(folder / "many.ico", icon);
    const ToolRun run = runTool({folder / "many.ico"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    std::size_t widths = 0;
    for (std::size_t at = run.out.find("/ PixelWidth\t1\n"); at != std::string::npos;
         at = run.out.find("/ PixelWidth\t1\n", at + 1))
        ++widths;
    EXPECT_EQ(widths, 10'000u);
    EXPECT_NE(run.out.find("Image 10000 / PixelWidth"), std::string::npos);
}

// The records whose key path ends with the suffix, as "key path\tvalue".
std::vector<std::string> findRecords(const std::string& report, const std::string& suffix) {
    std::vector<std::string> found;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const std::string record = line.substr(line.find('\t') + 1);
        const std::string key = record.substr(0, record.find('\t'));
        if (key.ends_with(suffix)) found.push_back(record);
    }
    return found;
}

// Exiv2 does not read BigTIFF: its pages come from the directories, each with its size and
// its tags.
TEST(StillFormatsReport, BigTiffReportsEveryPage) {
    ScratchFolder folder;
    const FixtureBytes tiff = makeBigTiffPages({{3, 2}, {5, 4}});
    writeFile(folder / "big.tif", tiff);
    const ToolRun run = runTool({folder / "big.tif"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(findRecords(run.out, "File / Type"),
              std::vector<std::string>{"File / Type\tpublic.tiff"});
    EXPECT_EQ(findRecords(run.out, "PixelWidth"),
              (std::vector<std::string>{"Image 1 / PixelWidth\t3", "Image 2 / PixelWidth\t5"}));
    EXPECT_EQ(findRecords(run.out, "PixelHeight"),
              (std::vector<std::string>{"Image 1 / PixelHeight\t2", "Image 2 / PixelHeight\t4"}));
    EXPECT_EQ(findRecords(run.out, "TIFF / Model"),
              std::vector<std::string>{"Image 1 / TIFF / Model\tBig"});

    // Cut inside the second page's directory, the file is the first page alone.
    const std::size_t secondPage = 16 + 8 + 9 * 20 + 8 + 3 * 2;
    writeFile(folder / "cut.tif", FixtureBytes(tiff.begin(), tiff.begin() + secondPage + 30));
    const ToolRun cut = runTool({folder / "cut.tif"});
    EXPECT_EQ(findRecords(cut.out, "PixelWidth"), std::vector<std::string>{"PixelWidth\t3"});
}

} // namespace
