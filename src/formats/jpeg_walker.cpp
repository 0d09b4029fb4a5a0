// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/jpeg_walker.hpp"

#include <cstddef>

#include "formats/jpeg_markers.hpp"

namespace {

// Far more segments than any real header holds; a file of tiny segments ends the walk here.
constexpr std::size_t kMaxJpegSegments = 65'536;
constexpr std::uint16_t kJpegLengthFieldSize = 2; // the length counts its own two bytes

} // namespace

JpegHeaderEnd walkJpegHeader(ByteSpan bytes, JpegHandler& handler) {
    if (readU8(bytes, 0) != kJpegMarkerPrefix || readU8(bytes, 1) != kJpegSOI) return {};
    JpegHeaderEnd end;
    // A broken marker ends the header where its fill bytes begin, so that the bytes before
    // the end close with a whole segment.
    const auto endAt = [&end](std::uint64_t at) {
        end.length = at;
        return end;
    };
    ByteCursor cursor{bytes, 2, ByteOrder::bigEndian};
    for (std::size_t segments = 0; segments < kMaxJpegSegments; ++segments) {
        const std::uint64_t markerStart = cursor.at;
        if (takeU8(cursor) != kJpegMarkerPrefix) return endAt(markerStart);
        std::optional<std::uint8_t> code = takeU8(cursor);
        while (code == kJpegMarkerPrefix)
            code = takeU8(cursor); // fill bytes
        if (!code || *code == 0x00 || *code == kJpegSOI) return endAt(markerStart);

        JpegSegment segment{*code, cursor.at - 2, cursor.at, {}};
        if (!isStandaloneJpegMarker(*code)) {
            const std::optional<std::uint16_t> length = takeU16(cursor);
            if (!length || *length < kJpegLengthFieldSize) return endAt(markerStart);
            segment.payloadOffset = cursor.at;
            const std::optional<ByteSpan> payload =
                takeSpan(cursor, *length - kJpegLengthFieldSize);
            if (!payload) return endAt(markerStart);
            segment.payload = *payload;
        }
        end.hasFrame = end.hasFrame || isJpegStartOfFrame(*code);
        end.complete = *code == kJpegSOS || *code == kJpegEOI;
        if (handler.visitSegment(segment) == WalkStep::stop || end.complete)
            return endAt(cursor.at);
    }
    return endAt(cursor.at);
}
