// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/ico_directory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "still_format_fixtures.hpp"

namespace {

// Icon directories, little-endian as they are stored.
struct Ico : BasicByteWriter<Ico> {
    Ico() : BasicByteWriter(ByteOrder::littleEndian) {}

    // Six bytes: a reserved zero, the kind and the count. With 16 bytes per entry, images can
    // start at 6 + 16 = 22 after one entry and at 38 after two, which is where the offsets in the
    // cases come from.
    Ico& header(std::uint16_t kind, std::uint16_t count) { return u16(0).u16(kind).u16(count); }
    // Sixteen bytes per entry. Size and offset are written as given, and the image bytes must be
    // added separately with fill or u8, so a case can state more than it holds. A width or height
    // of 0 stands for 256, as the case TwoImages expects.
    Ico& entry(std::uint8_t width, std::uint8_t height, std::uint16_t bitCount, std::uint32_t size,
               std::uint32_t offset) {
        return u8(width).u8(height).u8(0).u8(0).u16(1).u16(bitCount).u32(size).u32(offset);
    }
};

// Each entry as "width x height @offset: shown bytes / stated size", "cut" when it breaks off.
std::vector<std::string> describeEntries(const IcoDirectory& directory) {
    std::vector<std::string> log;
    for (const IcoEntry& entry : directory.entries) {
        log.push_back(std::to_string(entry.width) + "x" + std::to_string(entry.height) + "@" +
                      std::to_string(entry.offset) + ":" + std::to_string(entry.data.size()) + "/" +
                      std::to_string(entry.size) + (entry.complete ? "" : " cut"));
    }
    return log;
}

struct DirectoryCase {
    const char* name;
    Ico ico;
    // True for cursors as well, which are kind 2 in the header.
    bool isIcon;
    // Compared only when a directory is expected, so the rejected cases leave it empty.
    std::vector<std::string> entries;
};

// clang-format off
const DirectoryCase kDirectoryCases[] = {
    {"TwoImages", Ico().header(1, 2).entry(16, 16, 32, 4, 38).entry(0, 0, 32, 2, 42).fill(6, 0xAA), true,
     {"16x16@38:4/4", "256x256@42:2/2"}},
    {"Cursor", Ico().header(2, 1).entry(32, 32, 5, 1, 22).u8(0), true, {"32x32@22:1/1"}},
    // Lying sizes and offsets: the bytes are cut to the span, or left out.
    {"SizePastTheSpan", Ico().header(1, 1).entry(16, 16, 8, 100, 22).fill(10, 0), true, {"16x16@22:10/100 cut"}},
    {"LargestSize", Ico().header(1, 1).entry(16, 16, 8, 0xFFFF'FFFF, 22).fill(3, 0), true,
     {"16x16@22:3/4294967295 cut"}},
    {"LaterOffsetPastTheSpan", Ico().header(1, 2).entry(1, 1, 8, 1, 38).entry(1, 1, 8, 1, 0xFFFF'FFF0).u8(0), true,
     {"1x1@38:1/1", "1x1@4294967280:0/1 cut"}},
    {"LaterOffsetInsideTheDirectory", Ico().header(1, 2).entry(1, 1, 8, 1, 38).entry(1, 1, 8, 4, 6).u8(0), true,
     {"1x1@38:1/1", "1x1@6:0/4 cut"}},
    // A directory that breaks off keeps its whole entries.
    {"DirectoryCutAfterOneEntry", Ico().header(1, 3).entry(8, 8, 8, 4, 54).fill(10, 0), true, {"8x8@54:0/4 cut"}},
    // Weak signs that are no icon.
    {"NoImage", Ico().header(1, 0), false, {}},
    {"OtherKind", Ico().header(3, 1).entry(1, 1, 8, 1, 22).u8(0), false, {}},
    {"ReservedNotZero", Ico().u16(1).u16(1).u16(1).entry(1, 1, 8, 1, 22).u8(0), false, {}},
    {"FirstOffsetInsideTheDirectory", Ico().header(1, 1).entry(1, 1, 8, 1, 21).fill(2, 0), false, {}},
    {"FirstImageEmpty", Ico().header(1, 1).entry(1, 1, 8, 0, 22), false, {}},
    {"FirstEntryCut", Ico().header(1, 1).fill(15, 0), false, {}},
    {"HeaderOnly", Ico().header(1, 1), false, {}},
    {"Empty", Ico(), false, {}},
};
// clang-format on

TEST(IcoDirectory, ReadsTheEntriesThatLieWithinTheSpan) {
    for (const DirectoryCase& c : kDirectoryCases) {
        SCOPED_TRACE(c.name);
        // The copied bytes live only until the end of this statement. That is enough because
        // describeEntries takes just the size of each entry's data and does not read the bytes.
        const std::optional<IcoDirectory> directory =
            readIcoDirectory(ExactCopy(c.ico.bytes()).span(), 100);
        // A mismatch ends the whole test here, so later cases do not run after it.
        ASSERT_EQ(directory.has_value(), c.isIcon);
        if (directory) {
            EXPECT_EQ(describeEntries(*directory), c.entries);
        }
    }
}

TEST(IcoDirectory, ReadsNoMoreEntriesThanAsked) {
    Ico ico;
    ico.header(1, 5);
    // Five entries end at 6 + 5 * 16 = 86, so the one-byte images lie at 86 to 90, and the five
    // filled bytes below supply them.
    for (std::uint32_t k = 0; k < 5; ++k)
        ico.entry(1, 1, 8, 1, 86 + k);
    ico.fill(5, 0);
    const auto directory = readIcoDirectory(ExactCopy(ico.bytes()).span(), 3);
    ASSERT_TRUE(directory);
    // The count stays as the header states it, although the limit of 3 stopped the reading
    // earlier. A caller can thus tell that entries were left out.
    EXPECT_EQ(directory->declaredCount, 5);
    EXPECT_EQ(describeEntries(*directory),
              (std::vector<std::string>{"1x1@86:1/1", "1x1@87:1/1", "1x1@88:1/1"}));
}

// A file cut anywhere keeps every entry whose 16 bytes it holds, each with the part of its
// image that it holds; cut inside the first entry, it is no icon.
TEST(IcoDirectory, EveryPrefixKeepsTheEntriesItHolds) {
    const FixtureBytes icon = makeTwoImageIcon();
    const auto whole = readIcoDirectory(icon, 10);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->entries.size(), 2u);
    for (std::size_t size = 0; size <= icon.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "prefix of " << size << " bytes");
        const auto cut = readIcoDirectory(ExactCopy(icon, size).span(), 10);
        // The first entry is whole at 6 + 16 = 22 bytes. The second needs another 16, which gives
        // the 38 used below.
        ASSERT_EQ(cut.has_value(), size >= 22);
        if (!cut) continue;
        EXPECT_EQ(cut->entries.size(), size >= 38 ? 2u : 1u);
        for (std::size_t k = 0; k < cut->entries.size(); ++k) {
            const IcoEntry& entry = cut->entries[k];
            // The comparison comes first because the subtraction is unsigned and would wrap for a
            // prefix that ends before the image. An image of 4 bytes at offset 38 has 2 bytes held
            // in a prefix of 40, and none in a prefix of 30.
            const std::size_t held =
                size > entry.offset ? std::min<std::size_t>(size - entry.offset, entry.size) : 0;
            EXPECT_EQ(entry.data.size(), held);
            // An entry counts as complete exactly when every byte of its stated size is held, even
            // though its directory entry was readable much earlier.
            EXPECT_EQ(entry.complete, held == entry.size);
        }
    }
}

struct BitmapCase {
    const char* name;
    ByteWriter bytes;
    // No value means that the bytes must be refused as a header; the height of such a case is then
    // not looked at.
    std::optional<std::uint16_t> bitCount;
    // The height as the header states it. An icon's bitmap counts image and mask rows together,
    // and the reader does not halve it: a 16 by 32 header is expected to give 32.
    std::int32_t height;
};

// clang-format off
const BitmapCase kBitmapCases[] = {
    {"InfoHeader", ByteWriter(ByteOrder::littleEndian).u32(40).u32(16).u32(32).u16(1).u16(4).fill(24, 0), 4, 32},
    {"V5Header", ByteWriter(ByteOrder::littleEndian).u32(124).u32(16).u32(32).u16(1).u16(32).fill(108, 0), 32, 32},
    {"CoreHeader", ByteWriter(ByteOrder::littleEndian).u32(12).u16(8).u16(16).u16(1).u16(1), 1, 16},
    {"InfoHeaderCutBeforeTheBitCount", ByteWriter(ByteOrder::littleEndian).u32(40).u32(16).u32(32).u16(1).u8(4),
     std::nullopt, 0},
    {"UnknownHeaderSize", ByteWriter(ByteOrder::littleEndian).u32(20).u32(16).u32(32).u16(1).u16(4).fill(4, 0),
     std::nullopt, 0},
    {"HeaderSizeOfAllOnes", ByteWriter(ByteOrder::littleEndian).u32(0xFFFF'FFFF).u32(16).u32(32).u16(1).u16(4),
     std::nullopt, 0},
    {"PngSignature", ByteWriter().text("\x89PNG\r\n\x1A\n").fill(20, 0), std::nullopt, 0},
    {"Empty", ByteWriter(), std::nullopt, 0},
};
// clang-format on

TEST(IcoDirectory, ReadsTheBitmapInfoHeader) {
    // The bit count lies at a different place in each header form: at byte 14 after the 32-bit
    // dimensions of the 40 and 124 byte headers, at byte 10 after the 16-bit ones of the 12 byte
    // header. The cut case ends after 15 bytes, in the middle of that field.
    for (const BitmapCase& c : kBitmapCases) {
        SCOPED_TRACE(c.name);
        const auto header = readIcoBitmapHeader(ExactCopy(c.bytes.bytes()).span());
        ASSERT_EQ(header.has_value(), c.bitCount.has_value());
        if (!header) continue;
        EXPECT_EQ(header->bitCount, *c.bitCount);
        EXPECT_EQ(header->height, c.height);
    }
}

} // namespace
