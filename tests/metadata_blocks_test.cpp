// SPDX-License-Identifier: GPL-2.0-or-later
// The metadata blocks each container's walker hands on: each block once, with its bytes, the
// one the container's readers take where a file repeats it, joined where the container
// splits it; PNG's metadata chunks and raw profiles; Photoshop resources that arrive in
// several JPEG segments.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "box_writer.hpp"
#include "byte_writer.hpp"
#include "formats/jp2_header.hpp"
#include "formats/jpeg_blocks.hpp"
#include "formats/metadata_blocks.hpp"
#include "formats/photoshop_resources.hpp"
#include "formats/png_blocks.hpp"
#include "formats/psd_header.hpp"
#include "formats/webp_blocks.hpp"
#include "jpeg_writer.hpp"
#include "png_writer.hpp"
#include "property_fixtures.hpp"
#include "riff_writer.hpp"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

std::string text(ByteSpan bytes) { return std::string(asChars(bytes)); }
std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

FixtureBytes operator+(FixtureBytes a, const FixtureBytes& b) {
    appendBytes(a, b);
    return a;
}

// The blocks every fixture holds once, and other copies of them that the walkers pass over.
// The walkers check no block's inside, only what opens it.
const FixtureBytes kExif = textBytes("II*\0 the first Exif block"sv);
const FixtureBytes kSecondExif = textBytes("II*\0 a second Exif block"sv);
const FixtureBytes kXmp = textBytes("<x:xmpmeta>the first packet</x:xmpmeta>");
const FixtureBytes kSecondXmp = textBytes("<x:xmpmeta>a second packet</x:xmpmeta>");
const FixtureBytes kIptc = {0x1C, 0x02, 0x78, 0x00, 0x07, 'c', 'a', 'p', 't', 'i', 'o', 'n'};
const FixtureBytes kIcc = makeIccProfile("Block profile");

FixtureBytes photoshopResource(std::uint16_t id, const FixtureBytes& data) {
    FixtureBytes resource;
    appendPsdResource(resource, id, "", data);
    return resource;
}

FixtureBytes jpegApp(std::uint8_t marker, std::string_view identifier, const FixtureBytes& data) {
    return jpegSegment(marker, textBytes(identifier) + data);
}

FixtureBytes iccChunk(std::uint8_t sequence, std::uint8_t count, std::span<const std::uint8_t> data) {
    FixtureBytes payload = textBytes("ICC_PROFILE\0"sv);
    appendBytes(payload, {sequence, count});
    appendBytes(payload, data);
    return jpegSegment(0xE2, payload);
}

// A JPEG header: the profile in three chunks stored out of order, the IPTC resource split
// over two APP13 segments with another kind of APP13 segment between them, then second
// copies of the Exif, XMP and Photoshop segments, which do not count.
FixtureBytes makeBlocksJpeg() {
    const std::span<const std::uint8_t> icc(kIcc);
    const FixtureBytes resources = photoshopResource(0x03ED, FixtureBytes(16, 1)) + photoshopResource(0x0404, kIptc);
    const std::span<const std::uint8_t> split(resources);
    FixtureBytes jpeg = {0xFF, 0xD8};
    appendBytes(jpeg, jpegApp(0xE0, "JFIF\0"sv, {1, 2, 0, 0, 1, 0, 1, 0, 0}));
    appendBytes(jpeg, jpegApp(0xE1, "Exif\0\0"sv, kExif));
    appendBytes(jpeg, jpegApp(0xE1, "http://ns.adobe.com/xap/1.0/\0"sv, kXmp));
    appendBytes(jpeg, iccChunk(2, 3, icc.subspan(100, 50)));
    appendBytes(jpeg, iccChunk(1, 3, icc.first(100)));
    appendBytes(jpeg, iccChunk(3, 3, icc.subspan(150)));
    appendBytes(jpeg, jpegApp(0xED, "Photoshop 3.0\0"sv, FixtureBytes(split.begin(), split.begin() + 30)));
    appendBytes(jpeg, jpegApp(0xED, "Adobe_CM"sv, {}));
    appendBytes(jpeg, jpegApp(0xED, "Photoshop 3.0\0"sv, FixtureBytes(split.begin() + 30, split.end())));
    appendBytes(jpeg, jpegApp(0xE1, "Exif\0\0"sv, kSecondExif));
    appendBytes(jpeg, jpegApp(0xE1, "http://ns.adobe.com/xap/1.0/\0"sv, kSecondXmp));
    appendBytes(jpeg, jpegApp(0xED, "Photoshop 3.0\0"sv, photoshopResource(0x0404, {0x1C, 2, 5, 0, 0})));
    appendBytes(jpeg, jpegSegment(0xC0, {8, 0, 1, 0, 1, 1, 1, 0x11, 0}));
    appendBytes(jpeg, jpegSegment(0xDA, {1, 1, 0, 0, 0x3F, 0}));
    return jpeg;
}

