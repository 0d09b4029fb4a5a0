// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/jpeg_walker.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "formats/jpeg_markers.hpp"

namespace {

// Logs each segment as "marker@markerOffset+payloadOffset:payloadSize" and checks that the
// payload is the span's own bytes at its offset; stops at the given segment.
struct RecordingHandler : JpegHandler {
    ByteSpan walked;
    std::size_t stopAt = SIZE_MAX;
    WalkStep otherwise = WalkStep::proceed;
    std::vector<std::string> log;
    std::vector<std::uint64_t> ends; // the first byte after each segment

    explicit RecordingHandler(ByteSpan bytes) : walked(bytes) {}

    WalkStep visitSegment(const JpegSegment& segment) override {
        char line[64];
        std::snprintf(line, sizeof line, "%02X@%llu+%llu:%zu", segment.marker,
                      static_cast<unsigned long long>(segment.markerOffset),
                      static_cast<unsigned long long>(segment.payloadOffset),
                      segment.payload.size());
        log.emplace_back(line);
        EXPECT_EQ(walked[segment.markerOffset], kJpegMarkerPrefix);
        EXPECT_EQ(walked[segment.markerOffset + 1], segment.marker);
        if (!segment.payload.empty()) {
            EXPECT_EQ(segment.payload.data(), walked.data() + segment.payloadOffset);
        }
        ends.push_back(segment.payloadOffset + segment.payload.size());
        return log.size() - 1 == stopAt ? WalkStep::stop : otherwise;
    }
};

struct Walk {
    JpegHeaderEnd end;
    std::vector<std::string> log;
    std::vector<std::uint64_t> ends;
};

Walk walk(ByteSpan bytes, std::size_t stopAt = SIZE_MAX, WalkStep otherwise = WalkStep::proceed) {
    RecordingHandler handler(bytes);
    handler.stopAt = stopAt;
    handler.otherwise = otherwise;
    const JpegHeaderEnd end = walkJpegHeader(bytes, handler);
    return {end, handler.log, handler.ends};
}

// Marker segments, written big-endian as JPEG has them.
struct Jpeg : BasicByteWriter<Jpeg> {
    Jpeg() : BasicByteWriter(ByteOrder::bigEndian) {}

