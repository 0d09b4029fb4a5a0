// SPDX-License-Identifier: GPL-2.0-or-later
// One XMP packet, whatever carries it, is read by the one XMP reader and lists the same tags;
// Exiv2's own XMP toolkit has no part in it, TIFF structures included.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "heif_box_writer.hpp"
#include "image_fixtures.hpp"
#include "io/mapped_file.hpp"
#include "jxl_fixtures.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/exiv2/exiv2_xml_packet.hpp"
#include "png_writer.hpp"
#include "property_fixtures.hpp"
#include "riff_writer.hpp"
#include "tool_runner.hpp"

namespace {

// The forms of the serialization, and a property twice: Exiv2's XMP toolkit refuses such a
// packet whole, so that only our reader lists it, keeping the first.
const std::string kPacket =
    R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)"
    R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
    R"(<rdf:Description rdf:about="" xmlns:lab="http://example.com/lab/" lab:rating="4">)"
    R"(<lab:title><rdf:Alt><rdf:li xml:lang="fr">Port</rdf:li><rdf:li xml:lang="x-default">Harbour</rdf:li>)"
    R"(</rdf:Alt></lab:title><lab:tags><rdf:Bag><rdf:li>sea</rdf:li><rdf:li>sky</rdf:li></rdf:Bag></lab:tags>)"
    R"(<lab:place rdf:parseType="Resource"><lab:city>Paris</lab:city></lab:place>)"
    R"(<lab:rating>5</lab:rating></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";

const std::vector<std::string> kTags = {
    "lab:rating\t4", "lab:title[x-default]\tHarbour", "lab:title[fr]\tPort",
    "lab:tags[0]\tsea", "lab:tags[1]\tsky",          "lab:place.lab:city\tParis",
};

FixtureBytes packetBytes(std::string_view packet) { return textBytes(packet); }

FixtureBytes pngWithXmp(std::string_view packet) {
    FixtureBytes png = makePng();
    FixtureBytes text = textBytes("XML:com.adobe.xmp");
    appendBytes(text, {0, 0, 0, 0, 0}); // uncompressed, no language, no translated keyword
    appendText(text, packet);
    FixtureBytes chunk;
    appendPngChunk(chunk, "iTXt", text);
    png.insert(png.begin() + 33, chunk.begin(), chunk.end()); // after IHDR
    return png;
}

FixtureBytes jpegApp1(std::string_view identifier, std::string_view body) {
    FixtureBytes payload = textBytes(identifier);
    appendText(payload, body);
    return jpegSegment(0xE1, payload);
}

constexpr std::string_view kXmpIdentifier{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kExtensionIdentifier{"http://ns.adobe.com/xmp/extension/\0", 35};

FixtureBytes jpegWithXmp(std::string_view packet) {
    return withJpegSegments(makeJpeg(), jpegApp1(kXmpIdentifier, packet));
}

// The packet in two extended chunks; the main packet only announces it.
FixtureBytes jpegWithExtendedXmp(std::string_view packet) {
    const std::string guid(32, 'A');
    FixtureBytes segments = jpegApp1(
        kXmpIdentifier, R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
                        R"(<rdf:Description xmlns:xmpNote="http://ns.adobe.com/xmp/note/" xmpNote:HasExtendedXMP=")" +
                            guid + R"("/></rdf:RDF></x:xmpmeta>)");
    const std::size_t half = packet.size() / 2;
    for (const std::size_t from : {std::size_t{0}, half}) {
        std::string body = guid;
        for (const std::size_t value : {packet.size(), from})
            for (int shift = 24; shift >= 0; shift -= 8) body += static_cast<char>(value >> shift);
        body += packet.substr(from, from == 0 ? half : std::string_view::npos);
        appendBytes(segments, jpegApp1(kExtensionIdentifier, body));
    }
    return withJpegSegments(makeJpeg(), segments);
}

// A TIFF of one grey pixel with the packet in IFD0's XMLPacket entry (tag 700).
FixtureBytes tiffWithXmp(std::string_view packet) {
    const FixtureField stripOffsets{273, 4, {0}, {}, -1, true};
    return makeTiffStructure(true, tiffHeader(true),
                             {{{{256, 3, {1}}, {257, 3, {1}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}}, stripOffsets,
                                {277, 3, {1}}, {278, 3, {1}}, {279, 4, {1}}, {700, 7, {}, std::string(packet)}}}},
                             {0x80});
}

