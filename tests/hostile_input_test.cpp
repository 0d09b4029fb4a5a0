// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "arw_builder.hpp"
#include "jpeg_writer.hpp"
#include "status_records.hpp"
#include "tiff_writer.hpp"
#include "tool_runner.hpp"

namespace {

// Runs the tool on the path and checks that it ends promptly and cleanly.
ToolRun runCleanly(const std::string& path) {
    const ToolRun run = runTool({path}, {}, {}, 20);
    EXPECT_EQ(run.status, 0) << path;
    EXPECT_EQ(run.err, "") << path;
    EXPECT_TRUE(isRecordStream(run.out)) << run.out;
    return run;
}

// A little-endian TIFF directory of ImageWidth and ImageLength entries with the next-IFD
// offset given.
void appendTwoEntryDirectory(FixtureBytes& tiff, std::uint32_t nextOffset) {
    appendLittle16(tiff, 2);
    appendTiffEntry(tiff, 0x100, 3, 1, 16, ByteOrder::littleEndian);
    appendTiffEntry(tiff, 0x101, 3, 1, 16, ByteOrder::littleEndian);
    appendLittle32(tiff, nextOffset);
}

const std::string kJpegStart = "\xFF\xD8\xFF\xE0";

} // namespace

TEST(HostileInput, FifoAsOriginalAndAsSidecarNeverBlocks) {
    ScratchFolder folder;
    ASSERT_EQ(mkfifo((folder / "photo.jpg").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder / "photo.xmp").c_str(), 0600), 0);
    const ToolRun run = runCleanly(folder / "photo.jpg");
    EXPECT_EQ(run.out, "Status\tOriginal\tmacOS Image I/O could not read metadata for this file.\n"
                       "Status\tXMP sidecar\tmacOS Image I/O could not read the XMP sidecar.\n");
}

TEST(HostileInput, DeviceBehindALinkAndADirectoryAreNotRead) {
    ScratchFolder folder;
    ASSERT_EQ(symlink("/dev/zero", (folder / "photo.jpg").c_str()), 0);
    mkdir((folder / "folder.jpg").c_str(), 0700);
    for (const std::filesystem::path& path : {folder / "photo.jpg", folder / "folder.jpg"}) {
        EXPECT_EQ(runCleanly(path).out, "Status\tOriginal\tmacOS Image I/O could not read metadata for this file.\n");
    }
}

