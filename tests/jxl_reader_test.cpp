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

// Without libjxl a JPEG XL file gets what it states without unpacking: the codestream
// header's size and depth, and a container's plain Exif and XML boxes; a compressed box is
// left out.
TEST(JxlReader, WithoutLibjxlReadsTheHeaderAndThePlainBoxes) {
    const FixtureBytes exif = makeJxlExifContents(blobBytes(encodeExif("Stored")));
    const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                               "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                               "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='3'/></rdf:RDF></x:xmpmeta>";
    const FixtureBytes xml(packet.begin(), packet.end());
    const FixtureBytes container =
        makeJxl({.width = 5, .height = 4, .boxes = {{"Exif", exif, false}, {"xml ", xml, false}}});
    const FixtureBytes compressed = makeJxl({.width = 5, .height = 4, .boxes = {{"Exif", exif, true}}});

    const FileReading bare = readJxlFile(makeJxl({}), nullptr);
    EXPECT_EQ(bare.type, "public.jpeg-xl");
    ASSERT_EQ(bare.images.size(), 1u);
    EXPECT_EQ(numberValue(bare.images[0].properties.at(kCGImagePropertyPixelWidth)), 3);
    EXPECT_EQ(numberValue(bare.images[0].properties.at(kCGImagePropertyDepth)), 8);

    const FileReading read = readJxlFile(container, nullptr);
    ASSERT_EQ(read.images.size(), 1u);
    EXPECT_EQ(findModel(read.images[0]), "Stored");
    EXPECT_EQ(numberValue(read.images[0].properties.at(kCGImagePropertyPixelHeight)), 4);
    EXPECT_FALSE(read.images[0].xmp.empty());

    const FileReading unpacked = readJxlFile(compressed, nullptr);
    ASSERT_EQ(unpacked.images.size(), 1u);
    EXPECT_EQ(findModel(unpacked.images[0]), kNone);

    EXPECT_TRUE(readJxlFile(FixtureBytes{0xFF, 0x0A}, nullptr).images.empty());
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

// A file whose codestream header neither libjxl nor the header reader can read keeps its
// plain boxes.
TEST(JxlReader, WithoutACodestreamHeaderKeepsThePlainBoxes) {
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
