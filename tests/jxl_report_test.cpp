// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image_fixtures.hpp"
#include "jxl_fixtures.hpp"
#include "tool_runner.hpp"

namespace {

const std::string kUnreadable =
    "Status\tOriginal\tmacOS Image I/O could not read metadata for this file.\n";

std::string fileRecords(const FixtureBytes& bytes) {
    return "Original\tFile / Type\tpublic.jpeg-xl\n"
           "Original\tFile / FileSize\t" +
           std::to_string(bytes.size()) + "\n";
}

// The records libjxl's header gives a 3x2 sRGB image of 8 bits without alpha, profile first
// among them by key order.
std::string headerRecords(const std::string& orientation = "1") {
    return "Original\tColorModel\tRGB\n"
           "Original\tDepth\t8\n"
           "Original\tHasAlpha\tfalse\n"
           "Original\tOrientation\t" +
           orientation +
           "\n"
           "Original\tPixelHeight\t2\n"
           "Original\tPixelWidth\t3\n"
           // libjxl's own name for the profile of the sRGB encoding
           "Original\tProfileName\tRGB_D65_SRG_Rel_SRG\n";
}

ToolRun runOn(const FixtureBytes& bytes) {
    ScratchFolder folder;
    writeFile(folder / "image.jxl", bytes);
    return runTool({folder / "image.jxl"});
}

FixtureBytes blobBytes(const Exiv2::Blob& blob) {
    return FixtureBytes(blob.begin(), blob.end());
}

// A container as libjxl writes it, its Exif box Brotli-compressed into a 'brob' box: the
// stored size with the orientation apart, alpha, the Exif of the compressed box and the XMP
// of the xml box.
TEST(JxlReport, ContainerWithCompressedExif) {
    const FixtureBytes bytes = makeJxl(
        {.alpha = true,
         .orientation = JXL_ORIENT_ROTATE_90_CW,
         .boxes = {{"Exif", makeJxlExifContents(blobBytes(encodeExif("JXL Fixture"))), true},
                   {"xml ", makeXmpPacket("Packed"), false}}});
    ASSERT_TRUE(findTopLevelBox(bytes, "brob"));
    ASSERT_FALSE(findTopLevelBox(bytes, "Exif"));
    const ToolRun run = runOn(bytes);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, fileRecords(bytes) +
                           "Original\tColorModel\tRGB\n"
                           "Original\tDepth\t8\n"
                           "Original\tHasAlpha\ttrue\n"
                           "Original\tOrientation\t6\n"
                           "Original\tPixelHeight\t2\n"
                           "Original\tPixelWidth\t3\n"
                           "Original\tProfileName\tRGB_D65_SRG_Rel_SRG\n"
                           "Original\tTIFF / Make\tFixture\n"
                           "Original\tTIFF / Model\tJXL Fixture\n"
                           "Original\tMetadata tags / dc:title[x-default]\tPacked\n"
                           "Original\tMetadata tags / tiff:Make\tFixture\n"
                           "Original\tMetadata tags / tiff:Model\tJXL Fixture\n");
}

// A bare codestream, without a container: grey samples, and the name of the ICC profile
// the codestream holds.
TEST(JxlReport, BareCodestream) {
    const FixtureBytes bytes =
        makeJxl({.colorChannels = 1, .iccProfile = makeGreyIccProfile("Fixture Grey")});
    ASSERT_EQ(bytes.at(0), 0xFF);
    ASSERT_EQ(bytes.at(1), 0x0A);
    const ToolRun run = runOn(bytes);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, fileRecords(bytes) + "Original\tColorModel\tGray\n"
                                            "Original\tDepth\t8\n"
                                            "Original\tHasAlpha\tfalse\n"
                                            "Original\tOrientation\t1\n"
                                            "Original\tPixelHeight\t2\n"
                                            "Original\tPixelWidth\t3\n"
                                            "Original\tProfileName\tFixture Grey\n");
}

// The XMP of a JUMBF superbox of the XML content type, nested in another superbox, after
// the codestream.
TEST(JxlReport, XmpInAJumbfBox) {
    const FixtureBytes xmp =
        makeJumbfSuperbox(kJumbfXmlType, "xmp", {writeBox("xml ", makeXmpPacket("In JUMBF"))});
    const FixtureBytes store = makeJumbfSuperbox(kJumbfJsonType, "store", {writeBox("jumb", xmp)});
    const FixtureBytes bytes = makeJxlContainer(makeJxl({}), {writeBox("jumb", store)});
    const ToolRun run = runOn(bytes);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, fileRecords(bytes) + headerRecords() +
                           "Original\tMetadata tags / dc:title[x-default]\tIn JUMBF\n");
}