TEST(HostileInput, SparseTwoGigabyteJpegIsNotReadWhole) {
    ScratchFolder folder;
    const std::string path = folder / "huge.jpg";
    writeFile(path, kJpegStart + std::string("\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 16));
    ASSERT_EQ(truncate(path.c_str(), off_t{2} << 30), 0);
    runCleanly(path);
}

TEST(HostileInput, BrokenTiffDirectoriesEndPromptly) {
    ScratchFolder folder;
    const std::string loop = folder / "loop.tif";
    FixtureBytes loopBytes = tiffHeader(true, 42, 8);
    appendTwoEntryDirectory(loopBytes, 8);
    writeFile(loop, loopBytes);
    const std::string twoLoop = folder / "twoloop.tif";
    FixtureBytes twoLoopBytes = tiffHeader(true, 42, 8);
    appendTwoEntryDirectory(twoLoopBytes, 34);
    appendFill(twoLoopBytes, 4);
    appendTwoEntryDirectory(twoLoopBytes, 8);
    writeFile(twoLoop, twoLoopBytes);
    const std::string hugeCount = folder / "count.tif";
    FixtureBytes hugeCountBytes = tiffHeader(true, 42, 8);
    appendLittle16(hugeCountBytes, 0xFFFF);
    appendFill(hugeCountBytes, 64, 0x01);
    writeFile(hugeCount, hugeCountBytes);
    for (const std::string& path : {loop, twoLoop, hugeCount}) runCleanly(path);
}

TEST(HostileInput, DeeplyNestedAndHugeSidecarsEndPromptly) {
    ScratchFolder folder;
    writeFile(folder / "deep.jpg", "");
    std::string deep = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                       "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                       "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>";
    for (int i = 0; i < 100000; ++i) deep += "<dc:a>";
    for (int i = 0; i < 100000; ++i) deep += "</dc:a>";
    deep += "</rdf:Description></rdf:RDF></x:xmpmeta>";
    writeFile(folder / "deep.xmp", deep);
    runCleanly(folder / "deep.jpg");

    writeFile(folder / "big.jpg", "");
    std::string big = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                      "<dc:subject><rdf:Bag>";
    const std::string item = "<rdf:li>keyword keyword keyword keyword</rdf:li>";
    while (big.size() < 50u << 20) big += item;
    big += "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
    writeFile(folder / "big.xmp", big);
    runCleanly(folder / "big.jpg");
}

TEST(HostileInput, JpegWhoseExifClaimsAFourGigabyteMakerNote) {
    ArwLayout layout;
    layout.makerNoteCount = 0xFFFFFFF0u;
    const std::vector<std::uint8_t> tiff = buildSyntheticARW(layout);
    FixtureBytes exif = textBytes(std::string_view("Exif\0\0", 6));
    appendBytes(exif, tiff);
    FixtureBytes jpeg;
    appendJpegMarker(jpeg, 0xD8);
    appendJpegSegment(jpeg, 0xE1, exif);
    appendJpegMarker(jpeg, 0xD9);
    ScratchFolder folder;
    writeFile(folder / "claims.jpg", jpeg);
    runCleanly(folder / "claims.jpg");
    // The same lie in a raw file named for the shutter-count reader.
    writeFile(folder / "claims.ARW", tiff);
    const ToolRun run = runCleanly(folder / "claims.ARW");
    EXPECT_EQ(run.out.find("ShutterCount"), std::string::npos);
}

TEST(HostileInput, TiffWithAnXmpPacketNested100000ElementsDeep) {
    std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                         "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about=''>";
    for (int i = 0; i < 100000; ++i) packet += "<a>";
    for (int i = 0; i < 100000; ++i) packet += "</a>";
    packet += "</rdf:Description></rdf:RDF></x:xmpmeta>";
    // IFD0 at 8 with ImageWidth, ImageLength and XMLPacket (tag 700, BYTE) pointing at 50.
    FixtureBytes tiff = tiffHeader(true, 42, 8);
    appendLittle16(tiff, 3);
    appendTiffEntry(tiff, 0x100, 3, 1, 1, ByteOrder::littleEndian);
    appendTiffEntry(tiff, 0x101, 3, 1, 1, ByteOrder::littleEndian);
    appendTiffEntry(tiff, 700, 1, std::uint32_t(packet.size()), 50, ByteOrder::littleEndian);
    appendLittle32(tiff, 0);
    appendFill(tiff, 50 - tiff.size());
    appendText(tiff, packet);
    ScratchFolder folder;
    writeFile(folder / "deep.tif", tiff);
    runCleanly(folder / "deep.tif");
}

// The report grows with the file but stays linear: a tag of 131,072 values (half a megabyte)
// gives a record per value, quickly.
TEST(HostileInput, TagWithAHundredThousandValuesIsListedWhole) {
    constexpr unsigned kValues = 131072;
    FixtureBytes tiff = tiffHeader(true, 42, 8);
    appendLittle16(tiff, 1);
    appendTiffEntry(tiff, 0x100, 4, kValues, 26, ByteOrder::littleEndian);
    appendLittle32(tiff, 0);
    for (unsigned i = 0; i < kValues; ++i)
        appendLittle32(tiff, i);
    ScratchFolder folder;
    writeFile(folder / "wide.tif", tiff);
    const ToolRun run = runCleanly(folder / "wide.tif");
    EXPECT_NE(run.out.find("Original\tTIFF / ImageWidth[131072]\t131071\n"), std::string::npos);
}
