// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/raf_header.hpp"

#include <algorithm>

namespace {

// Where the header stores each part's offset, its length following it.
constexpr std::uint64_t kJpegOffsetAt = 84;
constexpr std::uint64_t kDirectoryOffsetAt = 92;
constexpr std::uint64_t kRawDataOffsetAt = 100;

// The part at the offset and length stored at the header position, cut to the file.
std::optional<ByteSpan> readPart(ByteSpan file, std::uint64_t at) {
    const auto offset = readU32(file, at, ByteOrder::bigEndian);
    const auto length = readU32(file, at + 4, ByteOrder::bigEndian);
    if (!offset || !length) return std::nullopt;
    const ByteSpan rest = spanFrom(file, *offset);
    return rest.first(static_cast<std::size_t>(std::min<std::uint64_t>(*length, rest.size())));
}

} // namespace

std::optional<RafHeader> readRafHeader(ByteSpan file) {
    if (!matchesAt(file, 0, kRafSignature)) return std::nullopt;
    const auto jpeg = readPart(file, kJpegOffsetAt);
    const auto directory = readPart(file, kDirectoryOffsetAt);
    const auto rawData = readPart(file, kRawDataOffsetAt);
    if (!directory) return std::nullopt;
    return RafHeader{jpeg.value_or(ByteSpan{}), *directory, rawData.value_or(ByteSpan{})};
}

std::vector<RafRecord> readRafRecords(ByteSpan directory) {
    ByteCursor cursor{directory, 0, ByteOrder::bigEndian};
    const auto count = takeU32(cursor);
    std::vector<RafRecord> records;
    if (!count || *count > kRafMaxRecords) return records;
    for (std::uint32_t index = 0; index < *count; ++index) {
        const auto tag = takeU16(cursor);
        const auto length = takeU16(cursor);
        const auto data = length ? takeSpan(cursor, *length) : std::nullopt;
        if (!tag || !data) break;
        records.push_back({*tag, *data});
    }
    return records;
}

std::optional<RafSize> readRafSize(ByteSpan directory, std::uint16_t tag) {
    for (const RafRecord& record : readRafRecords(directory)) {
        if (record.tag != tag) continue;
        const auto height = readU16(record.data, 0, ByteOrder::bigEndian);
        const auto width = readU16(record.data, 2, ByteOrder::bigEndian);
        if (!height || !width) return std::nullopt;
        return RafSize{*width, *height};
    }
    return std::nullopt;
}

