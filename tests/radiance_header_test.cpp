// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/radiance_header.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "still_format_fixtures.hpp"

namespace {

// Checks what readRadianceHeader makes of texts held in memory. Each table row pairs a header text
// with the one-line summary that describe builds from the result, so one string comparison covers
// both the fields and a refused header. Two further tests take the limits: one cuts a good header
// at every length, the other puts its end on either side of 64 KiB.
struct RadianceCase {
    const char* name;
    std::string text;
    // "program format widthxheight axes @dataOffset", or empty for no header.
    std::string header;
};

// Width comes before height whatever the order of the axes, so "-Y 3 +X 5" gives "5x3 -Y+X". An
// empty format leaves two blanks in a row.
std::string describe(const std::optional<RadianceHeader>& header) {
    if (!header) return "";
    return std::string(header->program) + " " + std::string(header->format) + " " +
           std::to_string(header->width) + "x" + std::to_string(header->height) + " " +
           header->majorSign + header->majorAxis + header->minorSign + header->minorAxis + " @" +
           std::to_string(header->dataOffset);
}

// The number after @ counts the bytes through the LF of the resolution line: 11 + 23 + 1 + 10 = 45
// in the first row. The largest size taken is 2147483647; one more gives no header.
const RadianceCase kRadianceCases[] = {
    {"Standard", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 5\nxxxx",
     "RADIANCE 32-bit_rle_rgbe 5x3 -Y+X @45"},
    {"RgbeProgramWithoutFormat", "#?RGBE\n\n-Y 3 +X 5\n", "RGBE  5x3 -Y+X @18"},
    {"CommentsAndVariables",
     "#?RADIANCE\n# made\nEXPOSURE=2\nFORMAT=32-bit_rle_xyze\nSOFTWARE=t\n\n+Y 2 -X 7\n",
     "RADIANCE 32-bit_rle_xyze 7x2 +Y-X @74"},
    // X first: the scanlines run along Y; the sizes still belong to their axes.
    {"ColumnMajor", "#?RADIANCE\n\n+X 640 -Y 480\n", "RADIANCE  640x480 +X-Y @26"},
    {"LargestSize", "#?RADIANCE\n\n-Y 2147483647 +X 1\n", "RADIANCE  1x2147483647 -Y+X @31"},
    {"SizeTooLarge", "#?RADIANCE\n\n-Y 2147483648 +X 1\n", ""},
    {"ZeroSize", "#?RADIANCE\n\n-Y 0 +X 5\n", ""},
    {"SameAxisTwice", "#?RADIANCE\n\n-Y 3 +Y 5\n", ""},
    {"UnknownAxis", "#?RADIANCE\n\n-Z 3 +X 5\n", ""},
    {"NoSizeDigits", "#?RADIANCE\n\n-Y  +X 5\n", ""},
    {"TrailingText", "#?RADIANCE\n\n-Y 3 +X 5 extra\n", ""},
    {"TwoBlanks", "#?RADIANCE\n\n-Y 3  +X 5\n", ""},
    {"ResolutionLineCut", "#?RADIANCE\n\n-Y 3 +X 5", ""},
    {"NoEmptyLine", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n-Y 3 +X 5\n", ""},
    {"NoProgram", "#?\n\n-Y 3 +X 5\n", ""},
    {"NotRadiance", "RADIANCE\n\n-Y 3 +X 5\n", ""},
    {"Empty", "", ""},
};

TEST(RadianceHeader, ReadsTheVariablesAndTheResolutionLine) {
    for (const RadianceCase& c : kRadianceCases) {
        SCOPED_TRACE(c.name);
        const ByteWriter bytes = ByteWriter().text(c.text);
        EXPECT_EQ(describe(readRadianceHeader(ExactCopy(bytes.bytes()).span())), c.header);
    }
}

// Only the whole header, up to the LF after the resolution line, is read.
TEST(RadianceHeader, EveryPrefixBeforeTheResolutionLinesEndIsNoHeader) {
    const FixtureBytes full = makeRadiance();
    const ExactCopy wholeBytes(full);
    const auto whole = readRadianceHeader(wholeBytes.span());
    ASSERT_TRUE(whole);
    EXPECT_EQ(describe(whole), "RADIANCE 32-bit_rle_rgbe 5x3 -Y+X @78");
    // Sizes 0 to 77 must give no header, and those from 78, just past the LF, must give one.
    for (std::size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "prefix of " << size << " bytes");
        EXPECT_EQ(readRadianceHeader(ExactCopy(full, size).span()).has_value(),
                  size >= whole->dataOffset);
    }
}

TEST(RadianceHeader, AHeaderWithoutItsEndWithin64KiBIsNone) {
    const std::string line = "# " + std::string(1000, 'c') + "\n";
    std::string text = "#?RADIANCE\n";
    // Lines of 1003 bytes follow the first 11, so the loop stops after 66 of them, at 66209 bytes,
    // past 65536.
    while (text.size() < 64 * 1024)
        text += line;
    EXPECT_FALSE(
        readRadianceHeader(ExactCopy(ByteWriter().text(text + "\n-Y 1 +X 1\n").bytes()).span()));
    // The cut at 61451 bytes falls inside a comment line: the first LF closes it, the second is
    // the empty line, and the header ends at 61463.
    EXPECT_TRUE(readRadianceHeader(
        ExactCopy(ByteWriter().text(text.substr(0, 60 * 1024 + 11) + "\n\n-Y 1 +X 1\n").bytes())
            .span()));
}

} // namespace
