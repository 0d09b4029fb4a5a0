// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "arw_builder.hpp"
#include "image_fixtures.hpp"
#include "status_records.hpp"
#include "tool_runner.hpp"

namespace {


std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> result;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) result.push_back(line);
    return result;
}

std::string keyPathOf(const std::string& line) {
    const auto first = line.find('\t');
    return line.substr(first + 1, line.find('\t', first + 1) - first - 1);
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string xmpPacket(const std::string& properties) {
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
           "xmlns:xmp='http://ns.adobe.com/xap/1.0/'>" +
           properties + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// A one-pixel JPEG with Exif (camera, exposure and a southern, western GPS position) and
// an XMP packet with keywords.
void writeTaggedJpeg(const std::string& path) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Example";
    exif["Exif.Image.Model"] = "Camera One";
    exif["Exif.Photo.FNumber"] = Exiv2::Rational(28, 10);
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "S";
    exif["Exif.GPSInfo.GPSLatitude"] = "33/1 52/1 768/100";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "W";
    exif["Exif.GPSInfo.GPSLongitude"] = "70/1 40/1 0/1";
    writeImageWithMetadata(path, makeJpeg(), exif, Exiv2::IptcData());
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    image->setXmpPacket(xmpPacket("<dc:subject><rdf:Bag><rdf:li>harbour</rdf:li><rdf:li>dusk</rdf:li></rdf:Bag></dc:subject>"));
    image->writeMetadata();
}

} // namespace

TEST(Report, OneImageJpegInTheOrderOfTheReport) {
    ScratchFolder folder;
    const std::string path = folder / "photo.jpg";
    writeTaggedJpeg(path);
    const ToolRun run = runTool({path});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const auto records = lines(run.out);
    ASSERT_GE(records.size(), 6u);
    EXPECT_EQ(records[0], "Original\tFile / Type\tpublic.jpeg");
    EXPECT_TRUE(startsWith(records[1], "Original\tFile / FileSize\t"));
    EXPECT_EQ(records[2], "Original\tGPS coordinates\t-33.86880000, -70.66666667");

    // The image's properties, with no image prefix, then its XMP tags; nothing after them.
    std::size_t firstTag = 3;
    while (firstTag < records.size() && !startsWith(keyPathOf(records[firstTag]), "Metadata tags / ")) ++firstTag;
    ASSERT_LT(firstTag, records.size());
    std::vector<std::string> properties(records.begin() + 3, records.begin() + firstTag);
    for (std::size_t i = firstTag; i < records.size(); ++i) {
        EXPECT_TRUE(startsWith(records[i], "Original\tMetadata tags / ")) << records[i];
    }
    for (const char* expected : {"Original\tPixelWidth\t1", "Original\tTIFF / Model\tCamera One",
                                 "Original\tExif / FNumber\t2.8", "Original\tGPS / LatitudeRef\tS"}) {
        EXPECT_NE(std::find(properties.begin(), properties.end(), expected), properties.end()) << expected;
    }
    EXPECT_NE(run.out.find("Original\tMetadata tags / dc:subject[0]\tharbour\n"
                           "Original\tMetadata tags / dc:subject[1]\tdusk\n"),
              std::string::npos);
    EXPECT_EQ(run.out.find("ShutterCount"), std::string::npos);
}

TEST(Report, ShutterCountOfAnILCE7RM5RawFileStandsBetweenPropertiesAndTags) {
    ScratchFolder folder;
    for (const bool littleEndian : {true, false}) {
        ArwLayout layout;
        layout.littleEndian = littleEndian;
        const std::string path = folder / (littleEndian ? "little.ARW" : "big.arw");
        writeFile(path, buildSyntheticARW(layout));
        const ToolRun run = runTool({path});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const auto records = lines(run.out);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0], "Original\tFile / Type\tcom.sony.arw-raw-image");
        EXPECT_NE(std::find(records.begin(), records.end(), "Original\tTIFF / Model\tILCE-7RM5"), records.end());
        const auto count = std::find(records.begin(), records.end(), "Original\tMakerSony / ShutterCount\t262914");
        ASSERT_NE(count, records.end()) << run.out;
        EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                [](const auto& r) { return r.find("ShutterCount") != std::string::npos; }),
                  1);
        // Properties before it, XMP tags after it.
        EXPECT_FALSE(startsWith(keyPathOf(*(count - 1)), "Metadata tags"));
        for (auto after = count + 1; after != records.end(); ++after) {
            EXPECT_TRUE(startsWith(keyPathOf(*after), "Metadata tags / ")) << *after;
        }
    }
}

TEST(Report, TheSameRawFileUnderAnotherNameHasNoShutterCount) {
    ScratchFolder folder;
    const auto bytes = buildSyntheticARW(ArwLayout{});
    for (const char* name : {"photo.jpg", "photo.ARW.bak", "photo"}) {
        writeFile(folder / name, bytes);
        const ToolRun run = runTool({folder / name});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("Original\tTIFF / Model\tILCE-7RM5\n"), std::string::npos) << name;
        EXPECT_EQ(run.out.find("ShutterCount"), std::string::npos) << name;
    }
}