// A WebP file: the Exif chunk after the identifier some writers put before it; the first
// Exif chunk counts, a later XMP or ICCP chunk replaces an earlier one.
FixtureBytes makeBlocksWebP() {
    return makeExtendedWebP({{"ICCP", makeIccProfile("Earlier profile")},
                             {"VP8L", kLosslessWebPHeader},
                             {"EXIF", textBytes("Exif\0\0"sv) + kExif},
                             {"XMP ", kSecondXmp},
                             {"XMP ", kXmp},
                             {"EXIF", kSecondExif},
                             {"ICCP", kIcc}});
}

// A Photoshop document: the first Exif and ICC resources count, a later XMP or IPTC
// resource replaces an earlier one.
FixtureBytes makeBlocksPsd() {
    FixtureBytes resources;
    appendBytes(resources, photoshopResource(0x0404, {0x1C, 2, 5, 0, 0}));
    appendBytes(resources, photoshopResource(0x0422, kExif));
    appendBytes(resources, photoshopResource(0x0424, kSecondXmp));
    appendBytes(resources, photoshopResource(0x040F, kIcc));
    appendBytes(resources, photoshopResource(0x0404, kIptc));
    appendBytes(resources, photoshopResource(0x0422, kSecondExif));
    appendBytes(resources, photoshopResource(0x0424, kXmp));
    appendBytes(resources, photoshopResource(0x040F, makeIccProfile("Second profile")));
    return makePsd(3, 3, 72, {}, resources);
}

const FixtureBytes kExifUuid = textBytes("JpgTiffExif->JP2");
const FixtureBytes kIptcUuid = {0x33, 0xc7, 0xa4, 0xd2, 0xb8, 0x1d, 0x47, 0x23,
                                0xa0, 0xba, 0xf1, 0xa3, 0xe0, 0x97, 0xad, 0x38};
const FixtureBytes kXmpUuid = {0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                               0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};

// A JP2 file: its header's profile, the Exif block after an identifier, the XMP packet after
// a line some writers put first; the first Exif box counts, a later IPTC or XMP box replaces
// an earlier one.
FixtureBytes makeBlocksJp2() {
    FixtureBytes jp2 = makeJp2(8, kIcc, 0);
    appendBytes(jp2, writeBox("uuid", kExifUuid + textBytes("Exif\0\0"sv) + kExif));
    appendBytes(jp2, writeBox("uuid", kIptcUuid + FixtureBytes{0x1C, 2, 5, 0, 0}));
    appendBytes(jp2, writeBox("uuid", kXmpUuid + kSecondXmp));
    appendBytes(jp2, writeBox("uuid", kExifUuid + kSecondExif));
    appendBytes(jp2, writeBox("uuid", kIptcUuid + kIptc));
    appendBytes(jp2, writeBox("uuid", kXmpUuid + textBytes("\n") + kXmp));
    return jp2;
}

struct ContainerCase {
    const char* name;
    FixtureBytes file;
    MetadataBlocks (*read)(ByteSpan);
    bool holdsIptc = true; // WebP holds none
};

