// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/pnm_header.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "still_format_fixtures.hpp"

namespace {

// "kind plain widthxheight max depth tupletype @dataOffset", "little" for a little-endian
// float map; empty for no header.
std::string describe(const std::optional<PnmHeader>& header) {
    if (!header) return "";
    const char* const kinds[] = {"bitmap",    "graymap",   "pixmap",
                                 "arbitrary", "floatGray", "floatColor"};
    return std::string(kinds[static_cast<int>(header->kind)]) + (header->plain ? " plain " : " ") +
           std::to_string(header->width) + "x" + std::to_string(header->height) + " " +
           std::to_string(header->maxValue) + " " + std::to_string(header->depth) + " " +
           header->tupleType + (header->littleEndian ? " little" : "") + " @" +
           std::to_string(header->dataOffset);
}

struct PnmCase {
    const char* name;
    std::string text;
    std::string header;
};

const PnmCase kPnmCases[] = {
    {"PlainBitmap", "P1 8 2\n0 1", "bitmap plain 8x2 1 1  @7"},
    {"PlainGraymap", "P2\n3 2\n15\n1", "graymap plain 3x2 15 1  @10"},
    {"PlainPixmap", "P3 1 1 255 0 0 0", "pixmap plain 1x1 255 3  @11"},
    {"RawBitmap", "P4\n8 2\n\x01\x02", "bitmap 8x2 1 1  @7"},
    {"RawGraymapOf16Bits", "P5 2 1 65535\n\0\0\0\0", "graymap 2x1 65535 1  @13"},
    {"RawPixmapWithComments", "P6 #one\n#two\n 3#three\n2\n255\n....", "pixmap 3x2 255 3  @28"},
    // A comment right after the largest value leaves no blank before the samples.
    {"CommentRightAfterTheLastToken", "P5 1 1 255#c\nx", "graymap 1x1 255 1  @10"},
    {"FloatColorLittleEndian", "PF\n2 2\n-1.0\n....", "floatColor 2x2 0 3  little @12"},
    {"FloatGrayBigEndian", "Pf 2 2 1.5e0\n....", "floatGray 2x2 0 1  @13"},
    {"Pam", "P7\nWIDTH 2\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\nxx",
     "arbitrary 2x3 255 4 RGB_ALPHA @65"},
    {"PamOfTwoTupleTypeLinesAndComments",
     "P7\n# c\n WIDTH  1 \nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE A\nTUPLTYPE B\nENDHDR\n",
     "arbitrary 1x1 1 1 A B @73"},
    {"PamWithoutTupleType", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n",
     "arbitrary 1x1 255 3  @46"},
    // Tokens that are no number in range, or that might go on past the span.
    {"LargestValueZero", "P5 1 1 0\n.", ""},
    {"LargestValueTooLarge", "P5 1 1 65536\n.", ""},
    {"ZeroWidth", "P6 0 1 255\n...", ""},
    {"WidthTooLarge", "P6 2147483648 1 255\n...", ""},
    {"NegativeHeight", "P6 1 -1 255\n...", ""},
    {"LastTokenAtTheEnd", "P5 1 1 255", ""},
    {"CommentToTheEnd", "P5 1 1 # no end", ""},
    {"NoBlankAfterTheMagic", "P61 1 255\n...", ""},
    {"FloatScaleNotANumber", "PF 1 1 one\n....", ""},
    {"PamMissingDepth", "P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 255\nENDHDR\n", ""},
    {"PamUnknownKeyword", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nCOLOR red\nENDHDR\n", ""},
    {"PamWithoutEnd", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n", ""},
    {"PamMagicWithoutItsLine", "P7 332\n", ""},
    {"OtherMagic", "P8 1 1 255\n", ""},
    {"Text", "Photos of the summer\n", ""},
    {"Empty", "", ""},
};

TEST(PnmHeader, ReadsTheHeaderOfEveryKind) {
    for (const PnmCase& c : kPnmCases) {
        SCOPED_TRACE(c.name);
        const ByteWriter bytes = ByteWriter().text(c.text);
        EXPECT_EQ(describe(readPnmHeader(ExactCopy(bytes.bytes()).span())), c.header);
    }
}

// A header cut anywhere before its samples is none: its last number might go on.
TEST(PnmHeader, EveryPrefixBeforeTheSamplesIsNoHeader) {
    for (const FixtureBytes& full : {makePpm(), makePam()}) {
        const auto whole = readPnmHeader(ExactCopy(full).span());
        ASSERT_TRUE(whole);
        for (std::size_t size = 0; size <= full.size(); ++size) {
            SCOPED_TRACE(testing::Message() << "prefix of " << size << " bytes");
            EXPECT_EQ(readPnmHeader(ExactCopy(full, size).span()).has_value(),
                      size > whole->dataOffset - 1);
        }
    }
}

TEST(PnmHeader, AHeaderLongerThan64KiBIsNone) {
    const std::string comments(70 * 1024, ' ');
    EXPECT_FALSE(readPnmHeader(
        ExactCopy(ByteWriter().text("P6" + comments + "1 1 255\n...").bytes()).span()));
    EXPECT_TRUE(readPnmHeader(
        ExactCopy(ByteWriter().text("P6" + comments.substr(0, 60 * 1024) + "1 1 255\n...").bytes())
            .span()));
}

} // namespace
