// SPDX-License-Identifier: GPL-2.0-or-later
// The metadata blocks of each container, found by its walker and decoded, end to end through
// the built tool: the same Exif, XMP, IPTC and ICC blocks give the same records in a JPEG,
// PNG, WebP, Photoshop and JPEG 2000 file; and in a PNG, a damaged text chunk costs only
// itself.

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "box_writer.hpp"
#include "image_fixtures.hpp"
#include "jpeg_writer.hpp"
#include "png_writer.hpp"
#include "property_fixtures.hpp"
#include "riff_writer.hpp"
#include "tool_runner.hpp"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

FixtureBytes operator+(FixtureBytes a, const FixtureBytes& b) {
    appendBytes(a, b);
    return a;
}

FixtureBytes keyword(std::string_view name) { return textBytes(name) + FixtureBytes{0}; }

FixtureBytes deflate(const FixtureBytes& data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    FixtureBytes packed(length);
    compress(packed.data(), &length, data.data(), static_cast<uLong>(data.size()));
    packed.resize(length);
    return packed;
}

// The blocks every container below holds: Exif of a camera model, IPTC datasets with a
// date (kept as stored), an XMP packet, an ICC profile.
FixtureBytes exifBlock() {
    const Exiv2::Blob blob = encodeExif("Block camera");
    return FixtureBytes(blob.begin(), blob.end());
}

FixtureBytes iptcBlock() {
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Caption"] = "A caption";
    iptc["Iptc.Application2.Keywords"] = "one";
    Exiv2::Iptcdatum second(Exiv2::IptcKey("Iptc.Application2.Keywords"));
    second.setValue("two");
    iptc.add(second);
    iptc["Iptc.Application2.DateCreated"] = "2020-01-02";
    const Exiv2::DataBuf block = Exiv2::IptcParser::encode(iptc);
    return FixtureBytes(block.pData_, block.pData_ + block.size_);
}

FixtureBytes iptcResource() {
    FixtureBytes resource;
    appendPsdResource(resource, 0x0404, "", iptcBlock());
    return resource;
}

const std::string kXmpPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/>"
    "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

const FixtureBytes kProfile = makeIccProfile("Block profile");

// The records the blocks give, whatever holds them, in the report's order; the IPTC ones in
// the containers that hold IPTC (WebP holds none).
const std::vector<std::string> kBlockRecords = {
    "Original\tProfileName\tBlock profile",
    "Original\tIPTC / Caption/Abstract\tA caption",
    "Original\tIPTC / DateCreated\t20200102",
    "Original\tIPTC / Keywords[1]\tone",
    "Original\tIPTC / Keywords[2]\ttwo",
    "Original\tTIFF / Make\tFixture",
    "Original\tTIFF / Model\tBlock camera",
    "Original\tMetadata tags / xmp:Rating\t3",
};

std::vector<std::string> withoutIptc(std::vector<std::string> records) {
    std::erase_if(records, [](const std::string& record) { return record.starts_with("Original\tIPTC"); });
    return records;
}

// The JPEG's profile in two chunks stored in the reverse of their order.
FixtureBytes makeBlockJpeg() {
    const std::span<const std::uint8_t> profile(kProfile);
    const auto chunk = [](std::uint8_t sequence, std::span<const std::uint8_t> data) {
        return jpegSegment(0xE2, textBytes("ICC_PROFILE\0"sv) + FixtureBytes{sequence, 2} +
                                     FixtureBytes(data.begin(), data.end()));
    };
    const FixtureBytes segments =
        jpegSegment(0xE1, textBytes("Exif\0\0"sv) + exifBlock()) +
        jpegSegment(0xE1, textBytes("http://ns.adobe.com/xap/1.0/\0"sv) + textBytes(kXmpPacket)) +
        jpegSegment(0xED, textBytes("Photoshop 3.0\0"sv) + iptcResource()) + chunk(2, profile.subspan(60)) +
        chunk(1, profile.first(60));
    return withJpegSegments(makeJpeg(), segments);
}

// The one-pixel PNG of the fixtures with a title, the blocks and more chunks put in before
// its image data; its XMP packet, IPTC raw profile and ICC profile deflated.
FixtureBytes makeBlockPng(const std::vector<std::pair<std::string_view, FixtureBytes>>& extraChunks = {}) {
    std::string hex = "\niptc\n" + std::to_string(iptcResource().size()) + "\n";
    for (const std::uint8_t byte : iptcResource()) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    FixtureBytes chunks;
    appendPngChunk(chunks, "iCCP", keyword("icc") + FixtureBytes{0} + deflate(kProfile));
    for (const auto& [type, data] : extraChunks)
        appendPngChunk(chunks, type, data);
    appendPngChunk(chunks, "eXIf", exifBlock());
    appendPngChunk(chunks, "iTXt",
                   keyword("XML:com.adobe.xmp") + FixtureBytes{1, 0} + keyword("") + keyword("") +
                       deflate(textBytes(kXmpPacket)));
    appendPngChunk(chunks, "zTXt", keyword("Raw profile type iptc") + FixtureBytes{0} + deflate(textBytes(hex)));
    const FixtureBytes png = makePng({{"Title", "A title"}});
    const std::string_view imageData = "IDAT";
    const auto idat = std::search(png.begin(), png.end(), imageData.begin(), imageData.end()) - 4;
    FixtureBytes joined(png.begin(), idat);
    appendBytes(joined, chunks);
    appendBytes(joined, std::span(png).subspan(static_cast<std::size_t>(idat - png.begin())));
    return joined;
}

FixtureBytes makeBlockWebP() {
    return makeExtendedWebP({{"ICCP", kProfile},
                             {"VP8L", kLosslessWebPHeader},
                             {"EXIF", exifBlock()},
                             {"XMP ", textBytes(kXmpPacket)}});
}

