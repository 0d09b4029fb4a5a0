// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/exr_header.hpp"

#include <algorithm>
#include <bit>

namespace {

constexpr std::string_view kExrMagic{"\x76\x2F\x31\x01", 4};
constexpr std::uint32_t kVersionNumberMask = 0xFF;
constexpr std::uint32_t kTiledFlag = 0x200;
constexpr std::uint32_t kLongNamesFlag = 0x400;
constexpr std::uint32_t kDeepFlag = 0x800;
constexpr std::uint32_t kMultiPartFlag = 0x1000;

constexpr std::uint64_t kVersionEnd = 8;
// Names and type names are at most 255 bytes, plus their NUL.
constexpr std::uint64_t kMostNameBytes = 256;
// Far more attributes than real headers hold; a file of tiny attributes ends the walk here.
constexpr std::uint64_t kMaxAttributes = 1'000'000;

// The NUL-terminated text at the cursor, at most kMostNameBytes with its NUL; nothing when
// no NUL comes within them or within the span.
std::optional<std::string_view> takeName(ByteCursor& cursor) {
    const ByteSpan rest = spanFrom(cursor.bytes, cursor.at);
    const std::string_view window =
        asChars(rest.first(std::min<std::uint64_t>(rest.size(), kMostNameBytes)));
    const auto nul = window.find('\0');
    if (nul == std::string_view::npos) return std::nullopt;
    skip(cursor, nul + 1);
    return window.substr(0, nul);
}

} // namespace

std::optional<ExrVersion> readExrVersion(ByteSpan bytes) {
    const std::optional<std::uint32_t> field = readU32(bytes, 4, ByteOrder::littleEndian);
    if (!matchesAt(bytes, 0, kExrMagic) || !field) return std::nullopt;
    return ExrVersion{static_cast<std::uint8_t>(*field & kVersionNumberMask),
                      (*field & kTiledFlag) != 0, (*field & kLongNamesFlag) != 0,
                      (*field & kDeepFlag) != 0, (*field & kMultiPartFlag) != 0};
}

bool walkExrHeaders(ByteSpan bytes, ExrHandler& handler) {
    const std::optional<ExrVersion> version = readExrVersion(bytes);
    if (!version) return false;
    ByteCursor cursor{bytes, kVersionEnd, ByteOrder::littleEndian};
    std::size_t part = 0;
    bool headerEmpty = true;
    for (std::uint64_t attributes = 0; attributes < kMaxAttributes; ++attributes) {
        const std::uint64_t offset = cursor.at;
        const std::optional<std::string_view> name = takeName(cursor);
        if (!name) return true;
        if (name->empty()) {
            // The end of a header; a single-part file has one, and an empty header ends the
            // list of a multi-part file.
            if (!version->multiPart || headerEmpty) return true;
            ++part;
            headerEmpty = true;
            continue;
        }
        const std::optional<std::string_view> type = takeName(cursor);
        const std::optional<std::uint32_t> size = type ? takeU32(cursor) : std::nullopt;
        if (!size || static_cast<std::int32_t>(*size) < 0) return true;
        const std::optional<ByteSpan> value = takeSpan(cursor, *size);
        if (!value) return true;
        headerEmpty = false;
        if (handler.visitAttribute({part, *name, *type, offset, *value}) == WalkStep::stop)
            return true;
    }
    return true;
}

std::vector<ExrChannel> readExrChannels(ByteSpan value, std::size_t maxChannels) {
    std::vector<ExrChannel> channels;
    ByteCursor cursor{value, 0, ByteOrder::littleEndian};
    while (channels.size() < maxChannels) {
        const std::optional<std::string_view> name = takeName(cursor);
        if (!name || name->empty()) break;
        const std::optional<std::uint32_t> pixelType = takeU32(cursor);
        const std::optional<std::uint8_t> linear = takeU8(cursor);
        const bool reserved = skip(cursor, 3);
        const std::optional<std::uint32_t> xSampling = takeU32(cursor);
        const std::optional<std::uint32_t> ySampling = takeU32(cursor);
        if (!pixelType || !linear || !reserved || !xSampling || !ySampling) break;
        channels.push_back({*name, static_cast<std::int32_t>(*pixelType), *linear != 0,
                            static_cast<std::int32_t>(*xSampling),
                            static_cast<std::int32_t>(*ySampling)});
    }
    return channels;
}

std::optional<ExrBox> readExrBox(ByteSpan value) {
    ByteCursor cursor{value, 0, ByteOrder::littleEndian};
    const auto xMin = takeU32(cursor);
    const auto yMin = takeU32(cursor);
    const auto xMax = takeU32(cursor);
    const auto yMax = takeU32(cursor);
    if (!yMax) return std::nullopt;
    return ExrBox{static_cast<std::int32_t>(*xMin), static_cast<std::int32_t>(*yMin),
                  static_cast<std::int32_t>(*xMax), static_cast<std::int32_t>(*yMax)};
}

std::optional<float> readExrFloat(ByteSpan value) {
    const std::optional<std::uint32_t> bits = readU32(value, 0, ByteOrder::littleEndian);
    if (!bits) return std::nullopt;
    return std::bit_cast<float>(*bits);
}
