#include "platform/gif_frames.hpp"

#include <optional>
#include <string_view>

#include "platform/image_source.hpp"

using namespace std::string_view_literals;

namespace {

using Bytes = std::span<const std::uint8_t>;
using Dictionary = MetadataValue::Dictionary;

// Players show frames of no delay, or of one hundredth, at a tenth of a second.
constexpr std::int64_t kLeastPlayedDelay = 2;
constexpr double kDefaultPlayedDelay = 0.1;

std::size_t colorTableSize(std::uint8_t packed) {
    return (packed & 0x80) != 0 ? std::size_t{3} << ((packed & 0x07) + 1) : 0;
}

std::string_view asText(Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The sub-blocks from at to their empty terminator; the position after it, or nothing
// when the file ends first. Each block is handed to the visitor with its index.
template <typename Visit>
std::optional<std::size_t> skipSubBlocks(Bytes bytes, std::size_t at, Visit visit) {
    for (std::size_t index = 0; hasRoom(bytes, at, 1); ++index) {
        const std::size_t length = bytes[at];
        if (length == 0) return at + 1;
        if (!hasRoom(bytes, at + 1, length)) return std::nullopt;
        visit(bytes.subspan(at + 1, length), index);
        at += 1 + length;
    }
    return std::nullopt;
}

// A delay of kNoDelay: the frame has no graphic control extension.
constexpr std::int64_t kNoDelay = -1;

Dictionary frameProperties(std::int64_t delay, bool transparent) {
    Dictionary gif;
    if (delay != kNoDelay) {
        const double seconds = double(delay) / 100.0;
        gif.emplace("UnclampedDelayTime", seconds);
        gif.emplace("DelayTime", delay < kLeastPlayedDelay ? kDefaultPlayedDelay : seconds);
    }
    Dictionary properties{{kCGImagePropertyHasAlpha, transparent}};
    if (!gif.empty()) properties.emplace(kCGImagePropertyGIFDictionary, std::move(gif));
    return properties;
}

} // namespace

ImageList readGifFrames(std::span<const std::uint8_t> bytes) {
    ImageList list;
    if (bytes.size() < 13 || asText(bytes.first(3)) != "GIF"sv) return list;
    const std::uint8_t screen = bytes[10];
    Dictionary container{{"HasGlobalColorMap", (screen & 0x80) != 0}};

    std::int64_t delay = kNoDelay;
    bool transparent = false;
    std::size_t at = 13 + colorTableSize(screen);
    // Every step moves at forward, so the walk ends with the file.
    while (hasRoom(bytes, at, 1) && list.images.size() < kMaxImageCount) {
        const std::uint8_t introducer = bytes[at];
        if (introducer == 0x21 && hasRoom(bytes, at, 2)) { // extension
            const std::uint8_t label = bytes[at + 1];
            bool isLoopExtension = false;
            const auto end = skipSubBlocks(bytes, at + 2, [&](Bytes block, std::size_t index) {
                if (label == 0xF9 && index == 0 && block.size() >= 4) { // graphic control
                    transparent = (block[0] & 0x01) != 0;
                    delay = readLittleEndian(block, 1, 2);
                }
                if (label == 0xFF && index == 0) { // application
                    isLoopExtension =
                        asText(block) == "NETSCAPE2.0"sv || asText(block) == "ANIMEXTS1.0"sv;
                }
                if (label == 0xFF && index == 1 && isLoopExtension && block.size() >= 3 &&
                    block[0] == 1) {
                    container.emplace("LoopCount", std::int64_t{readLittleEndian(block, 1, 2)});
                }
            });
            if (!end) break;
            at = *end;
        } else if (introducer == 0x2C && hasRoom(bytes, at, 10)) { // image descriptor
            const std::size_t table = colorTableSize(bytes[at + 9]);
            // The local colour table, then the LZW code size and the data sub-blocks.
            if (!hasRoom(bytes, at + 10, table + 1)) break;
            const auto end = skipSubBlocks(bytes, at + 10 + table + 1, [](Bytes, std::size_t) {});
            if (!end) break;
            at = *end;
            list.images.push_back(makeFrameReading(frameProperties(delay, transparent)));
            delay = kNoDelay;
            transparent = false;
        } else {
            break; // the trailer, or a byte no block begins with
        }
    }
    // The first frame keeps what the file-wide reading found (its transparency among it).
    if (!list.images.empty()) list.images.front().properties.erase(kCGImagePropertyHasAlpha);
    list.container.emplace(kCGImagePropertyGIFDictionary, std::move(container));
    return list;
}
