// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Walks the marker segments of a JPEG header: from the start-of-image marker through every
// segment, fill bytes (any number of 0xFF before a marker) skipped, up to and including the
// first start-of-scan segment, or to an end-of-image marker. The entropy-coded data after
// the scan header is never read, so the cost does not grow with the image.

#include <cstdint>

#include "formats/byte_cursor.hpp"
#include "formats/walk_step.hpp"

struct JpegSegment {
    std::uint8_t marker;
    std::uint64_t markerOffset;  // of the 0xFF just before the marker code
    std::uint64_t payloadOffset; // of the first byte after the length field
    ByteSpan payload;            // empty for a stand-alone marker
};

struct JpegHandler {
    virtual ~JpegHandler() = default;
    // Every segment after SOI in order, stand-alone markers included; stop ends the walk
    // (skip is the same as proceed: a segment has nothing inside to pass over).
    virtual WalkStep visitSegment(const JpegSegment&) { return WalkStep::proceed; }
};

// Where the walk ended.
struct JpegHeaderEnd {
    std::uint64_t length = 0; // bytes from the start of the span: after the SOS segment or
                              // the EOI marker, else where the segments broke off
    bool complete = false;    // the walk reached SOS or EOI
    bool hasFrame = false;    // a frame header (SOFn) was seen
};

// Walks the span, which must begin with SOI (else nothing is visited and the end is 0).
// At most a fixed number of segments is visited, far more than real headers hold.
JpegHeaderEnd walkJpegHeader(ByteSpan bytes, JpegHandler& handler);
