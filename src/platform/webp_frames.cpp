/*
 * Walks the chunks of a RIFF/WEBP byte range once, front to back, and makes one image from each
 * ANMF chunk. Canvas size and loop count gather in a dictionary on the way and reach the container
 * only when at least one frame was found. Each read depends on a length check made before it, so
 * checks and reads must keep their order.
 */
#include "platform/webp_frames.hpp"

#include <algorithm>
#include <string_view>

using namespace std::string_view_literals;

namespace {

using Bytes = std::span<const std::uint8_t>;
using Dictionary = MetadataValue::Dictionary;

constexpr char kWebPDictionary[] = "{WebP}";
constexpr std::size_t kRiffHeaderLength = 12; // "RIFF", length, "WEBP"
constexpr std::size_t kChunkHeaderLength = 8; // FourCC, length

// A view into the given bytes, not a copy; the caller must have checked that four bytes lie at the
// offset.
std::string_view fourCC(Bytes bytes, std::size_t at) {
    return {reinterpret_cast<const char*>(&bytes[at]), 4};
}

} // namespace

ImageList readWebPFrames(std::span<const std::uint8_t> bytes) {
    if (!hasRoom(bytes, 0, kRiffHeaderLength) || fourCC(bytes, 0) != "RIFF"sv ||
        fourCC(bytes, 8) != "WEBP"sv) {
        return {};
    }
    // The RIFF length counts from byte 8; a file cut short ends the walk sooner.
    const Bytes riff = bytes.first(
        std::min<std::uint64_t>(bytes.size(), std::uint64_t{8} + readLittleEndian(bytes, 4, 4)));
    ImageList list;
    Dictionary webp;
    std::uint64_t at = kRiffHeaderLength;
    // Every step moves at forward, past the chunk and its pad byte.
    while (hasRoom(riff, at, kChunkHeaderLength) && list.images.size() < kMaxImageCount) {
        const std::string_view type = fourCC(riff, at);
        const std::uint64_t length = readLittleEndian(riff, at + 4, 4);
        if (!hasRoom(riff, at + kChunkHeaderLength, length)) break;
        const Bytes data = riff.subspan(at + kChunkHeaderLength, length);
        if (type == "VP8X"sv && length >= 10) {
            // The chunk stores each side less one in 24 bits: 3F 01 00 reads as 319 and gives 320.
            // A repeated VP8X changes nothing, since emplace keeps the first value.
            webp.emplace("CanvasPixelWidth", std::int64_t{readLittleEndian(data, 4, 3)} + 1);
            webp.emplace("CanvasPixelHeight", std::int64_t{readLittleEndian(data, 7, 3)} + 1);
        }
        if (type == "ANIM"sv && length >= 6)
            webp.emplace("LoopCount", std::int64_t{readLittleEndian(data, 4, 2)});
        if (type == "ANMF"sv && length >= 16) { // x, y, width, height, duration: 3 bytes each
            // Milliseconds to seconds: 64 00 00 reads as 100 and gives 0.1.
            const double delay = readLittleEndian(data, 12, 3) / 1000.0;
            list.images.push_back(
                makeFrameReading(Dictionary{{kWebPDictionary, Dictionary{{"DelayTime", delay}}}}));
        }
        // A chunk of odd length 5 advances by 8 + 5 + 1 = 14, one of length 6 also by 14.
        at += kChunkHeaderLength + length + (length & 1);
    }
    if (list.images.empty()) return {};
    list.images.front().sharesFirstImage = false;
    list.container.emplace(kWebPDictionary, std::move(webp));
    return list;
}