// Broken files: what comes before the break is reported, nothing reaches standard error,
// and a file without a readable codestream header gets what Exiv2 reads, which for a bare
// codestream is nothing.
TEST(JxlReport, BrokenFiles) {
    const FixtureBytes codestream = makeJxl({});
    const FixtureBytes exifBox =
        writeBox("Exif", makeJxlExifContents(blobBytes(encodeExif("Broken"))));
    const FixtureBytes whole = makeJxlContainer(codestream, {exifBox});
    const std::size_t exifAt = whole.size() - exifBox.size();
    const std::string exifRecords = "Original\tTIFF / Make\tFixture\n"
                                    "Original\tTIFF / Model\tBroken\n"
                                    "Original\tMetadata tags / tiff:Make\tFixture\n"
                                    "Original\tMetadata tags / tiff:Model\tBroken\n";
    FixtureBytes lyingExif = whole;
    lyingExif[exifAt] = 0x40;
    FixtureBytes cutHeader = makeJxlContainerStart();
    appendBox(cutHeader, "jxlc", {0xFF, 0x0A, 0x00});

    const FixtureBytes cutShort(codestream.begin(), codestream.begin() + 4);
    const FixtureBytes cutExif(whole.begin(), whole.end() - 3);

    struct Case {
        const char* name;
        FixtureBytes bytes;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"the whole file", whole, fileRecords(whole) + headerRecords() + exifRecords},
        {"cut in the Exif box", cutExif, fileRecords(cutExif) + headerRecords()},
        {"an Exif box past the end", lyingExif, fileRecords(lyingExif) + headerRecords()},
        {"a codestream header cut short in a container", cutHeader, kUnreadable},
        {"a bare codestream cut short", cutShort, kUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runOn(c.bytes);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, c.out);
    }
}

// A codestream of its header alone, 200x130 with alpha, in a colour space libjxl cannot make
// a profile of, so that libjxl gives up on it: the header gives the size, the depth and the
// alpha, also when the file is cut anywhere after the extra channels; before them, the
// file cannot be read.
TEST(JxlReport, HeaderAloneCutAtEachByte) {
    const JxlWrittenHeader header = writeJxlHeader({.colourSpace = 2});
    for (std::size_t length = 0; length <= header.bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const FixtureBytes bytes(header.bytes.begin(), header.bytes.begin() + length);
        std::string expected = kUnreadable;
        if (length >= header.extraChannelsEnd) {
            expected = fileRecords(bytes) +
                       (length >= header.colourSpaceEnd ? "Original\tColorModel\tRGB\n" : "") +
                       "Original\tDepth\t8\n"
                       "Original\tHasAlpha\ttrue\n"
                       "Original\tOrientation\t1\n"
                       "Original\tPixelHeight\t130\n"
                       "Original\tPixelWidth\t200\n";
        }
        const ToolRun run = runOn(bytes);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, expected);
    }
}

// A damaged 'brob' box before the codestream costs itself alone: the header, its profile
// and the boxes after it are reported.
TEST(JxlReport, DamagedCompressedBoxBeforeTheCodestream) {
    const FixtureBytes compressed =
        makeJxl({.boxes = {{"Exif", makeJxlExifContents(blobBytes(encodeExif("Lost"))), true}}});
    const std::size_t at = findTopLevelBox(compressed, "brob").value();
    FixtureBytes damaged(compressed.begin() + at,
                         compressed.begin() + at + (compressed[at + 2] << 8 | compressed[at + 3]));
    std::fill(damaged.begin() + 12, damaged.end(), 0xFF);
    FixtureBytes bytes = makeJxlContainerStart();
    appendBytes(bytes, damaged);
    appendBox(bytes, "jxlc", makeJxl({}));
    appendBox(bytes, "xml ", makeXmpPacket("After"));
    const ToolRun run = runOn(bytes);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, fileRecords(bytes) + headerRecords() +
                           "Original\tMetadata tags / dc:title[x-default]\tAfter\n");
}

} // namespace
