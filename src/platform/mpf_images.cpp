#include "platform/mpf_images.hpp"

#include <optional>
#include <string_view>

#include "platform/later_images.hpp"

using namespace std::string_view_literals;

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint16_t kMpEntryTag = 0xB002;
constexpr std::uint16_t kUndefinedType = 7;
constexpr std::size_t kMpEntryLength = 16; // attribute, size, offset, two dependent images
constexpr std::size_t kIfdEntryLength = 12;

// The MPF segment's data after its "MPF\0" identifier, and where it lies in the file:
// image offsets count from its first byte. The walk ends at the first scan.
std::optional<std::size_t> findMpfHeader(Bytes bytes) {
    std::size_t at = 2; // after SOI
    while (hasRoom(bytes, at, 4) && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xDA || marker == 0xD9) break;
        const std::size_t length = readBigEndian(bytes, at + 2, 2);
        if (length < 2 || !hasRoom(bytes, at + 2, length)) break;
        const Bytes segment = bytes.subspan(at + 4, length - 2);
        if (marker == 0xE2 && segment.size() >= 4 &&
            std::string_view(reinterpret_cast<const char*>(segment.data()), 4) == "MPF\0"sv) {
            return at + 8;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

std::vector<std::span<const std::uint8_t>> findMpfImages(std::span<const std::uint8_t> bytes) {
    std::vector<Bytes> images;
    if (!hasRoom(bytes, 0, 2) || bytes[0] != 0xFF || bytes[1] != 0xD8) return images;
    const std::optional<std::size_t> headerAt = findMpfHeader(bytes);
    if (!headerAt) return images;
    // The index is a TIFF structure of its own inside the segment; the segment's length is
    // not trusted further than the file.
    const Bytes index = bytes.subspan(*headerAt);
    if (!hasRoom(index, 0, 8)) return images;
    const bool little = index[0] == 'I' && index[1] == 'I';
    if (!little && !(index[0] == 'M' && index[1] == 'M')) return images;
    const auto read = [&](std::uint64_t at, std::size_t size) {
        return little ? readLittleEndian(index, at, size) : readBigEndian(index, at, size);
    };
    const std::uint64_t ifd = read(4, 4);
    if (!hasRoom(index, ifd, 2)) return images;
    const std::uint64_t entryCount = read(ifd, 2);
    if (!hasRoom(index, ifd + 2, entryCount * kIfdEntryLength)) return images;
    for (std::uint64_t i = 0; i < entryCount; ++i) {
        const std::uint64_t entry = ifd + 2 + i * kIfdEntryLength;
        if (read(entry, 2) != kMpEntryTag || read(entry + 2, 2) != kUndefinedType) continue;
        const std::uint64_t length = read(entry + 4, 4);
        const std::uint64_t listAt = read(entry + 8, 4);
        if (!hasRoom(index, listAt, length)) return images;
        // Entry 0 is the first image, the file itself; the others lie at their offsets.
        for (std::uint64_t n = 1; n < length / kMpEntryLength && n < kMaxImageCount; ++n) {
            const std::uint64_t mpEntry = listAt + n * kMpEntryLength;
            const std::uint64_t size = read(mpEntry + 4, 4);
            const std::uint64_t start = *headerAt + std::uint64_t{read(mpEntry + 8, 4)};
            if (read(mpEntry + 8, 4) == 0 || size < 2 || !hasRoom(bytes, start, size) ||
                bytes[start] != 0xFF || bytes[start + 1] != 0xD8) {
                break;
            }
            images.push_back(bytes.subspan(start, size));
        }
        break;
    }
    return images;
}