TEST(MetadataBlocks, EachContainersWalkerHandsEachBlockOnceWithItsBytes) {
    const ContainerCase cases[] = {
        {"JPEG", makeBlocksJpeg(), [](ByteSpan bytes) { return readJpegBlocks(bytes).metadata; }},
        {"WebP", makeBlocksWebP(), [](ByteSpan bytes) { return readWebPBlocks(bytes).metadata; }, false},
        {"Photoshop", makeBlocksPsd(), readPsdBlocks},
        {"JPEG 2000", makeBlocksJp2(), [](ByteSpan bytes) { return readJp2Blocks(bytes).metadata; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExactCopy file(c.file);
        const MetadataBlocks blocks = c.read(file.span());
        EXPECT_EQ(text(blocks.exif), text(kExif));
        EXPECT_EQ(text(blocks.xmp), text(kXmp));
        EXPECT_EQ(text(blocks.iptc), c.holdsIptc ? text(kIptc) : "");
        EXPECT_EQ(text(blocks.iccProfile), text(kIcc));
        // Each view lies in the file itself; nothing was copied that is handed on in place.
        for (const ByteSpan view : {blocks.exif, blocks.xmp}) {
            EXPECT_GE(view.data(), file.span().data());
            EXPECT_LE(view.data() + view.size(), file.span().data() + file.span().size());
        }
    }
}

TEST(MetadataBlocks, ContainersWithoutBlocksHandOnNone) {
    const FixtureBytes jpeg = FixtureBytes{0xFF, 0xD8} + jpegSegment(0xC0, {8, 0, 1, 0, 1, 1, 1, 0x11, 0}) +
                              jpegSegment(0xDA, {1, 1, 0, 0, 0x3F, 0});
    FixtureBytes webpChunks;
    appendRiffChunk(webpChunks, "VP8L", kLosslessWebPHeader);
    const ContainerCase cases[] = {
        {"JPEG", jpeg, [](ByteSpan bytes) { return readJpegBlocks(bytes).metadata; }},
        {"WebP", makeRiffForm("WEBP", webpChunks), [](ByteSpan bytes) { return readWebPBlocks(bytes).metadata; }},
        {"a RIFF form of another kind", makeRiffForm("AVI ", webpChunks + makeBlocksWebP()),
         [](ByteSpan bytes) { return readWebPBlocks(bytes).metadata; }},
        {"Photoshop", makePsd(3, 3, 72, {}), readPsdBlocks},
        {"JPEG 2000", makeJp2(8, {}, 0), [](ByteSpan bytes) { return readJp2Blocks(bytes).metadata; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExactCopy file(c.file);
        const MetadataBlocks blocks = c.read(file.span());
        EXPECT_TRUE(blocks.exif.empty());
        EXPECT_TRUE(blocks.xmp.empty());
        EXPECT_TRUE(blocks.iptc.empty());
        EXPECT_TRUE(blocks.iccProfile.empty());
    }
}

// The structure facts the walkers hand on beside the blocks.
TEST(MetadataBlocks, WalkersHandOnTheStructuresOwnFacts) {
    const ExactCopy jpeg(makeBlocksJpeg());
    const JpegBlocks jpegBlocks = readJpegBlocks(jpeg.span());
    ASSERT_TRUE(jpegBlocks.frame);
    EXPECT_EQ(jpegBlocks.frame->marker, 0xC0);
    EXPECT_EQ(text(jpegBlocks.jfif).substr(0, 5), "JFIF\0"sv);
    EXPECT_TRUE(jpegBlocks.end.complete);

    const ExactCopy webp(makeBlocksWebP());
    const auto canvas = readWebPBlocks(webp.span()).canvas;
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->width, 1u);
    EXPECT_EQ(canvas->height, 1u);

    // A bare codestream: the reference grid less the image's offset on it, three components
    // of 8 bits.
    FixtureBytes codestream = {0xFF, 0x4F, 0xFF, 0x51};
    appendBig16(codestream, 47);
    appendBig16(codestream, 0);
    for (const std::uint32_t value : {100u, 60u, 10u, 20u, 100u, 60u, 0u, 0u})
        appendBig32(codestream, value);
    appendBig16(codestream, 3);
    for (int component = 0; component < 3; ++component)
        appendBytes(codestream, {7, 1, 1});
    const ExactCopy j2k(codestream);
    const auto header = readJp2Blocks(j2k.span()).header;
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 90u);
    EXPECT_EQ(header->height, 40u);
    EXPECT_EQ(findJp2ComponentDepth(*header), 8u);
    // A SIZ segment that breaks off inside its components states nothing.
    const ExactCopy cut(codestream, codestream.size() - 2);
    EXPECT_FALSE(readJp2Blocks(cut.span()).header);
}

FixtureBytes keyword(std::string_view name) { return textBytes(name) + FixtureBytes{0}; }

FixtureBytes pngWith(const std::vector<std::pair<std::string_view, FixtureBytes>>& chunks) {
    FixtureBytes png = pngSignature();
    for (const auto& [type, data] : chunks)
        appendPngChunk(png, type, data);
    appendPngChunk(png, "IEND", {});
    return png;
}

// The first eXIf chunk counts, a later iCCP chunk replaces an earlier one, and every
// metadata text is kept in order for the reader to try.
TEST(PngBlocks, TakesTheMetadataChunksEachOnceAndLeavesOutTheMalformed) {
    const FixtureBytes packed = {0x78, 0x9C, 1, 2, 3};
    const ExactCopy png(pngWith({
        {"eXIf", kExif},
        {"iCCP", keyword("Earlier") + FixtureBytes{0} + packed},
        {"tEXt", keyword("Title") + textBytes("not metadata")},
        {"iTXt", keyword("XML:com.adobe.xmp") + FixtureBytes{0, 0} + keyword("") + keyword("") + kXmp},
        {"zTXt", keyword("Raw profile type iptc") + FixtureBytes{0} + packed},
        {"iTXt", keyword("Raw profile type exif") + FixtureBytes{1, 0} + keyword("en") + keyword("") + packed},
        {"tEXt", keyword("Raw profile type xmp") + textBytes("profile")},
        {"tEXt", keyword("Raw profile type APP1") + textBytes("app1")},
        // Malformed: a compression method other than deflate, a compression flag other than 0
        // or 1, an iTXt without its translated keyword, a keyword without its NUL.
        {"zTXt", keyword("XML:com.adobe.xmp") + FixtureBytes{1} + packed},
        {"iTXt", keyword("XML:com.adobe.xmp") + FixtureBytes{2, 0} + keyword("") + keyword("") + kXmp},
        {"iTXt", keyword("XML:com.adobe.xmp") + FixtureBytes{0, 1} + keyword("") + keyword("") + kXmp},
        {"iTXt", keyword("XML:com.adobe.xmp") + FixtureBytes{0, 0} + keyword("")},
        {"tEXt", textBytes("XML:com.adobe.xmp")},
        {"eXIf", kSecondExif},
        {"iCCP", keyword("Profile") + FixtureBytes{0} + packed},
    }));
    const PngBlocks blocks = readPngBlocks(png.span());
    EXPECT_EQ(text(blocks.exif), text(kExif));
    ASSERT_TRUE(blocks.iccProfile);
    EXPECT_EQ(blocks.iccProfile->name, "Profile");
    EXPECT_EQ(text(blocks.iccProfile->packed), text(packed));
    struct Expected {
        PngMetadataKind kind;
        bool compressed;
        FixtureBytes text;
    };
    const Expected expected[] = {
        {PngMetadataKind::xmp, false, kXmp},
        {PngMetadataKind::rawIptc, true, packed},
        {PngMetadataKind::rawExif, true, packed},
        {PngMetadataKind::rawXmp, false, textBytes("profile")},
        {PngMetadataKind::rawExif, false, textBytes("app1")},
    };
    ASSERT_EQ(blocks.texts.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks.texts[i].kind, expected[i].kind);
        EXPECT_EQ(blocks.texts[i].text.compressed, expected[i].compressed);
        EXPECT_EQ(text(blocks.texts[i].text.text), text(expected[i].text));
    }
}

TEST(PngBlocks, ReadsRawProfilesAsImageMagickWritesThem) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"a profile", "\nexif\n       6\n457869660000\n", "Exif\0\0"s},
        {"lines broken anywhere, other characters passed over", "\niptc\n 3\n4\n1 4-2\n4\n3\n", "ABC"},
        {"digits beyond the count left alone", "\nxmp\n2\n41424344", "AB"},
        {"a count of nothing", "\nxmp\n0\n\n", ""},
        {"capital letters are no digits", "\nxmp\n1\nA4A1", "A"},
        {"no line naming the profile", "exif 2 4142", std::nullopt},
        {"no count", "\nexif\n", std::nullopt},
        {"a count past the text", "\nexif\n9\n4142", std::nullopt},
        {"a NUL among the digits", "\nexif\n2\n41\0" "42"s, std::nullopt},
        {"a count far past any text", "\nexif\n99999999999999999999999\n41", std::nullopt},
        {"nothing", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExactCopy bytes(textBytes(c.text));
        const auto profile = readPngRawProfile(bytes.span());
        ASSERT_EQ(profile.has_value(), c.bytes.has_value());
        if (profile) {
            EXPECT_EQ(text(*profile), *c.bytes);
        }
    }
}