FixtureBytes webpWithXmp(std::string_view packet) {
    FixtureBytes chunks;
    FixtureBytes extended = {0x04, 0, 0, 0}; // the XMP flag
    appendLittle24(extended, 0);
    appendLittle24(extended, 0);
    appendRiffChunk(chunks, "VP8X", extended);
    appendRiffChunk(chunks, "VP8L", {0x2F, 0, 0, 0, 0x10, 0x07, 0x10, 0x11, 0x11, 0x88, 0x88, 0x08});
    appendRiffChunk(chunks, "XMP ", packetBytes(packet));
    return makeRiffForm("WEBP", chunks);
}

FixtureBytes heifWithXmp(std::string_view packet) {
    return writeHeifFile({1,
                          {{1, "hvc1", {1}, codedImage(64, 64)},
                           {2, "mime", packetBytes(packet), {}, false, "application/rdf+xml"}},
                          {{"cdsc", 2, {1}}}});
}

struct Container {
    const char* name;
    const char* file;
    FixtureBytes (*make)(std::string_view packet);
};

const Container kContainers[] = {
    {"PNG iTXt", "photo.png", pngWithXmp},
    {"JPEG APP1", "photo.jpg", jpegWithXmp},
    {"JPEG extended XMP", "photo.jpg", jpegWithExtendedXmp},
    {"TIFF tag 700", "photo.tif", tiffWithXmp},
    {"WebP XMP chunk", "photo.webp", webpWithXmp},
    {"GIF application extension", "photo.gif",
     [](std::string_view packet) { return makeGifWithExtensions({}, 255, packet); }},
    {"HEIF mime item", "photo.heic", heifWithXmp},
    {"JPEG XL xml box",
     "photo.jxl", [](std::string_view packet) { return makeJxl({.boxes = {{"xml ", packetBytes(packet)}}}); }},
};

// The records of the tags of the namespace lab, without section and key prefix.
std::vector<std::string> labTags(const std::string& out, std::string_view prefix) {
    std::vector<std::string> tags;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        const std::string_view line = std::string_view(out).substr(at, end - at);
        if (line.starts_with(prefix) && line.substr(prefix.size()).starts_with("lab:"))
            tags.emplace_back(line.substr(prefix.size()));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return tags;
}

TEST(XmpContainers, EveryContainerListsThePacketAsASidecarDoes) {
    const ScratchFolder folder;
    writeFile((folder.path / "alone.xmp").string(), kPacket);
    const ToolRun sidecar = runTool({(folder.path / "alone.none").string()});
    EXPECT_EQ(labTags(sidecar.out, "XMP sidecar\t"), kTags) << sidecar.out;
    for (const Container& container : kContainers) {
        SCOPED_TRACE(container.name);
        const ScratchFolder files;
        writeFile((files.path / container.file).string(), container.make(kPacket));
        const ToolRun run = runTool({(files.path / container.file).string()});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(labTags(run.out, "Original\tMetadata tags / "), kTags) << run.out;
    }
}

// The packet in IFD0 reaches Exiv2 as an empty one, which its XMP toolkit never sees (Exiv2
// keeps the last packet it was handed); the bytes read as before once Exiv2 has read them.
TEST(XmpContainers, ExivReadsTiffStructuresWithoutTheirPacket) {
    const FixtureBytes tiff = tiffWithXmp(kPacket);
    const ScratchFolder folder;
    const std::string path = (folder.path / "photo.tif").string();
    writeFile(path, tiff);
    const std::optional<MappedFile> mapped = mapWholeFile(path);
    ASSERT_TRUE(mapped);
    for (const ByteSpan bytes : {ByteSpan(tiff), mapped->bytes()}) {
        const Exiv2TiffImage read = readExiv2TiffImage(bytes);
        ASSERT_NE(read.image, nullptr);
        EXPECT_EQ(read.image->xmpData().xmpPacket(), "");
        EXPECT_EQ(asChars(read.xmpPacket), kPacket.substr(kPacket.find('<')));
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), tiff.begin(), tiff.end()));
        // Exiv2 read the rest of IFD0 as it stands.
        const auto width = read.image->exifData().findKey(Exiv2::ExifKey("Exif.Image.ImageWidth"));
        ASSERT_NE(width, read.image->exifData().end());
        EXPECT_EQ(width->toLong(), 1);
    }
    // An Exif block: its packet's entry reaches Exiv2 with a count of 0.
    Exiv2::ExifData exif;
    decodeExifBlock(tiff, exif);
    const auto packet = exif.findKey(Exiv2::ExifKey("Exif.Image.XMLPacket"));
    ASSERT_NE(packet, exif.end());
    EXPECT_EQ(packet->count(), 0);
    EXPECT_NE(exif.findKey(Exiv2::ExifKey("Exif.Image.ImageLength")), exif.end());
}

} // namespace
