// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/tga_header.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "still_format_fixtures.hpp"

namespace {

// TGA headers, little-endian as they are stored.
struct Tga : BasicByteWriter<Tga> {
    // The order is fixed here, so the multi-byte fields of a header come out low byte first: a
    // width of 640 (0x0280) is stored as 80 02.
    Tga() : BasicByteWriter(ByteOrder::littleEndian) {}

    // Appends 18 bytes, the whole fixed part of a TGA header, and returns the writer so that a row
    // can go on with the image ID, as in .text("hello"). TgaCase holds its Tga by value, so the
    // row keeps a copy after the temporary writer is gone.
    Tga& header(std::uint8_t idLength, std::uint8_t colorMapType, std::uint8_t imageType,
                std::uint16_t mapLength, std::uint8_t mapBits, std::uint16_t width,
                std::uint16_t height, std::uint8_t depth, std::uint8_t descriptor) {
        // The three fields written as 0 are the index of the first colour-map entry and the x and
        // y origin of the image; no row varies them.
        return u8(idLength)
            .u8(colorMapType)
            .u8(imageType)
            .u16(0)
            .u16(mapLength)
            .u8(mapBits)
            .u16(0)
            .u16(0)
            .u16(width)
            .u16(height)
            .u8(depth)
            .u8(descriptor);
    }
};

// "type widthxheight depth alpha rle origin id", or empty for none.
std::string describe(const std::optional<TgaHeader>& header) {
    // A rejected header gives the empty text, which a described header cannot equal, so one string
    // comparison covers both outcomes.
    if (!header) return "";
    // Indexed by the value of colorType, so the names must stay in the order of its enumerators.
    const char* const types[] = {"mapped", "true", "gray"};
    // The flags appear only when set: descriptor 0x28 reads as "a8 top", 0x11 as "a1 right".
    return std::string(types[static_cast<int>(header->colorType)]) + " " +
           std::to_string(header->width) + "x" + std::to_string(header->height) + " " +
           std::to_string(header->pixelDepth) + " a" + std::to_string(header->alphaBits) +
           (header->runLengthEncoded ? " rle" : "") + (header->topToBottom ? " top" : "") +
           (header->rightToLeft ? " right" : "") + " id" + std::to_string(header->imageId.size());
}

struct TgaCase {
    const char* name;
    Tga tga;
    // The text expected from describe; empty when the reader must reject the header.
    std::string header;
};

// clang-format off
const TgaCase kTgaCases[] = {
    {"TrueColorWithAlpha", Tga().header(0, 0, 2, 0, 0, 4, 2, 32, 0x28), "true 4x2 32 a8 top id0"},
    {"RunLengthTrueColor", Tga().header(0, 0, 10, 0, 0, 640, 480, 24, 0), "true 640x480 24 a0 rle id0"},
    {"FifteenBits", Tga().header(0, 0, 2, 0, 0, 1, 1, 15, 0), "true 1x1 15 a0 id0"},
    {"SixteenBitsWithAnAlphaBit", Tga().header(0, 0, 2, 0, 0, 1, 1, 16, 0x11), "true 1x1 16 a1 right id0"},
    {"ColorMapped", Tga().header(0, 1, 1, 256, 24, 2, 2, 8, 0), "mapped 2x2 8 a0 id0"},
    {"ColorMappedWithAnAlphaMap", Tga().header(0, 1, 9, 16, 32, 2, 2, 8, 8), "mapped 2x2 8 a8 rle id0"},
    {"Gray", Tga().header(0, 0, 3, 0, 0, 2, 2, 8, 0), "gray 2x2 8 a0 id0"},
    {"GrayWithAlpha", Tga().header(0, 0, 11, 0, 0, 2, 2, 16, 8), "gray 2x2 16 a8 rle id0"},
    // A colour map may come with any image; a true-colour image does not use it.
    {"TrueColorWithAColorMap", Tga().header(0, 1, 2, 2, 24, 1, 1, 24, 0), "true 1x1 24 a0 id0"},
    {"ImageId", Tga().header(5, 0, 2, 0, 0, 1, 1, 24, 0).text("hello"), "true 1x1 24 a0 id5"},
    {"ImageIdCut", Tga().header(200, 0, 2, 0, 0, 1, 1, 24, 0).text("hi"), "true 1x1 24 a0 id2"},
    // Fields no TGA image has.
    {"NoImageData", Tga().header(0, 0, 0, 0, 0, 1, 1, 24, 0), ""},
    {"UnknownImageType", Tga().header(0, 0, 4, 0, 0, 1, 1, 24, 0), ""},
    {"HuffmanImageType", Tga().header(0, 1, 32, 2, 24, 1, 1, 8, 0), ""},
    {"ColorMapTypeTwo", Tga().header(0, 2, 2, 0, 0, 1, 1, 24, 0), ""},
    {"ColorMappedWithoutAMap", Tga().header(0, 0, 1, 0, 0, 1, 1, 8, 0), ""},
    {"MapOfNoEntries", Tga().header(0, 1, 1, 0, 24, 1, 1, 8, 0), ""},
    {"MapEntriesOf12Bits", Tga().header(0, 1, 1, 2, 12, 1, 1, 8, 0), ""},
    {"MapDescribedButAbsent", Tga().header(0, 0, 2, 2, 24, 1, 1, 24, 0), ""},
    {"TrueColorOf8Bits", Tga().header(0, 0, 2, 0, 0, 1, 1, 8, 0), ""},
    {"GrayOf24Bits", Tga().header(0, 0, 3, 0, 0, 1, 1, 24, 0), ""},
    {"MoreAlphaThanThePixel", Tga().header(0, 0, 3, 0, 0, 1, 1, 8, 8), ""},
    {"ReservedDescriptorBits", Tga().header(0, 0, 2, 0, 0, 1, 1, 24, 0x40), ""},
    {"ZeroWidth", Tga().header(0, 0, 2, 0, 0, 0, 1, 24, 0), ""},
    {"ZeroHeight", Tga().header(0, 0, 2, 0, 0, 1, 0, 24, 0), ""},
    {"PngSignature", Tga().text("\x89PNG\r\n\x1A\n").fill(10, 0), ""},
    {"Empty", Tga(), ""},
};
// clang-format on

TEST(TgaHeader, AcceptsOnlyFieldsATgaImageHas) {
    // The PngSignature row is 8 + 10 = 18 bytes long, so it cannot fail for being short: its
    // second byte, 'P', is no colour-map type.
    for (const TgaCase& c : kTgaCases) {
        SCOPED_TRACE(c.name);
        // describe runs in the same full expression, while the temporary copy behind the span
        // still exists.
        EXPECT_EQ(describe(readTgaHeader(ExactCopy(c.tga.bytes()).span())), c.header);
    }
}

TEST(TgaHeader, EveryPrefixOfTheHeaderIsNone) {
    const FixtureBytes full = makeTga();
    // Shows first that the complete fixture is accepted; otherwise the loop below would pass for a
    // reader that rejects everything.
    ASSERT_EQ(describe(readTgaHeader(ExactCopy(full).span())), "true 4x2 32 a8 rle top id0");
    // 18 is the length of the fixed header, so the loop tries 0 to 17 bytes.
    for (std::size_t size = 0; size < 18; ++size)
        EXPECT_FALSE(readTgaHeader(ExactCopy(full, size).span())) << size;
}

} // namespace
