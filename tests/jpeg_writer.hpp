// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Writes JPEG marker segments: a marker, a big-endian length that counts its own two bytes
// and the payload, then the payload.

#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_writer.hpp"

inline void appendJpegMarker(FixtureBytes& jpeg, std::uint8_t code) {
    appendBytes(jpeg, {0xFF, code});
}

inline void appendJpegSegment(FixtureBytes& jpeg, std::uint8_t marker,
                              const FixtureBytes& payload) {
    appendJpegMarker(jpeg, marker);
    appendBig16(jpeg, 2 + payload.size());
    appendBytes(jpeg, payload);
}

inline FixtureBytes jpegSegment(std::uint8_t marker, const FixtureBytes& payload) {
    FixtureBytes segment;
    appendJpegSegment(segment, marker, payload);
    return segment;
}

// The JPEG with the whole segments put in at the offset (by default right after its SOI).
inline FixtureBytes withJpegSegments(const FixtureBytes& jpeg,
                                     std::span<const std::uint8_t> segments, std::size_t at = 2) {
    FixtureBytes joined;
    appendBytes(joined, std::span(jpeg).first(at));
    appendBytes(joined, segments);
    appendBytes(joined, std::span(jpeg).subspan(at));
    return joined;
}
