// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/iptc_datasets.hpp"

namespace {

// Tag marker, record, dataset and the two-byte length: no shorter dataset header exists.
constexpr std::uint64_t kDatasetHeaderSize = 5;
constexpr std::uint16_t kExtendedLength = 0x8000;
constexpr std::uint16_t kMaxLengthBytes = 4;

std::optional<std::uint64_t> takeDatasetLength(ByteCursor& cursor) {
    const std::optional<std::uint16_t> length = takeU16(cursor);
    if (!length) return std::nullopt;
    if ((*length & kExtendedLength) == 0) return *length;
    const std::uint16_t lengthBytes = *length & ~kExtendedLength;
    if (lengthBytes > kMaxLengthBytes) return std::nullopt;
    std::uint64_t extended = 0;
    for (std::uint16_t i = 0; i < lengthBytes; ++i) {
        const std::optional<std::uint8_t> byte = takeU8(cursor);
        if (!byte) return std::nullopt;
        extended = extended << 8 | *byte;
    }
    return extended;
}

} // namespace

std::vector<IptcDataset> readIptcDatasets(ByteSpan block) {
    std::vector<IptcDataset> datasets;
    ByteCursor cursor{block, 0, ByteOrder::bigEndian};
    // Every turn takes at least the byte it looks at, so the walk ends within the block.
    while (remaining(cursor) >= kDatasetHeaderSize) {
        if (takeU8(cursor) != kIptcTagMarker) continue;
        const std::optional<std::uint8_t> record = takeU8(cursor);
        const std::optional<std::uint8_t> number = takeU8(cursor);
        const std::optional<std::uint64_t> length = takeDatasetLength(cursor);
        if (!record || !number || !length) break;
        const std::optional<ByteSpan> data = takeSpan(cursor, *length);
        if (!data) break;
        datasets.push_back(IptcDataset{*record, *number, *data});
    }
    return datasets;
}