FixtureBytes makeBlockPsd() {
    FixtureBytes resources;
    appendPsdResource(resources, 0x0422, "", exifBlock());
    appendPsdResource(resources, 0x0424, "", textBytes(kXmpPacket));
    appendPsdResource(resources, 0x0404, "", iptcBlock());
    return makePsd(3, 3, 72, kProfile, resources);
}

FixtureBytes makeBlockJp2() {
    FixtureBytes jp2 = makeJp2(8, kProfile, 0);
    appendBytes(jp2, writeBox("uuid", textBytes("JpgTiffExif->JP2") + exifBlock()));
    appendBytes(jp2, writeBox("uuid",
                              FixtureBytes{0x33, 0xc7, 0xa4, 0xd2, 0xb8, 0x1d, 0x47, 0x23, 0xa0, 0xba, 0xf1, 0xa3,
                                           0xe0, 0x97, 0xad, 0x38} +
                                  iptcBlock()));
    appendBytes(jp2, writeBox("uuid",
                              FixtureBytes{0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8, 0x9c, 0x71, 0x99, 0x94,
                                           0x91, 0xe3, 0xaf, 0xac} +
                                  textBytes(kXmpPacket)));
    return jp2;
}

// The records of the report that the blocks give.
std::vector<std::string> blockRecords(const std::string& report) {
    std::vector<std::string> records;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        for (const std::string_view prefix : {"Original\tIPTC / "sv, "Original\tTIFF / M"sv, "Original\tProfileName"sv,
                                              "Original\tMetadata tags / xmp:"sv}) {
            if (line.starts_with(prefix)) records.push_back(line);
        }
    }
    return records;
}

TEST(BlockReports, EachContainersBlocksGiveTheSameRecords) {
    struct Case {
        const char* name;
        FixtureBytes file;
        const char* type;
        bool holdsIptc;
    };
    const Case cases[] = {
        {"blocks.jpg", makeBlockJpeg(), "public.jpeg", true},
        {"blocks.png", makeBlockPng(), "public.png", true},
        {"blocks.webp", makeBlockWebP(), "org.webmproject.webp", false},
        {"blocks.psd", makeBlockPsd(), "com.adobe.photoshop-image", true},
        {"blocks.jp2", makeBlockJp2(), "public.jpeg-2000", true},
    };
    ScratchFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(folder / c.name, c.file);
        const ToolRun run = runTool({folder / c.name});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out.starts_with("Original\tFile / Type\t"s + c.type + "\n")) << run.out;
        EXPECT_EQ(blockRecords(run.out), c.holdsIptc ? kBlockRecords : withoutIptc(kBlockRecords)) << run.out;
    }
}

// A damaged or unreadable text chunk is left out; the size and every other chunk stay, so
// the report is the one of the file without that chunk.
TEST(BlockReports, ADamagedPngTextChunkCostsOnlyItself) {
    struct Case {
        const char* name;
        FixtureBytes chunk;
        std::string_view type;
    };
    const FixtureBytes broken = textBytes("no zlib stream");
    const FixtureBytes cut = [] {
        FixtureBytes packed = deflate(textBytes(kXmpPacket));
        packed.resize(packed.size() / 2);
        return packed;
    }();
    const Case cases[] = {
        {"a zTXt chunk whose text is no zlib stream", keyword("Comment") + FixtureBytes{0} + broken, "zTXt"},
        {"a zTXt chunk of another compression method", keyword("Comment") + FixtureBytes{1} + deflate(broken), "zTXt"},
        {"an iTXt chunk whose text breaks off", keyword("Comment") + FixtureBytes{1, 0} + keyword("en") + keyword("") + cut,
         "iTXt"},
        {"an iTXt chunk of another compression method",
         keyword("Author") + FixtureBytes{0, 1} + keyword("en") + keyword("") + textBytes("plain"), "iTXt"},
        {"an iTXt chunk of an unknown compression flag",
         keyword("Author") + FixtureBytes{2, 0} + keyword("en") + keyword("") + textBytes("plain"), "iTXt"},
        {"an XMP chunk whose packet is no zlib stream",
         keyword("XML:com.adobe.xmp") + FixtureBytes{1, 0} + keyword("") + keyword("") + broken, "iTXt"},
        // A packet padded to far more than the file may unpack to, from a few kilobytes: read,
        // it would give its rating in place of the packet after it.
        {"an XMP chunk that unpacks past what the file may unpack to",
         keyword("XML:com.adobe.xmp") + FixtureBytes{1, 0} + keyword("") + keyword("") +
             deflate(textBytes(std::string(kXmpPacket).replace(kXmpPacket.find("\"3\""), 3, "\"5\"") +
                               std::string(8u << 20, ' '))),
         "iTXt"},
        {"a raw profile whose count runs past its text",
         keyword("Raw profile type iptc") + FixtureBytes{0} + deflate(textBytes("\niptc\n999\n1c02")), "zTXt"},
    };
    ScratchFolder folder;
    const FixtureBytes whole = makeBlockPng();
    writeFile(folder / "whole.png", whole);
    const ToolRun reference = runTool({folder / "whole.png"});
    ASSERT_EQ(blockRecords(reference.out), kBlockRecords) << reference.out;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FixtureBytes damaged = makeBlockPng({{c.type, c.chunk}});
        writeFile(folder / "damaged.png", damaged);
        const ToolRun run = runTool({folder / "damaged.png"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        std::string expected = reference.out;
        const std::string size = "File / FileSize\t";
        expected.replace(expected.find(size) + size.size(), std::to_string(whole.size()).size(),
                         std::to_string(damaged.size()));
        EXPECT_EQ(run.out, expected);
    }
}

} // namespace
