#include "platform/jpeg_segments.hpp"

namespace {

constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;
// Far more than any real header holds; a file of tiny segments ends the walk here.
constexpr std::size_t kMaxSegments = 65536;

// Markers that stand alone, without a length: TEM and the restart markers.
bool isStandalone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// SOF0 to SOF15, less DHT, JPG and DAC, which share the range.
bool isFrameHeader(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace

JpegHeader findJpegHeader(std::span<const std::uint8_t> bytes) {
    JpegHeader header;
    std::size_t at = 2; // after SOI
    auto brokenAt = [&](std::size_t length) {
        header.length = length;
        return header;
    };
    auto endsAt = [&](std::size_t length) {
        header.length = length;
        header.complete = true;
        return header;
    };
    if (bytes.size() < at) return brokenAt(bytes.size());
    for (std::size_t segments = 0; segments < kMaxSegments; ++segments) {
        const std::size_t markerStart = at;
        if (at >= bytes.size() || bytes[at] != 0xFF) return brokenAt(markerStart);
        while (at < bytes.size() && bytes[at] == 0xFF) ++at; // fill bytes
        if (at >= bytes.size()) return brokenAt(markerStart);
        const std::uint8_t marker = bytes[at++];
        if (marker == kEndOfImage) return endsAt(at);
        if (isStandalone(marker)) continue;
        if (bytes.size() - at < 2) return brokenAt(markerStart);
        const std::size_t length = std::size_t{bytes[at]} << 8 | bytes[at + 1];
        if (length < 2 || bytes.size() - at < length) return brokenAt(markerStart);
        at += length;
        header.hasFrame = header.hasFrame || isFrameHeader(marker);
        if (marker == kStartOfScan) return endsAt(at);
    }
    return brokenAt(at);
}
