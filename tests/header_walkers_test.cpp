// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "formats/jp2_header.hpp"
#include "formats/phase_one_block.hpp"
#include "formats/psd_header.hpp"
#include "formats/raf_header.hpp"
#include "property_fixtures.hpp"

namespace {

// Checks that the readers of Phase One, PSD, JP2 and RAF headers return whole records and stop at
// broken ones. The tests build well-formed bytes, break them by cutting them short or overwriting
// a length, count or offset, and compare what the reader still finds. Tags and ids differ from
// record to record, so a test can tell which records were kept and not just how many.
FixtureBytes cut(const FixtureBytes& bytes, std::size_t length) {
    return FixtureBytes(
        bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

// A Phase One block whose directory states the count and holds the given whole entries.
FixtureBytes makePhaseOneBlock(bool littleEndian, std::uint32_t count, std::uint32_t entries) {
    const ByteOrder order = byteOrderOf(littleEndian);
    FixtureBytes block;
    // Eight bytes of signature, then the directory's offset, 12, which is where the next field
    // lands. The directory is the count, a zero and 16 bytes per entry, so entries start at 20.
    appendText(block, littleEndian ? "IIII\x01waR" : "MMMMRaw\x01");
    appendU32(block, 12, order);
    appendU32(block, count, order);
    appendU32(block, 0, order);
    for (std::uint32_t n = 0; n < entries; ++n) {
        // The u suffixes matter: the list's type is deduced, which needs all four values to be of
        // one type.
        for (std::uint32_t value : {0x100 + n, 1u, 4u, 1000 + n})
            appendU32(block, value, order);
    }
    return block;
}

TEST(PhaseOneBlock, ReadsNoMoreEntriesThanTheBlockHolds) {
    struct Case {
        const char* name;
        FixtureBytes block;
        std::size_t entries;
    };
    // The cut at 12 + 8 + 16 * 2 + 7 = 59 bytes leaves 7 of the third entry's 16, so two entries
    // count. The cut at 14 leaves 2 of the count's 4 bytes.
    const Case cases[] = {
        {"little-endian", makePhaseOneBlock(true, 3, 3), 3},
        {"big-endian", makePhaseOneBlock(false, 3, 3), 3},
        {"a count past the bytes", makePhaseOneBlock(true, 0xFFFFFFFF, 2), 2},
        {"an entry cut short", cut(makePhaseOneBlock(true, 3, 3), 12 + 8 + 16 * 2 + 7), 2},
        {"a directory past the end", cut(makePhaseOneBlock(true, 3, 3), 14), 0},
        {"no Phase One block", FixtureBytes{'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PhaseOneEntry> entries = readPhaseOneEntries(c.block, 100);
        ASSERT_EQ(entries.size(), c.entries);
        // back() needs an entry to exist. Tags and values rise by one per entry, so the last one
        // shows that the entries kept are the leading ones.
        if (!entries.empty()) {
            EXPECT_EQ(entries.back().tag, 0x100 + c.entries - 1);
            EXPECT_EQ(entries.back().value, 1000 + c.entries - 1);
        }
    }
    // The second argument caps the result even when the block holds more entries.
    EXPECT_EQ(readPhaseOneEntries(makePhaseOneBlock(true, 3, 3), 1).size(), 1u);
}

struct ResourceIds : PsdResourceHandler {
    std::vector<std::uint16_t> ids;
    WalkStep visitResource(const PsdResource& resource) override {
        ids.push_back(resource.id);
        return WalkStep::proceed;
    }
};

TEST(PsdHeader, WalksWholeResourcesOnly) {
    FixtureBytes section;
    appendPsdResource(section, 1000, "odd", {1, 2, 3});
    appendPsdResource(section, 1001, "", {4, 5});
    // Signature, id, name, data length and data. The name "odd" takes 4 bytes with its length
    // byte, and the 3 data bytes are padded to 4, so the second resource starts at 18.
    const std::size_t firstLength = 4 + 2 + 4 + 4 + 4;
    struct Case {
        const char* name;
        FixtureBytes section;
        std::vector<std::uint16_t> ids;
    };
    FixtureBytes unknownSignature = section;
    unknownSignature[firstLength] = 'X';
    FixtureBytes hugeLength = section;
    // The second resource's empty name takes 2 bytes, which puts its data length at 26 and its
    // data at 30. In 32 bits, 30 + 0xFFFFFFF0 would wrap to 14, an offset inside the section, so
    // the length has to be compared without such a wrap.
    patchBig32(hugeLength, firstLength + 4 + 2 + 2, 0xFFFFFFF0);
    const Case cases[] = {
        {"two resources", section, {1000, 1001}},
        {"the second cut short", cut(section, section.size() - 1), {1000}},
        {"an unknown signature", unknownSignature, {1000}},
        {"a data length past the section", hugeLength, {1000}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResourceIds handler;
        walkPsdResources(c.section, handler);
        EXPECT_EQ(handler.ids, c.ids);
    }
}

TEST(PsdHeader, ReadsTheHeaderAndFindsTheResources) {
    const FixtureBytes psd = makePsd(3, 3, 72, {});
    const auto header = readPsdHeader(psd);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 5u);
    EXPECT_EQ(header->height, 4u);
    EXPECT_EQ(header->depth, 16u);
    EXPECT_FALSE(header->imageResources.empty());
    // One byte short of the 26 bytes of a PSD header, so there is no result at all.
    EXPECT_FALSE(readPsdHeader(cut(psd, 25)));
    // A resources section longer than the file leaves the header without resources.
    const auto broken = readPsdHeader(cut(psd, 40));
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->imageResources.empty());
}

TEST(Jp2Header, FindsTheHeaderBoxesAndStopsAtBrokenBoxes) {
    const FixtureBytes jp2 = makeJp2(10, {}, 3780);
    const auto header = readJp2Header(jp2);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 7u);
    EXPECT_EQ(header->bitsPerComponent, 9u);
    EXPECT_EQ(header->enumeratedColourSpace, kJp2ColourSpaceSrgb);
    ASSERT_TRUE(header->displayResolution);
    EXPECT_EQ(header->displayResolution->horizontal, 3780.0);

    struct Case {
        const char* name;
        std::uint64_t lengthAt8; // the ftyp box's length field
        bool found;
    };
    // The ftyp box begins at 12; a length below its header, past the file, or of 64 bits
    // that runs past the file ends the walk before the header box.
    const Case cases[] = {{"a length below the header", 4, false},
                          {"a length past the file", 0x7FFFFFFF, false},
                          {"a 64-bit length", 1, false},
                          {"to the end of the file", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Patched on a fresh copy, so one case's length does not carry over into the next.
        FixtureBytes broken = jp2;
        patchBig32(broken, 12, c.lengthAt8);
        EXPECT_EQ(readJp2Header(broken).has_value(), c.found);
    }
}

// A RAF directory stating the count and holding the records, each a size of 4 bytes.
FixtureBytes makeRafDirectory(std::uint32_t count, std::uint16_t records) {
    FixtureBytes directory;
    appendBig32(directory, count);
    for (std::uint16_t n = 0; n < records; ++n) {
        appendBig16(directory, 0x100 + n);
        appendBig16(directory, 4);
        appendBig32(directory, 0x0FA0'1788); // height 4000, width 6024
    }
    return directory;
}

TEST(RafHeader, ReadsWholeRecordsWithinTheirBudget) {
    const FixtureBytes whole = makeRafDirectory(3, 3);
    const struct {
        const char* name;
        FixtureBytes directory;
        std::size_t records;
    } cases[] = {
        {"whole", whole, 3},
        {"cut inside the last record", cut(whole, whole.size() - 1), 2},
        {"cut inside a record's header", cut(whole, 4 + 8 + 2), 1},
        {"a count beyond its records", makeRafDirectory(9, 2), 2},
        {"a count beyond the budget", makeRafDirectory(kRafMaxRecords + 1, 2), 0},
        {"no count", cut(whole, 3), 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(readRafRecords(ExactCopy(test.directory).span()).size(), test.records);
    }
    // Tag 0x101 is the second record. Its high half, 0x0FA0, is the height 4000 and its low half,
    // 0x1788, the width 6024.
    const auto size = readRafSize(ExactCopy(whole).span(), 0x101);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 6024);
    EXPECT_EQ(size->height, 4000);
}

TEST(RafHeader, CutsItsDirectoryToTheFile) {
    FixtureBytes file = textBytes("FUJIFILMCCD-RAW ");
    appendFill(file, 108 - file.size());
    patchBig32(file, 92, 100);    // the directory from 100, claiming 1000 bytes
    patchBig32(file, 96, 1000);
    // A named copy keeps the bytes alive while the header's directory is looked at in the
    // statements below.
    const ExactCopy exact(file);
    const auto header = readRafHeader(exact.span());
    ASSERT_TRUE(header);
    // 108 bytes of file less the offset 100 leave 8, whatever the stated 1000.
    EXPECT_EQ(header->directory.size(), 8u);
    patchBig32(file, 92, 5000); // the directory past the end
    const ExactCopy past(file);
    const auto pastHeader = readRafHeader(past.span());
    ASSERT_TRUE(pastHeader);
    EXPECT_TRUE(pastHeader->directory.empty());
    // The directory's offset and length fill bytes 92 to 99, so a file of 99 bytes lacks the last
    // byte of the length and gives no header.
    EXPECT_FALSE(readRafHeader(ExactCopy(cut(file, 99)).span()));
}

} // namespace
