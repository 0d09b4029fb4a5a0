// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/bmp_header.hpp"

#include <string_view>

using namespace std::string_view_literals;

namespace {

constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV5HeaderSize = 124;
// Past this, an information header is no kind Windows or OS/2 defined.
constexpr std::uint32_t kLargestInfoSize = 4096;

constexpr std::uint32_t magnitude(std::int32_t value) {
    return value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
}

// The alpha mask: after the three colour masks, inside a header of 56 bytes or more, or
// after a 40-byte header whose compression says four masks follow it.
std::uint32_t readAlphaMask(ByteSpan bytes, const BmpHeader& header) {
    const bool inHeader = header.infoSize >= 56;
    const bool afterHeader =
        header.infoSize == kInfoHeaderSize && header.compression == kBmpCompressionAlphaBitFields;
    if (!inHeader && !afterHeader) return 0;
    return readU32(bytes, kFileHeaderSize + 52, ByteOrder::littleEndian).value_or(0);
}

// A V5 header's profile: its offset counts from the information header's first byte.
ByteSpan readEmbeddedProfile(ByteSpan bytes, const BmpHeader& header) {
    if (header.infoSize < kV5HeaderSize) return {};
    const auto colorSpace = readU32(bytes, kFileHeaderSize + 56, ByteOrder::littleEndian);
    const auto offset = readU32(bytes, kFileHeaderSize + 112, ByteOrder::littleEndian);
    const auto size = readU32(bytes, kFileHeaderSize + 116, ByteOrder::littleEndian);
    if (!colorSpace || !offset || !size || *colorSpace != kBmpColorSpaceEmbedded) return {};
    return readSpan(bytes, kFileHeaderSize + std::uint64_t{*offset}, *size).value_or(ByteSpan{});
}

} // namespace

std::optional<BmpHeader> readBmpHeader(ByteSpan bytes) {
    if (!matchesAt(bytes, 0, "BM"sv)) return std::nullopt;
    const auto infoSize = readU32(bytes, kFileHeaderSize, ByteOrder::littleEndian);
    if (!infoSize || *infoSize > kLargestInfoSize || !hasRoom(bytes, kFileHeaderSize, *infoSize))
        return std::nullopt;
    ByteCursor cursor{bytes, kFileHeaderSize + 4, ByteOrder::littleEndian};
    BmpHeader header{};
    header.infoSize = *infoSize;
    if (*infoSize == kCoreHeaderSize) {
        const auto width = takeU16(cursor);
        const auto height = takeU16(cursor);
        const auto planes = takeU16(cursor);
        const auto bitCount = takeU16(cursor);
        if (!width || !height || !planes || !bitCount) return std::nullopt;
        header.width = *width;
        header.height = *height;
        header.bitCount = *bitCount;
    } else if (*infoSize >= kInfoHeaderSize) {
        const auto width = takeU32(cursor);
        const auto height = takeU32(cursor);
        const auto planes = takeU16(cursor);
        const auto bitCount = takeU16(cursor);
        const auto compression = takeU32(cursor);
        const auto imageSize = takeU32(cursor);
        const auto x = takeU32(cursor);
        const auto y = takeU32(cursor);
        if (!width || !height || !planes || !bitCount || !compression || !imageSize || !x || !y)
            return std::nullopt;
        header.width = magnitude(static_cast<std::int32_t>(*width));
        header.height = magnitude(static_cast<std::int32_t>(*height));
        header.bitCount = *bitCount;
        header.compression = *compression;
        header.xPixelsPerMetre = static_cast<std::int32_t>(*x);
        header.yPixelsPerMetre = static_cast<std::int32_t>(*y);
        header.alphaMask = readAlphaMask(bytes, header);
        header.embeddedProfile = readEmbeddedProfile(bytes, header);
    } else {
        return std::nullopt;
    }
    if (header.width == 0 || header.height == 0) return std::nullopt;
    return header;
}
