// SPDX-License-Identifier: GPL-2.0-or-later
// Finding an IPTC–IIM block as a file stores it, and walking its datasets: synthetic byte
// layouts, each in an allocation of exactly its size, so that a read past the end is one the
// address sanitizer reports.

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "formats/iptc_datasets.hpp"
#include "formats/jpeg_blocks.hpp"
#include "formats/photoshop_resources.hpp"
#include "formats/psd_header.hpp"
#include "jpeg_writer.hpp"
#include "property_fixtures.hpp"

namespace {

FixtureBytes operator+(FixtureBytes a, const FixtureBytes& b) {
    appendBytes(a, b);
    return a;
}

FixtureBytes text(const std::string& s) {
    return FixtureBytes(s.begin(), s.end());
}

// A dataset with a two-byte length.
FixtureBytes dataset(std::uint8_t record, std::uint8_t number, const std::string& data) {
    return FixtureBytes{kIptcTagMarker, record, number, std::uint8_t(data.size() >> 8),
                        std::uint8_t(data.size())} +
           text(data);
}

// The datasets as "record:number=data" texts.
std::vector<std::string> describeDatasets(const std::vector<IptcDataset>& datasets) {
    std::vector<std::string> described;
    for (const auto& d : datasets) {
        described.push_back(std::to_string(d.record) + ":" + std::to_string(d.number) + "=" +
                            std::string(asChars(d.data)));
    }
    return described;
}

struct DatasetCase {
    const char* name;
    FixtureBytes block;
    std::vector<std::string> expected;
};

const DatasetCase kDatasetCases[] = {
    {"two datasets", dataset(2, 5, "Ab") + dataset(2, 120, "xyz"), {"2:5=Ab", "2:120=xyz"}},
    {"records kept apart",
     dataset(1, 90, "\x1B%G") + dataset(2, 25, "k"),
     {"1:90=\x1B%G", "2:25=k"}},
    {"bytes before a tag marker are passed over",
     FixtureBytes{0, 0, 0} + dataset(2, 5, "A"),
     {"2:5=A"}},
    {"an empty dataset last", dataset(2, 5, "A") + dataset(2, 60, ""), {"2:5=A", "2:60="}},
    {"an extended length of two bytes",
     FixtureBytes{kIptcTagMarker, 2, 120, 0x80, 0x02, 0x00, 0x03} + text("abc"),
     {"2:120=abc"}},
    {"an extended length of four bytes",
     FixtureBytes{kIptcTagMarker, 2, 120, 0x80, 0x04, 0, 0, 0, 2} + text("ab") + dataset(2, 5, "n"),
     {"2:120=ab", "2:5=n"}},
    {"an extended length of more than four bytes ends the walk",
     dataset(2, 5, "A") + FixtureBytes{kIptcTagMarker, 2, 120, 0x80, 0x05, 0, 0, 0, 0, 1, 'x'},
     {"2:5=A"}},
    {"a length past the end ends the walk",
     dataset(2, 5, "A") + FixtureBytes{kIptcTagMarker, 2, 120, 0, 9, 'a'},
     {"2:5=A"}},
    {"an extended length cut short", FixtureBytes{kIptcTagMarker, 2, 120, 0x80, 0x04, 0, 0}, {}},
    {"fewer bytes than a dataset header", FixtureBytes{kIptcTagMarker, 2, 5, 0}, {}},
    {"no tag marker at all", text("no datasets here"), {}},
};

TEST(IptcDatasets, WalksTheDatasetsOfABlock) {
    for (const auto& c : kDatasetCases) {
        SCOPED_TRACE(c.name);
        const ExactCopy bytes(c.block);
        EXPECT_EQ(describeDatasets(readIptcDatasets(bytes.span())), c.expected);
    }
}

// A resource block: signature, id, Pascal name padded to even, length, data padded to even.
FixtureBytes resource(const std::string& signature, std::uint16_t id, const std::string& name,
                      const std::string& data) {
    FixtureBytes block;
    appendPsdResource(block, id, name, textBytes(data), signature);
    return block;
}

// Bytes in which to find the IPTC block, and the block's text.
struct BlockCase {
    const char* name;
    FixtureBytes bytes;
    std::string expected;
};

void expectBlocks(std::span<const BlockCase> cases, std::vector<std::uint8_t> (*find)(ByteSpan)) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExactCopy bytes(c.bytes);
        const FixtureBytes block = find(bytes.span());
        EXPECT_EQ(std::string(block.begin(), block.end()), c.expected);
    }
}

