// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/canon_vrd.hpp"

namespace {

constexpr std::uint64_t kHeaderSize = 0x1C;
constexpr std::uint64_t kFooterSize = 0x40;
// Within the footer: the length of the blocks between the header and the footer.
constexpr std::uint64_t kFooterLengthAt = 0x14;
constexpr std::uint64_t kBlockHeaderSize = 8;

} // namespace

std::optional<CanonVrdTrailer> findCanonVrdTrailer(ByteSpan file) {
    if (file.size() < kHeaderSize + kFooterSize) return std::nullopt;
    const std::uint64_t footerAt = file.size() - kFooterSize;
    if (!matchesAt(file, footerAt, kCanonVrdSignature)) return std::nullopt;
    const auto length = readU32(file, footerAt + kFooterLengthAt, ByteOrder::bigEndian);
    // The header and the blocks must fit before the footer.
    if (!length || *length > footerAt - kHeaderSize) return std::nullopt;
    const std::uint64_t headerAt = footerAt - *length - kHeaderSize;
    if (!matchesAt(file, headerAt, kCanonVrdSignature)) return std::nullopt;
    const std::optional<ByteSpan> blocks = readSpan(file, headerAt + kHeaderSize, *length);
    if (!blocks) return std::nullopt;
    return CanonVrdTrailer{headerAt, *blocks};
}

std::optional<ByteSpan> findCanonVrdBlock(const CanonVrdTrailer& trailer, std::uint32_t type) {
    ByteCursor cursor{trailer.blocks, 0, ByteOrder::bigEndian};
    // Every block moves the cursor on by at least its header, so the loop ends.
    while (remaining(cursor) >= kBlockHeaderSize) {
        const auto blockType = takeU32(cursor);
        const auto blockLength = takeU32(cursor);
        const auto data = blockLength ? takeSpan(cursor, *blockLength) : std::nullopt;
        if (!blockType || !data) return std::nullopt;
        if (*blockType == type) return data;
    }
    return std::nullopt;
}
