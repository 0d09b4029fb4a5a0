// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/raf_header.hpp"

#include <algorithm>

#include "formats/tiff_walker.hpp"

namespace {

// Where the header stores each part's offset, its length following it.
constexpr std::uint64_t kDirectoryOffsetAt = 92;
constexpr std::uint64_t kRawDataOffsetAt = 100;

constexpr std::uint16_t kFujiTagSubDirectory = 0xF000;
constexpr std::uint16_t kFujiTagBitsPerSample = 0xF003;

// The part at the offset and length stored at the header position, cut to the file.
std::optional<ByteSpan> readPart(ByteSpan file, std::uint64_t at) {
    const auto offset = readU32(file, at, ByteOrder::bigEndian);
    const auto length = readU32(file, at + 4, ByteOrder::bigEndian);
    if (!offset || !length) return std::nullopt;
    const ByteSpan rest = spanFrom(file, *offset);
    return rest.first(static_cast<std::size_t>(std::min<std::uint64_t>(*length, rest.size())));
}

// The two entries of the FujiIFD that matter here, from one directory; the walk enters no
// other directory, so each lookup reads at most one.
struct FujiEntries : TiffHandler {
    ByteOrder order;
    std::optional<std::uint64_t> subDirectory;
    std::optional<std::uint64_t> bitsPerSample;

    explicit FujiEntries(ByteOrder order) : order(order) {}

    WalkStep visitEntry(const TiffDirectory&, const TiffEntry& entry) override {
        if (entry.tag == kFujiTagSubDirectory) subDirectory = readTiffUnsigned(entry, order);
        if (entry.tag == kFujiTagBitsPerSample) bitsPerSample = readTiffUnsigned(entry, order);
        return WalkStep::proceed;
    }
};

constexpr TiffWalkOptions kOneDirectory{.followChain = false, .followSubDirectories = false};

} // namespace

std::optional<RafHeader> readRafHeader(ByteSpan file) {
    if (!matchesAt(file, 0, kRafSignature)) return std::nullopt;
    const auto directory = readPart(file, kDirectoryOffsetAt);
    const auto rawData = readPart(file, kRawDataOffsetAt);
    if (!directory || !rawData) return std::nullopt;
    return RafHeader{*directory, *rawData};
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

std::optional<std::uint64_t> readRafBitsPerSample(ByteSpan rawData) {
    const std::optional<TiffHeader> header = readTiffHeader(rawData);
    if (!header) return std::nullopt;
    FujiEntries first(header->order);
    walkTiff(rawData, *header, first, kOneDirectory);
    if (first.bitsPerSample || !first.subDirectory) return first.bitsPerSample;
    FujiEntries inner(header->order);
    walkTiffFrom(rawData, *first.subDirectory, *header, inner, kOneDirectory);
    return inner.bitsPerSample;
}