const BlockCase kResourceCases[] = {
    {"one IPTC resource", resource("8BIM", 0x0404, "", "iim"), "iim"},
    {"other resources passed over",
     resource("8BIM", 0x03ED, "", "resolution") + resource("8BIM", 0x0404, "", "iim") +
         resource("8BIM", 0x040C, "", "thumb"),
     "iim"},
    {"names of odd and even length",
     resource("8BIM", 0x03ED, "x", "ab") + resource("8BIM", 0x0404, "ab", "cd"), "cd"},
    {"odd data padded, then a second IPTC resource joined",
     resource("8BIM", 0x0404, "", "abc") + resource("8BIM", 0x0404, "", "de"), "abcde"},
    {"an older signature", resource("PHUT", 0x0404, "", "old"), "old"},
    {"an unknown signature ends the walk",
     resource("8BIM", 0x0404, "", "ab") + resource("XXXX", 0x0404, "", "cd"), "ab"},
    {"a length past the end ends the walk",
     resource("8BIM", 0x0404, "", "ab") + text("8BIM") +
         FixtureBytes{0x04, 0x04, 0, 0, 0, 0, 0, 9, 'x'},
     "ab"},
    {"a name past the end", text("8BIM") + FixtureBytes{0x04, 0x04, 200, 'x'}, ""},
    {"no resources", FixtureBytes{}, ""},
};

TEST(PhotoshopResources, JoinsTheIptcResources) {
    expectBlocks(kResourceCases, findPhotoshopIptcBlock);
}

// A JPEG segment with its two-byte length.
TEST(PhotoshopResources, FindsTheBlockOfAJpegAcrossItsSegments) {
    const FixtureBytes resources = resource("8BIM", 0x0404, "", "datasets of the block");
    const FixtureBytes photoshop = text(std::string("Photoshop 3.0\0", 14));
    // The resource breaks off after ten bytes and goes on in the next APP13 segment; an
    // APP13 segment of another kind between them does not count.
    FixtureBytes first;
    FixtureBytes rest;
    for (std::size_t i = 0; i < resources.size(); ++i)
        (i < 10 ? first : rest).push_back(resources[i]);
    const FixtureBytes soi = {0xFF, 0xD8};
    const FixtureBytes frame = jpegSegment(0xC0, {8, 0, 1, 0, 1, 1, 1, 0x11, 0});
    const FixtureBytes scan =
        jpegSegment(0xDA, {1, 1, 0, 0, 0x3F, 0}) + FixtureBytes{0x3F, 0xFF, 0xD9};
    const ExactCopy jpeg(soi + jpegSegment(0xED, photoshop + first) +
                         jpegSegment(0xED, text("Adobe_CM")) + jpegSegment(0xED, photoshop + rest) +
                         frame + scan);
    const FixtureBytes block = readJpegBlocks(jpeg.span()).metadata.iptc;
    EXPECT_EQ(std::string(block.begin(), block.end()), "datasets of the block");

    const ExactCopy plain(soi + frame + scan);
    EXPECT_TRUE(readJpegBlocks(plain.span()).metadata.iptc.empty());
}

// The header of a Photoshop file: signature, version, reserved bytes, channels, size,
// depth and mode, 26 bytes in all.
FixtureBytes psdHeader() {
    return text("8BPS") +
           FixtureBytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 3};
}

FixtureBytes lengthOf(const FixtureBytes& bytes) {
    const auto length = static_cast<std::uint32_t>(bytes.size());
    return FixtureBytes{std::uint8_t(length >> 24), std::uint8_t(length >> 16),
                        std::uint8_t(length >> 8), std::uint8_t(length)};
}

const FixtureBytes kColorModeData = {1, 2, 3, 4, 5, 6};
const FixtureBytes kPsdResources = resource("8BIM", 0x0404, "", "iim");

const BlockCase kPsdCases[] = {
    {"resources after the colour mode data",
     psdHeader() + lengthOf(kColorModeData) + kColorModeData + lengthOf(kPsdResources) +
         kPsdResources + FixtureBytes{0, 0, 0, 0},
     "iim"},
    {"no colour mode data", psdHeader() + lengthOf({}) + lengthOf(kPsdResources) + kPsdResources,
     "iim"},
    {"resources longer than the file",
     psdHeader() + lengthOf({}) + FixtureBytes{0, 0, 1, 0} + kPsdResources, ""},
    {"colour mode data longer than the file",
     psdHeader() + FixtureBytes{0xFF, 0xFF, 0xFF, 0xFF} + kPsdResources, ""},
    {"another signature",
     text("8BPX") + FixtureBytes(22, 0) + lengthOf({}) + lengthOf(kPsdResources) + kPsdResources,
     ""},
    {"a header cut short", text("8BPS") + FixtureBytes(16, 0), ""},
};

TEST(PhotoshopResources, FindsTheBlockOfAPhotoshopFile) {
    expectBlocks(kPsdCases, [](ByteSpan psd) { return readPsdBlocks(psd).iptc; });
}

} // namespace
