// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/embedded_image_header.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "still_format_fixtures.hpp"

namespace {

// Feeds hand-built PNG streams to the header reader and checks the size, depth, colour type and
// transparency flag it returns, or that it returns nothing. The streams come either whole from a
// fixture or chunk by chunk behind a signature, which lets a test misplace or shorten a chunk.
// Both bounds are tested on either side: how far the search for tRNS goes, and how many bytes a
// header needs.
TEST(EmbeddedImageHeader, ReadsThePngHeaderAndTransparency) {
    const auto plain = readPngHeader(makePngHeaderStream(48, 32, 16, 2));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width, 48u);
    EXPECT_EQ(plain->height, 32u);
    EXPECT_EQ(plain->bitDepth, 16);
    EXPECT_EQ(plain->colorType, 2);
    EXPECT_FALSE(plain->hasTransparency);
    const auto transparent = readPngHeader(makePngHeaderStream(1, 1, 8, 3, true));
    ASSERT_TRUE(transparent);
    EXPECT_TRUE(transparent->hasTransparency);
}

// tRNS is looked for among the first 64 chunks only.
TEST(EmbeddedImageHeader, LooksForTransparencyAmongTheFirstChunks) {
    // IHDR counts as a chunk: with 62 between, tRNS is the 64th and found; with 63 it is the 65th
    // and missed.
    const std::pair<std::size_t, bool> cases[] = {
        {0, true}, {61, true}, {62, true}, {63, false}, {200, false}};
    for (const auto& [chunksBefore, found] : cases) {
        SCOPED_TRACE(testing::Message() << chunksBefore << " chunks before tRNS");
        FixtureBytes png = pngSignature();
        appendPngChunk(png, "IHDR", FixtureBytes(13, 1));
        for (std::size_t k = 0; k < chunksBefore; ++k)
            appendPngChunk(png, "tEXt", {});
        appendPngChunk(png, "tRNS", {0, 0});
        const auto header = readPngHeader(png);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->hasTransparency, found);
    }
}

TEST(EmbeddedImageHeader, APngCutBeforeItsWholeHeaderIsNone) {
    const FixtureBytes png = makePngHeaderStream(48, 32, 8, 6);
    // The signature's 8 bytes, the chunk's length and type (8) and IHDR's 13 make 29; the CRC
    // after them is not needed.
    for (std::size_t size = 0; size <= png.size(); ++size)
        EXPECT_EQ(readPngHeader(ExactCopy(png, size).span()).has_value(), size >= 8 + 8 + 13)
            << size;
    FixtureBytes shortHeader = pngSignature();
    appendPngChunk(shortHeader, "IHDR", FixtureBytes(12, 1));
    EXPECT_FALSE(readPngHeader(shortHeader));
    // A sound IHDR does not count unless it is the first chunk.
    FixtureBytes notFirst = pngSignature();
    appendPngChunk(notFirst, "tEXt", {'a', 0, 'b'});
    appendPngChunk(notFirst, "IHDR", FixtureBytes(13, 1));
    EXPECT_FALSE(readPngHeader(notFirst));
}

} // namespace