    Jpeg& soi() { return marker(kJpegSOI); }
    Jpeg& marker(std::uint8_t code) { return u8(kJpegMarkerPrefix).u8(code); }
    Jpeg& fillBytes(std::size_t count) { return fill(count, kJpegMarkerPrefix); }
    // A segment whose length field counts its own two bytes and the payload.
    Jpeg& segment(std::uint8_t code, std::size_t payloadSize) {
        return segmentWithLength(code, static_cast<std::uint16_t>(payloadSize + 2), payloadSize);
    }
    Jpeg& segmentWithLength(std::uint8_t code, std::uint16_t length, std::size_t payloadSize) {
        marker(code).u16(length);
        for (std::size_t k = 0; k < payloadSize; ++k)
            u8(static_cast<std::uint8_t>(0x11 + k));
        return *this;
    }
};

struct HeaderCase {
    const char* name;
    Jpeg jpeg;
    std::vector<std::string> log;
    std::uint64_t length;
    bool complete;
    bool hasFrame;
};

// clang-format off
const HeaderCase kHeaderCases[] = {
    {"ScanHeaderEndsIt", Jpeg().soi().segment(0xE0, 14).segment(0xC0, 15).segment(0xDA, 10).text("entropy\xFF"),
     {"E0@2+6:14", "C0@20+24:15", "DA@39+43:10"}, 53, true, true},
    {"EndOfImageEndsIt", Jpeg().soi().segment(0xE1, 4).marker(kJpegEOI).text("trailing"),
     {"E1@2+6:4", "D9@10+12:0"}, 12, true, false},
    {"FillByteRightAfterTheStartOfImage", Jpeg().soi().fillBytes(1).segment(0xE2, 4).segment(0xDA, 0),
     {"E2@3+7:4", "DA@11+15:0"}, 15, true, false},
    {"ManyFillBytesAndStandAloneMarkers",
     Jpeg().soi().fillBytes(3).marker(0xD3).fillBytes(1).marker(kJpegTEM).segment(0xFE, 1).fillBytes(2).segment(0xDA, 0),
     {"D3@5+7:0", "01@8+10:0", "FE@10+14:1", "DA@17+21:0"}, 21, true, false},
    {"EmptyPayloadIsASegment", Jpeg().soi().segment(0xE0, 0).marker(kJpegEOI), {"E0@2+6:0", "D9@6+8:0"}, 8, true,
     false},
    {"TablesAndArithmeticCodingAreNoFrame",
     Jpeg().soi().segment(kJpegDHT, 1).segment(kJpegJPG, 1).segment(kJpegDAC, 1).segment(0xDA, 0),
     {"C4@2+6:1", "C8@7+11:1", "CC@12+16:1", "DA@17+21:0"}, 21, true, false},
    {"ProgressiveFrameIsAFrame", Jpeg().soi().segment(0xC2, 6).marker(kJpegEOI), {"C2@2+6:6", "D9@12+14:0"}, 14,
     true, true},
    // Where the segments break off, the header ends before the broken marker's fill bytes.
    {"OnlyTheStartOfImage", Jpeg().soi(), {}, 2, false, false},
    {"FillBytesToTheEnd", Jpeg().soi().fillBytes(3), {}, 2, false, false},
    {"OtherByteWhereAMarkerBelongs", Jpeg().soi().segment(0xE0, 2).text("xyz"), {"E0@2+6:2"}, 8, false, false},
    {"MarkerWithoutItsLengthAfterFillBytes", Jpeg().soi().segment(0xE0, 2).fillBytes(2).marker(0xE1), {"E0@2+6:2"}, 8,
     false, false},
    {"MarkerCodeZeroIsNoMarker", Jpeg().soi().segment(0xC0, 6).fillBytes(1).marker(0x00).segment(0xDA, 0), {"C0@2+6:6"},
     12, false, true},
    {"SecondStartOfImage", Jpeg().soi().segment(0xE1, 1).soi().segment(0xDA, 0), {"E1@2+6:1"}, 7, false, false},
    {"MarkerWithoutItsLength", Jpeg().soi().marker(0xE1).text(std::string_view("\0", 1)), {}, 2, false, false},
    {"LengthZero", Jpeg().soi().segmentWithLength(0xE1, 0, 8), {}, 2, false, false},
    {"LengthOne", Jpeg().soi().segmentWithLength(0xE1, 1, 8), {}, 2, false, false},
    {"LengthOneByteTooLong", Jpeg().soi().segment(0xE0, 1).segmentWithLength(0xE1, 7, 4), {"E0@2+6:1"}, 7, false,
     false},
    {"LengthFarTooLong", Jpeg().soi().segmentWithLength(0xE1, 0xFFFF, 16), {}, 2, false, false},
    // A length too short lands the next marker inside the payload.
    {"LengthTooShort", Jpeg().soi().segmentWithLength(0xE1, 4, 6).segment(0xDA, 0), {"E1@2+6:2"}, 8, false, false},
    {"LengthTooShortLandingOnAMarker", Jpeg().soi().segmentWithLength(0xE1, 2, 0).marker(kJpegEOI),
     {"E1@2+6:0", "D9@6+8:0"}, 8, true, false},
    {"LongestSegment", Jpeg().soi().segment(0xE1, 0xFFFD).marker(kJpegEOI), {"E1@2+6:65533", "D9@65539+65541:0"},
     65541, true, false},
    // Without a start-of-image marker nothing is visited.
    {"Empty", Jpeg(), {}, 0, false, false},
    {"HalfAStartOfImage", Jpeg().fillBytes(1), {}, 0, false, false},
    {"FillByteBeforeTheStartOfImage", Jpeg().fillBytes(1).soi().marker(kJpegEOI), {}, 0, false, false},
    {"OtherFirstMarker", Jpeg().marker(kJpegEOI), {}, 0, false, false},
};
// clang-format on

TEST(JpegWalker, VisitsTheSegmentsAndEndsWhereTheHeaderEnds) {
    for (const HeaderCase& c : kHeaderCases) {
        SCOPED_TRACE(c.name);
        const Walk result = walk(ExactCopy(c.jpeg.bytes()).span());
        EXPECT_EQ(result.log, c.log);
        EXPECT_EQ(result.end.length, c.length);
        EXPECT_EQ(result.end.complete, c.complete);
        EXPECT_EQ(result.end.hasFrame, c.hasFrame);
    }
}

// A header with every kind of step: fill bytes, stand-alone markers, segments, the scan.
Jpeg fullHeader() {
    return Jpeg()
        .soi()
        .fillBytes(1)
        .segment(0xE1, 9)
        .marker(0xD0)
        .fillBytes(2)
        .segment(0xC0, 6)
        .segment(0xFE, 0)
        .marker(kJpegTEM)
        .segment(0xDA, 3)
        .text("entropy-coded");
}

TEST(JpegWalker, EveryPrefixShowsOnlyItsWholeSegmentsAndEndsAfterTheLast) {
    const std::vector<std::uint8_t> full = fullHeader().bytes();
    const Walk whole = walk(ExactCopy(full).span());
    ASSERT_EQ(whole.log.size(), 6u);
    ASSERT_TRUE(whole.end.complete);
    for (std::size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "prefix of " << size << " bytes");
        const ExactCopy prefix(full, size);
        const Walk cut = walk(prefix.span());
        std::size_t whole_segments = 0;
        while (whole_segments < whole.ends.size() && whole.ends[whole_segments] <= size)
            ++whole_segments;
        const std::vector<std::string> expected(whole.log.begin(),
                                                whole.log.begin() + whole_segments);
        EXPECT_EQ(cut.log, expected);
        const std::uint64_t expectedLength = size < 2              ? 0
                                             : whole_segments == 0 ? 2
                                                                   : whole.ends[whole_segments - 1];
        EXPECT_EQ(cut.end.length, expectedLength);
        EXPECT_EQ(cut.end.complete, whole_segments == whole.log.size());
        EXPECT_EQ(cut.end.hasFrame, whole_segments >= 3);
    }
}