TEST(PhotoshopResources, JoinsJpegSegmentsUntilTheyHoldWholeBlocks) {
    const FixtureBytes first = photoshopResource(0x0404, kIptc);
    const FixtureBytes second = photoshopResource(0x0404, {0x1C, 2, 5, 0, 0});
    const std::span<const std::uint8_t> whole(first);
    struct Case {
        const char* name;
        std::vector<FixtureBytes> segments;
        FixtureBytes joined;
        bool complete;
    };
    const Case cases[] = {
        {"whole in one segment; the second copy is not read", {first, second}, first, true},
        {"a block cut by the end of a segment goes on in the next",
         {FixtureBytes(whole.begin(), whole.begin() + 7), FixtureBytes(whole.begin() + 7, whole.end()), second},
         first,
         true},
        {"a head cut inside its name", {FixtureBytes(whole.begin(), whole.begin() + 9)},
         FixtureBytes(whole.begin(), whole.begin() + 9), false},
        {"an unknown signature: every segment is joined", {textBytes("XXXX"), first}, textBytes("XXXX") + first, false},
        {"an empty segment holds no blocks", {{}, first}, first, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JoinedPhotoshopResources joined;
        for (const auto& segment : c.segments)
            appendPhotoshopResources(joined, segment);
        EXPECT_EQ(text(joined.bytes), text(c.joined));
        EXPECT_EQ(joined.complete, c.complete);
    }
}

} // namespace
