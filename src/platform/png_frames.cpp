/*
 * Walks a PNG's chunks once, in file order, and turns its animation chunks into a list of images
 * without decoding pixels. An acTL chunk seen before any IDAT switches the walk to animation; from
 * then on each long enough fcTL adds one reading, up to the limits. Whether an fcTL came before
 * the first IDAT decides if the default image is itself a frame, so the list is completed after
 * the walk.
 */
#include "platform/png_frames.hpp"

#include <string_view>

#include "platform/image_source.hpp"

using namespace std::string_view_literals;

namespace {

using Bytes = std::span<const std::uint8_t>;
using Dictionary = MetadataValue::Dictionary;

constexpr std::size_t kSignatureLength = 8;
constexpr std::size_t kAnimationControlLength = 8; // frame count, play count
constexpr std::size_t kFrameControlLength = 26;

// fcTL: sequence, width, height, x, y, delay numerator and denominator (a denominator of
// 0 means hundredths), dispose and blend operations.
ImageReading readFrameControl(Bytes data) {
    const std::uint32_t numerator = readBigEndian(data, 20, 2);
    const std::uint32_t denominator = readBigEndian(data, 22, 2);
    // 3/30 gives 0.1 seconds, and 5/0 is taken as 5/100, 0.05 seconds.
    const double delay = double(numerator) / (denominator == 0 ? 100.0 : double(denominator));
    return makeFrameReading(
        Dictionary{{kCGImagePropertyPNGDictionary, Dictionary{{"DelayTime", delay}}}});
}

} // namespace

ImageList readPngFrames(std::span<const std::uint8_t> bytes) {
    ImageList list;
    std::uint64_t announcedFrames = 0;
    bool animated = false;
    bool defaultImageIsFrame = false;
    bool seenImageData = false;
    std::size_t at = kSignatureLength;
    // Each chunk: length, type, data, CRC. Every step moves at forward.
    while (hasRoom(bytes, at, 12)) {
        const std::uint64_t length = readBigEndian(bytes, at, 4);
        const std::string_view type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        // The length comes from the file, so it is checked before subspan, which does no checking
        // of its own.
        if (type == "IEND"sv || !hasRoom(bytes, at + 8, length)) break;
        const Bytes data = bytes.subspan(at + 8, length);
        if (type == "acTL"sv && !seenImageData && length >= kAnimationControlLength) {
            animated = true;
            announcedFrames = readBigEndian(data, 0, 4);
            list.container.emplace(
                kCGImagePropertyPNGDictionary,
                Dictionary{{"LoopCount", std::int64_t{readBigEndian(data, 4, 4)}}});
        }
        if (type == "fcTL"sv && animated && length >= kFrameControlLength) {
            if (list.images.size() >= announcedFrames || list.images.size() >= kMaxImageCount)
                break;
            defaultImageIsFrame = defaultImageIsFrame || (!seenImageData && list.images.empty());
            list.images.push_back(readFrameControl(data));
        }
        if (type == "IDAT"sv) seenImageData = true;
        // The 12 bytes around the data count too, so even an empty chunk moves the walk on.
        at += 12 + length;
    }
    if (!animated) return {};
    // Three frames behind a separate default image make four images; at the limit, the last frame
    // gives way.
    if (!defaultImageIsFrame) {
        list.images.insert(list.images.begin(), ImageReading{});
        if (list.images.size() > kMaxImageCount) list.images.pop_back();
    }
    list.images.front().sharesFirstImage = false;
    return list;
}
