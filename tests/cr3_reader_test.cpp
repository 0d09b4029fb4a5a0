// SPDX-License-Identifier: GPL-2.0-or-later
// Canon CR3 files laid out box by box: the boxes the structure reader finds, the image the
// reader makes of them (the CMT blocks decoded by Exiv2 into the dictionaries a CR2 gives,
// the XMP packet, the main image's size and depth), files that lie or break off, and the
// report end to end.

#include <gtest/gtest.h>

#include "byte_writer.hpp"
#include "formats/cr3_structure.hpp"
#include "maker_note_fixtures.hpp"
#include "platform/image_properties.hpp"
#include "platform/readers/file_readers.hpp"
#include "tool_runner.hpp"
#include "visited_tags.hpp"

namespace {

// What the reader makes of the file: the number of images, then for the first the rendered
// values at the paths ("{TIFF}/Model") and its XMP tags' count.
struct Cr3Reading {
    std::size_t images = 0;
    MetadataValue::Dictionary properties;
    std::size_t xmpCount = 0;
};

Cr3Reading readCr3(const FixtureBytes& bytes) {
    const ExactCopy exact(bytes);
    FileReading file = readCr3File(exact.span());
    Cr3Reading reading;
    reading.images = file.images.size();
    if (file.images.empty()) return reading;
    reading.properties = mergeImageProperties(file.images.front());
    for (const auto& tag : visitXmpTags(file.images.front().xmp)) reading.xmpCount += tag.depth == 0 ? 1 : 0;
    EXPECT_EQ(file.type, "com.canon.cr3-raw-image");
    return reading;
}

std::string findRendered(const MetadataValue::Dictionary& properties, const std::string& dictionary,
                         const std::string& key) {
    const auto found = properties.find(dictionary);
    if (found == properties.end()) return "absent";
    if (key.empty()) return renderValue(found->second);
    const MetadataValue* value = findKey(found->second, key);
    return value != nullptr ? renderValue(*value) : "absent";
}

TEST(Cr3Structure, FindsTheCmtBlocksTheXmpPacketAndEachTracksImage) {
    for (const bool littleEndian : {true, false}) {
        Cr3Layout layout;
        layout.littleEndian = littleEndian;
        const FixtureBytes bytes = makeCr3(layout);
        const ExactCopy exact(bytes);
        const Cr3Structure cr3 = readCr3Structure(exact.span());
        for (const auto& [name, block] :
             {std::pair{"CMT1", cr3.cmt1}, std::pair{"CMT2", cr3.cmt2}, std::pair{"CMT3", cr3.cmt3},
              std::pair{"CMT4", cr3.cmt4}}) {
            ASSERT_TRUE(block) << name;
            const FixtureBytes expected = makeCmtBlock(name, layout);
            EXPECT_TRUE(std::equal(block->begin(), block->end(), expected.begin(), expected.end()))
                << name;
        }
        ASSERT_TRUE(cr3.xmp);
        EXPECT_EQ(asChars(*cr3.xmp), layout.xmp);
        ASSERT_EQ(cr3.images.size(), 3u);
        EXPECT_EQ(cr3.images[0].width, 6000);
        EXPECT_EQ(cr3.images[0].height, 4000);
        EXPECT_FALSE(cr3.images[0].bitsPerSample);
        EXPECT_EQ(cr3.images[2].width, 6288);
        EXPECT_EQ(cr3.images[2].height, 4056);
        EXPECT_EQ(cr3.images[2].bitsPerSample, 14);
    }
}

TEST(Cr3Reader, DecodesTheCmtBlocksIntoTheDictionariesOfACr2) {
    for (const bool littleEndian : {true, false}) {
        Cr3Layout layout;
        layout.littleEndian = littleEndian;
        const Cr3Reading reading = readCr3(makeCr3(layout));
        const char* order = littleEndian ? "II" : "MM";
        ASSERT_EQ(reading.images, 1u) << order;
        const auto& properties = reading.properties;
        EXPECT_EQ(findRendered(properties, "{TIFF}", "Model"), "\"Canon EOS M50\"") << order;
        EXPECT_EQ(findRendered(properties, "{TIFF}", "Make"), "\"Canon\"") << order;
        EXPECT_EQ(findRendered(properties, "{Exif}", "FNumber"), "real 5.6") << order;
        EXPECT_EQ(findRendered(properties, "{Exif}", "ISOSpeedRatings"), "[int 400]") << order;
        EXPECT_EQ(findRendered(properties, "{GPS}", "LatitudeRef"), "\"N\"") << order;
        EXPECT_EQ(findRendered(properties, "{GPS}", "Longitude"), "real 2.35") << order;
        EXPECT_EQ(findRendered(properties, "{MakerCanon}", "CameraSerialNumber"), "int 123456789")
            << order;
        EXPECT_EQ(findRendered(properties, "{MakerCanon}", "Firmware"),
                  "\"Firmware Version 1.0.0\"")
            << order;
        EXPECT_EQ(findRendered(properties, "Orientation", ""), "int 1") << order;
        EXPECT_EQ(findRendered(properties, "DPIWidth", ""), "real 72") << order;
        // Only the blocks' own directories: no IFD0 tag comes from the hosts, no GPS tag
        // lands in {Exif}.
        EXPECT_EQ(findRendered(properties, "{Exif}", "GPSVersion"), "absent") << order;
        EXPECT_EQ(findRendered(properties, "{TIFF}", "ExposureTime"), "absent") << order;
        EXPECT_EQ(reading.xmpCount, 1u) << order;
    }
}

// The main image's size: the Canon sensor crop where the note states it, else Exif's size,
// else the largest image the tracks describe; its depth from the sensor data's CMP1.
TEST(Cr3Reader, TakesTheSizeAndDepthAsForACr2) {
    const struct {
        const char* name;
        Cr3Layout layout;
        std::string width, height, depth;
    } cases[] = {
        {"the sensor crop of the maker note", {}, "int 6000", "int 4000", "int 14"},
        {"Exif's size without a crop", {.withSensorInfo = false}, "int 5000", "int 3000", "int 14"},
        {"the largest track without either",
         {.withSensorInfo = false, .withExifSize = false},
         "int 6288",
         "int 4056",
         "int 14"},
        {"the largest track even when it comes first",
         {.tracks = {{6288, 4056, 12}, {6000, 4000, std::nullopt}},
          .withSensorInfo = false,
          .withExifSize = false},
         "int 6288",
         "int 4056",
         "int 12"},
        {"a main image coded as JPEG states no depth",
         {.tracks = {{6000, 4000, std::nullopt}}, .withSensorInfo = false, .withExifSize = false},
         "int 6000",
         "int 4000",
         "absent"},
        {"no tracks and no size anywhere",
         {.tracks = {}, .withSensorInfo = false, .withExifSize = false},
         "absent",
         "absent",
         "absent"},
    };
    for (const auto& c : cases) {
        const Cr3Reading reading = readCr3(makeCr3(c.layout));
        ASSERT_EQ(reading.images, 1u) << c.name;
        EXPECT_EQ(findRendered(reading.properties, "PixelWidth", ""), c.width) << c.name;
        EXPECT_EQ(findRendered(reading.properties, "PixelHeight", ""), c.height) << c.name;
        EXPECT_EQ(findRendered(reading.properties, "Depth", ""), c.depth) << c.name;
    }
}

// Blocks that lie or are missing: each block stands alone, so the others are still read.
TEST(Cr3Reader, ReadsTheSoundBlocksOfAFileWhoseOthersLie) {
    // The block's bytes changed in place, so every box keeps its size.
    const auto replaceBlock = [](const std::string& name, const FixtureBytes& content) {
        FixtureBytes bytes = makeCr3();
        const FixtureBytes original = makeCmtBlock(name, {});
        const auto at = std::search(bytes.begin(), bytes.end(), original.begin(), original.end());
        EXPECT_NE(at, bytes.end());
        EXPECT_EQ(content.size(), original.size());
        std::copy(content.begin(), content.end(), at);
        return bytes;
    };
    const FixtureBytes cmt3 = makeCmtBlock("CMT3", {});
    const struct {
        const char* name;
        FixtureBytes bytes;
        bool hasMaker;
    } cases[] = {
        {"the maker note's directory offset past its block",
         replaceBlock("CMT3", withByteAt(cmt3, 5, 0x7F)), false},
        {"the maker note's block is no TIFF", replaceBlock("CMT3", withByteAt(cmt3, 0, 'X')),
         false},
        // Exiv2 reads the entries as far as its buffer goes: the note's own among them.
        {"the maker note's entry count past its block",
         replaceBlock("CMT3", withByteAt(cmt3, 8, 0xFF)), true},
        {"an entry's value offset past the block",
         replaceBlock("CMT3", withByteAt(cmt3, 8 + 2 + 12 + 8 + 3, 0x7F)), true},
        {"no maker note", makeCr3({.blocks = {"CMT1", "CMT2", "CMT4"}}), false},
        {"the blocks in another order", makeCr3({.blocks = {"CMT4", "CMT3", "CMT2", "CMT1"}}),
         true},
    };
    for (const auto& c : cases) {
        const Cr3Reading reading = readCr3(c.bytes);
        ASSERT_EQ(reading.images, 1u) << c.name;
        EXPECT_EQ(findRendered(reading.properties, "{TIFF}", "Model"), "\"Canon EOS M50\"")
            << c.name;
        EXPECT_EQ(findRendered(reading.properties, "{GPS}", "LatitudeRef"), "\"N\"") << c.name;
        EXPECT_EQ(findRendered(reading.properties, "{MakerCanon}", "CameraSerialNumber") !=
                      "absent",
                  c.hasMaker)
            << c.name;
    }
}

TEST(Cr3Reader, BoxesThatLieEndTheWalkWithoutReadingPastTheFile) {
    const FixtureBytes bytes = makeCr3();
    const auto findType = [&](std::string_view type) {
        const auto at = std::search(bytes.begin(), bytes.end(), type.begin(), type.end());
        return static_cast<std::size_t>(at - bytes.begin()) - 4; // the box's size before its type
    };
    const auto withSize = [&](std::string_view type, std::uint32_t size) {
        FixtureBytes changed = bytes;
        patchBig32(changed, findType(type), size);
        return changed;
    };
    const struct {
        const char* name;
        FixtureBytes bytes;
        std::size_t images;
    } cases[] = {
        // A file cut in its image data keeps its metadata: moov and the XMP box come first.
        {"the mdat box claims more than the file", withSize("mdat", 0x7FFFFFF0), 1},
        // The walk ends at a box that claims more than its parent holds.
        {"the moov box claims more than the file", withSize("moov", 0x7FFFFFF0), 0},
        {"a CMT box claims more than its uuid box", withSize("CMT1", 0x7FFFFFF0), 1},
        {"a CMT box smaller than its header", withSize("CMT2", 3), 1},
        {"a CRAW entry smaller than its fields", withSize("CRAW", 20), 1},
        {"the first box claims more than the file", withSize("ftyp", 0xFFFFFFF0), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readCr3(c.bytes).images, c.images) << c.name;
    // Every prefix: the file that breaks off still gets what was read before the break.
    for (std::size_t length = 0; length < bytes.size(); length += 7)
        EXPECT_LE(readCr3(FixtureBytes(bytes.begin(),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(length)))
                      .images,
                  1u);
}

TEST(Cr3Reader, ReportedEndToEnd) {
    ScratchFolder folder;
    const std::string path = folder / "photo.CR3";
    const FixtureBytes bytes = makeCr3();
    writeFile(path, bytes);
    const ToolRun run = runTool({path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(findMissingRecords(run.out,
                                 {"File / Type\tcom.canon.cr3-raw-image",
                                  "File / FileSize\t" + std::to_string(bytes.size()),
                                  "GPS coordinates\t48.85673333, 2.35000000", "Depth\t14",
                                  "PixelHeight\t4000", "PixelWidth\t6000", "Exif / FNumber\t5.6",
                                  "GPS / Latitude\t48.85673333333334",
                                  "MakerCanon / CameraSerialNumber\t123456789",
                                  "TIFF / Model\tCanon EOS M50", "Metadata tags / xmp:Rating\t3"}),
              "")
        << run.out;
    // One image: no key path carries an image number.
    EXPECT_EQ(run.out.find("Image 1"), std::string::npos);
}

} // namespace