TEST(Report, AnotherModelHasNoShutterCount) {
    ScratchFolder folder;
    ArwLayout layout;
    layout.model = "ILCE-7RM4";
    writeFile(folder / "photo.ARW", buildSyntheticARW(layout));
    const ToolRun run = runTool({folder / "photo.ARW"});
    EXPECT_NE(run.out.find("Original\tTIFF / Model\tILCE-7RM4\n"), std::string::npos);
    EXPECT_EQ(run.out.find("ShutterCount"), std::string::npos);
}

TEST(Report, FileTheServiceCannotReadGetsAStatusThenTheSidecar) {
    ScratchFolder folder;
    writeFile(folder / "notes.txt", "just some text\n");
    writeFile(folder / "notes.xmp", xmpPacket("<xmp:Label>Red</xmp:Label>"));
    const ToolRun run = runTool({folder / "notes.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kUnreadableMetadata + "XMP sidecar\tFile / Path\t" + (folder / "notes.xmp").string() +
                           "\nXMP sidecar\txmp:Label\tRed\n");
}

TEST(Report, FailedWritesEndWith74WhateverTheReportsSize) {
    ScratchFolder folder;
    writeTaggedJpeg(folder / "small.jpg");
    writeTaggedJpeg(folder / "large.jpg");
    std::string items;
    for (int i = 0; i < 400; ++i) items += "<rdf:li>keyword number " + std::to_string(i) + "</rdf:li>";
    writeFile(folder / "large.xmp", xmpPacket("<dc:subject><rdf:Bag>" + items + "</rdf:Bag></dc:subject>"));
    for (const char* name : {"small.jpg", "large.jpg"}) {
        EXPECT_EQ(runTool({folder / name}, {}, "/dev/full").status, 74) << name;
        EXPECT_EQ(runTool({folder / name}, {}, folder / "out.txt").status, 0) << name;
    }
    EXPECT_GT(readFile(folder / "out.txt").size(), 16384u);
}

// Sidecars.

TEST(Sidecar, FoundBesideTheOriginalWithItsTagsEscaped) {
    ScratchFolder folder;
    writeTaggedJpeg(folder / "photo.jpg");
    writeFile(folder / "photo.xmp", xmpPacket("<xmp:Label>tab\there&#13;\nand 100%</xmp:Label>"));
    const ToolRun run = runTool({folder / "photo.jpg"});
    const std::string sidecar = "XMP sidecar\tFile / Path\t" + (folder / "photo.xmp").string() +
                                "\nXMP sidecar\txmp:Label\ttab%09here%0D%0Aand 100%25\n";
    ASSERT_GE(run.out.size(), sidecar.size());
    EXPECT_EQ(run.out.substr(run.out.size() - sidecar.size()), sidecar);
}

TEST(Sidecar, SearchCases) {
    const std::string label = xmpPacket("<xmp:Label>L</xmp:Label>");
    struct Case {
        const char* name;
        std::function<void(const ScratchFolder&)> lay;
        std::string original;
        std::string expected; // with @ for the folder
    } cases[] = {
        {"appended extension is not a sidecar",
         [&](const ScratchFolder& f) { writeFile(f / "photo.ARW.xmp", label); }, "photo.ARW", ""},
        {"upper-case candidate when there is no lower-case one",
         [&](const ScratchFolder& f) { writeFile(f / "photo.XMP", label); }, "photo.ARW",
         "XMP sidecar\tFile / Path\t@/photo.XMP\nXMP sidecar\txmp:Label\tL\n"},
        {"lower-case candidate first",
         [&](const ScratchFolder& f) {
             writeFile(f / "photo.xmp", label);
             writeFile(f / "photo.XMP", xmpPacket("<xmp:Label>upper</xmp:Label>"));
         },
         "photo.ARW", "XMP sidecar\tFile / Path\t@/photo.xmp\nXMP sidecar\txmp:Label\tL\n"},
        {"a folder named like the sidecar ends the search",
         [&](const ScratchFolder& f) {
             mkdir((f / "photo.xmp").c_str(), 0700);
             writeFile(f / "photo.XMP", label);
         },
         "photo.ARW", kUnreadableSidecar},
        {"a dangling link does not exist",
         [&](const ScratchFolder& f) {
             ASSERT_EQ(symlink((f / "gone").c_str(), (f / "photo.xmp").c_str()), 0);
             writeFile(f / "photo.XMP", label);
         },
         "photo.ARW", "XMP sidecar\tFile / Path\t@/photo.XMP\nXMP sidecar\txmp:Label\tL\n"},
        {"an empty sidecar is no XMP", [&](const ScratchFolder& f) { writeFile(f / "photo.xmp", ""); }, "photo.ARW",
         kUnreadableSidecar},
        {"an original without extension",
         [&](const ScratchFolder& f) { writeFile(f / "photo.xmp", label); }, "photo",
         "XMP sidecar\tFile / Path\t@/photo.xmp\nXMP sidecar\txmp:Label\tL\n"},
        {"only the last extension is replaced",
         [&](const ScratchFolder& f) {
             writeFile(f / "photo.edit.xmp", label);
             writeFile(f / "photo.xmp", xmpPacket("<xmp:Label>wrong</xmp:Label>"));
         },
         "photo.edit.jpg", "XMP sidecar\tFile / Path\t@/photo.edit.xmp\nXMP sidecar\txmp:Label\tL\n"},
        {"an original that is itself photo.xmp is not its own sidecar",
         [&](const ScratchFolder& f) { writeFile(f / "photo.xmp", label); }, "photo.xmp", ""},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        c.lay(folder);
        const ToolRun run = runTool({folder / c.original});
        std::string expected = c.expected;
        for (auto at = expected.find('@'); at != std::string::npos; at = expected.find('@'))
            expected.replace(at, 1, folder.path.string());
        // The originals here are missing or no images: only the sidecar part is compared.
        std::string sidecarPart = run.out;
        for (const std::string& first : {std::string("Status\tOriginal\tThe original is offline or unreadable.\n"),
                                         kUnreadableMetadata}) {
            if (startsWith(sidecarPart, first)) sidecarPart = sidecarPart.substr(first.size());
        }
        EXPECT_EQ(sidecarPart, expected) << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

TEST(Sidecar, ReportedBesideAMissingOriginalWithAnAbsolutePathForARelativeArgument) {
    ScratchFolder folder;
    mkdir((folder / "shots").c_str(), 0700);
    writeFile(folder / "shots/photo.xmp", xmpPacket("<xmp:Label>L</xmp:Label>"));
    const ToolRun run = runTool({"shots/photo.ARW"}, folder.path.string());
    EXPECT_EQ(run.out, "Status\tOriginal\tThe original is offline or unreadable.\n"
                       "XMP sidecar\tFile / Path\t" +
                           (folder / "shots/photo.xmp").string() + "\nXMP sidecar\txmp:Label\tL\n");
}

// The shared sample files, when they are there: every report is clean, and a few values
// checked by eye against the files stay right.
TEST(Report, SampleFilesGiveCleanReports) {
    const std::filesystem::path samples = IMGMETA_SAMPLES_DIR;
    if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << "no sample folder at " << samples;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(samples)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        const ToolRun run = runTool({entry.path().string()}, {}, {}, 30);
        EXPECT_EQ(run.status, 0) << entry.path();
        EXPECT_EQ(run.err, "") << entry.path();
        for (const auto& line : lines(run.out)) {
            EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << entry.path() << ": " << line;
        }
    }
    const struct {
        const char* file;
        std::string record;
    } expected[] = {
        {"camera/DSCN0010.jpg", "Original\tGPS coordinates\t43.46744833, 11.88512667"},
        {"camera/DSCN0010.jpg", "Original\tTIFF / Model\tCOOLPIX P6000"},
        {"camera/Canon_40D.jpg", "Original\tTIFF / Model\tCanon EOS 40D"},
        {"format/GPS.jpg", "Original\tGPS coordinates\t54.98966667, -1.91416667"},
        {"camera/IMG_5195.HEIC", "Original\tFile / Type\tpublic.heic"},
        {"camera/IMG_5195.HEIC", "Original\tGPS coordinates\t39.05134444, -94.28877222"},
        {"format/Nikon.nef", "Original\tFile / Type\tcom.nikon.raw-image"},
        {"format/DNG.dng", "Original\tPixelWidth\t3456"},
        {"format/XMP.jpg", "XMP sidecar\tFile / Path\t" + (samples / "format/XMP.xmp").string()},
        // The service's key strings and value shapes.
        {"camera/Canon_40D.jpg", "Original\tExif / ExifVersion[3]\t1"},
        {"camera/Canon_40D.jpg", "Original\tExif / FlashPixVersion[2]\t0"},
        {"camera/DSCN0010.jpg", "Original\tExif / ComponentsConfiguration[3]\t3"},
        {"camera/DSCN0010.jpg", "Original\tExif / SceneType\t1"},
        {"camera/DSCN0010.jpg", "Original\tExif / ISOSpeedRatings[1]\t64"},
        {"camera/DSCN0010.jpg", "Original\tMakerNikon / Version\t0210"},
        {"format/CanonRaw.cr2", "Original\tMakerCanon / AESetting\t-1"},
        {"format/ExifTool.tif", "Original\tIPTC / DateCreated\t20040220"},
        {"format/Nikon.nef", "Original\tIPTC / Caption/Abstract\tA caption"},
    };
    for (const auto& e : expected) {
        const ToolRun run = runTool({(samples / e.file).string()});
        EXPECT_NE(run.out.find(e.record + "\n"), std::string::npos) << e.file << ": " << e.record;
    }
}