TEST(JpegWalker, StopEndsTheWalkAfterTheSegmentThatAnswersIt) {
    const ExactCopy bytes(fullHeader().bytes());
    const Walk whole = walk(bytes.span());
    for (std::size_t stopAt = 0; stopAt < whole.log.size(); ++stopAt) {
        SCOPED_TRACE(testing::Message() << "stop at segment " << stopAt);
        const Walk stopped = walk(bytes.span(), stopAt);
        EXPECT_EQ(stopped.log,
                  std::vector<std::string>(whole.log.begin(), whole.log.begin() + stopAt + 1));
        EXPECT_EQ(stopped.end.length, whole.ends[stopAt]);
        EXPECT_EQ(stopped.end.complete, stopAt + 1 == whole.log.size());
        EXPECT_EQ(stopped.end.hasFrame, stopAt >= 2);
    }
}

TEST(JpegWalker, SkipGoesOnLikeProceed) {
    const ExactCopy bytes(fullHeader().bytes());
    const Walk proceeding = walk(bytes.span());
    const Walk skipping = walk(bytes.span(), SIZE_MAX, WalkStep::skip);
    EXPECT_EQ(skipping.log, proceeding.log);
    EXPECT_EQ(skipping.end.length, proceeding.end.length);
    EXPECT_TRUE(skipping.end.complete);
}

TEST(JpegWalker, SegmentBudgetEndsAFileOfTinySegments) {
    struct Case {
        const char* name;
        std::size_t segments;
        bool complete;
    };
    constexpr std::size_t kBudget = 65'536;
    const Case cases[] = {{"AtTheBudget", kBudget - 1, true},
                          {"BeyondTheBudget", kBudget + 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Jpeg jpeg;
        jpeg.soi();
        for (std::size_t k = 0; k < c.segments; ++k)
            jpeg.marker(static_cast<std::uint8_t>(kJpegRST0 + k % 8));
        jpeg.marker(kJpegEOI);
        const Walk result = walk(ExactCopy(jpeg.bytes()).span());
        EXPECT_EQ(result.end.complete, c.complete);
        EXPECT_EQ(result.log.size(), c.complete ? c.segments + 1 : kBudget);
        EXPECT_EQ(result.end.length, c.complete ? jpeg.bytes().size() : 2 + 2 * kBudget);
    }
}

} // namespace
