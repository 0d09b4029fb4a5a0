// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "formats/jpeg_walker.hpp"

namespace {

const std::string kSoi = "\xFF\xD8";
const std::string kApp0 = std::string("\xFF\xE0\x00\x04JF", 6);           // 6 bytes
const std::string kFrame = std::string("\xFF\xC0\x00\x05\x08\x00\x01", 7); // SOF0, 7 bytes
const std::string kScan = std::string("\xFF\xDA\x00\x04\x01\x01", 6);      // SOS, 6 bytes
const std::string kEoi = "\xFF\xD9";

} // namespace

struct JpegHeaderCase {
    const char* name;
    std::string bytes;
    std::size_t length;
    bool complete;
    bool hasFrame;
};

inline void PrintTo(const JpegHeaderCase& c, std::ostream* os) { *os << c.name; }

class JpegHeaderTable : public testing::TestWithParam<JpegHeaderCase> {};

TEST_P(JpegHeaderTable, EndsAfterTheFirstScanHeaderOrWhereTheSegmentsBreakOff) {
    const auto& c = GetParam();
    JpegHandler visitor;
    const JpegHeaderEnd header =
        walkJpegHeader({reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()}, visitor);
    EXPECT_EQ(header.length, c.length);
    EXPECT_EQ(header.complete, c.complete);
    EXPECT_EQ(header.hasFrame, c.hasFrame);
}

INSTANTIATE_TEST_SUITE_P(
    JpegHeaderEnd, JpegHeaderTable,
    testing::Values(
        JpegHeaderCase{"ScanHeaderEndsIt", kSoi + kApp0 + kFrame + kScan + "entropy data", 21, true, true},
        JpegHeaderCase{"EndOfImageEndsIt", kSoi + kApp0 + kEoi + "trailing", 10, true, false},
        JpegHeaderCase{"FillBytesAndRestartMarkersAreSteppedOver",
                       kSoi + "\xFF\xFF" + kApp0 + "\xFF\xD3" + kFrame + kScan, 25, true, true},
        JpegHeaderCase{"OtherBytesWhereAMarkerBelongsBeforeTheFrame",
                       kSoi + kApp0 + std::string(64, '\0'), 8, false, false},
        JpegHeaderCase{"OtherBytesAfterTheFrame", kSoi + kApp0 + kFrame + "xyz", 15, false, true},
        JpegHeaderCase{"SegmentRunningPastTheEnd", kSoi + std::string("\xFF\xE1\x10\x00Exif", 8), 2, false, false},
        JpegHeaderCase{"LengthBelowTwo", kSoi + std::string("\xFF\xE1\x00\x01", 4), 2, false, false},
        JpegHeaderCase{"OnlyTheStartMarker", kSoi, 2, false, false},
        JpegHeaderCase{"FillBytesToTheEnd", kSoi + "\xFF\xFF\xFF", 2, false, false},
        JpegHeaderCase{"TableSegmentsAreNoFrame", kSoi + std::string("\xFF\xC4\x00\x02\xFF\xCC\x00\x02", 8) + kScan, 16,
                       true, false}),
    [](const auto& info) { return std::string(info.param.name); });
