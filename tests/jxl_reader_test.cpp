// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_fixtures.hpp"
#include "jxl_fixtures.hpp"
#include "platform/image_properties.hpp"
#include "platform/jxl_library.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"
#include "visited_tags.hpp"

namespace {

const std::string kNone = "(none)";

FixtureBytes blobBytes(const Exiv2::Blob& blob) {
    return FixtureBytes(blob.begin(), blob.end());
}

std::string findModel(const ImageReading& reading) {
    const auto found = reading.exif.findKey(Exiv2::ExifKey("Exif.Image.Model"));
    return found != reading.exif.end() ? found->toString() : kNone;
}

std::string findTitle(const ImageReading& reading) {
    const auto tags = visitXmpTags(reading.xmp);
    const VisitedTag* found = findVisited(tags, "dc:title[x-default]");
    return found != nullptr ? found->shown : kNone;
}

FileReading readWithLibjxl(const FixtureBytes& bytes) {
    const JxlLibrary* jxl = findJxlLibrary();
    EXPECT_NE(jxl, nullptr);
    return readJxlFile(bytes, jxl);
}

// Without libjxl a JPEG XL file gets what Exiv2 reads from it: nothing from a bare
// codestream, the metadata of a container's stored boxes but no size.
TEST(JxlReader, WithoutLibjxlReadsWhatExiv2Reads) {
    const FixtureBytes exif = makeJxlExifContents(blobBytes(encodeExif("Stored")));
    const FixtureBytes container = makeJxl({.boxes = {{"Exif", exif, false}}});
    const FileReading bare = readJxlFile(makeJxl({}), nullptr);
    EXPECT_EQ(bare.type, "public.jpeg-xl");
    EXPECT_TRUE(bare.images.empty());
    const FileReading read = readJxlFile(container, nullptr);
    EXPECT_EQ(read.type, "public.jpeg-xl");
    ASSERT_EQ(read.images.size(), 1u);
    EXPECT_EQ(findModel(read.images[0]), "Stored");
    EXPECT_FALSE(read.images[0].properties.contains(kCGImagePropertyPixelWidth));
}

TEST(JxlReader, ReadsTheExifAfterItsOffset) {
    const FixtureBytes tiff = blobBytes(encodeExif("Offset"));
    FixtureBytes padded = {0, 0, 0, 2, 0xAA, 0xBB};
    appendBytes(padded, tiff);
    FixtureBytes pastTheEnd = makeJxlExifContents(tiff);
    pastTheEnd[0] = 0x7F;
    struct Case {
        const char* name;
        FixtureBytes contents;
        std::string model;
    };
    const Case cases[] = {
        {"no offset", makeJxlExifContents(tiff), "Offset"},
        {"an offset past padding", padded, "Offset"},
        {"an offset past the box", pastTheEnd, kNone},
        {"no room for the offset", {0, 0}, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileReading read = readWithLibjxl(makeJxl({.boxes = {{"Exif", c.contents, true}}}));
        ASSERT_EQ(read.images.size(), 1u);
        EXPECT_EQ(findModel(read.images[0]), c.model);
    }
}

// The XMP of the xml box; only without one, the XMP a JUMBF box holds. The two are never
// merged.
TEST(JxlReader, TakesTheXmpOfTheXmlBoxElseOfAJumbfBox) {
    const FixtureBytes jumbf =
        makeJumbfSuperbox(kJumbfXmlType, "xmp", {writeBox("xml ", makeXmpPacket("From JUMBF"))});
    const FixtureBytes notXmp =
        makeJumbfSuperbox(kJumbfJsonType, "json", {writeBox("json", {'{', '}'})});
    struct Case {
        const char* name;
        std::vector<JxlFixtureBox> boxes;
        std::string title;
    };
    const Case cases[] = {
        {"an xml box", {{"xml ", makeXmpPacket("From xml"), false}}, "From xml"},
        {"a JUMBF box", {{"jumb", jumbf, true}}, "From JUMBF"},
        {"a JUMBF box, then an xml box",
         {{"jumb", jumbf, false}, {"xml ", makeXmpPacket("From xml"), false}},
         "From xml"},
        {"a JUMBF box of another content type first",
         {{"jumb", notXmp, false}, {"jumb", jumbf, false}},
         "From JUMBF"},
        {"no XMP", {{"jumb", notXmp, false}}, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FileReading read = readWithLibjxl(makeJxl({.boxes = c.boxes}));
        ASSERT_EQ(read.images.size(), 1u);
        EXPECT_EQ(findTitle(read.images[0]), c.title);
    }
}

// The codestream's orientation is the image's; the Exif orientation stays in the TIFF
// dictionary as the box states it.
TEST(JxlReader, TheCodestreamOrientationWins) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = std::uint16_t{3};
    Exiv2::Blob tiff;
    Exiv2::ExifParser::encode(tiff, Exiv2::littleEndian, exif);
    const FileReading read =
        readWithLibjxl(makeJxl({.orientation = JXL_ORIENT_ROTATE_90_CW,
                                .boxes = {{"Exif", makeJxlExifContents(blobBytes(tiff)), false}}}));
    ASSERT_EQ(read.images.size(), 1u);
    const MetadataValue properties = mergeImageProperties(read.images[0]);
    EXPECT_EQ(renderValue(*findKey(properties, kCGImagePropertyOrientation)), "int 6");
    const MetadataValue* tiffDictionary = findKey(properties, kCGImagePropertyTIFFDictionary);
    ASSERT_NE(tiffDictionary, nullptr);
    EXPECT_EQ(renderValue(*findKey(*tiffDictionary, kCGImagePropertyTIFFOrientation)), "int 3");
}

// A file whose codestream header libjxl cannot read goes to Exiv2 as well.
TEST(JxlReader, WithoutACodestreamHeaderReadsWhatExiv2Reads) {
    const FixtureBytes exif = makeJxlExifContents(blobBytes(encodeExif("Stored")));
    FixtureBytes container = makeJxlContainerStart();
    appendBox(container, "Exif", exif);
    appendBox(container, "jxlc", {0xFF, 0x0A});
    const FileReading read = readWithLibjxl(container);
    ASSERT_EQ(read.images.size(), 1u);
    EXPECT_EQ(findModel(read.images[0]), "Stored");
    EXPECT_TRUE(readWithLibjxl({0xFF, 0x0A, 0x00}).images.empty());
}

} // namespace
