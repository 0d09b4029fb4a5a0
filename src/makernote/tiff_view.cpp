// SPDX-License-Identifier: GPL-2.0-or-later
#include "makernote/tiff_view.hpp"

#include "formats/byte_cursor.hpp"
#include "formats/tiff_tags.hpp"

namespace {

// Data of this many bytes or fewer sits in the entry's own value field, which is never read in place.
constexpr std::uint64_t kInlineValueBytes = 4;

// The view's bytes up to its limit, for the cursor's bound tests.
ByteSpan boundedBytes(TiffView view) { return {view.bytes, static_cast<std::size_t>(view.limit)}; }

}  // namespace

// The caller has tested the bound; the cursor's loaders assemble byte by byte, so offsets
// need not be aligned and the host's byte order never matters.
std::uint16_t readUInt16(TiffView view, std::uint64_t offset) {
    return loadU16(view.bytes + offset, view.littleEndian ? ByteOrder::littleEndian : ByteOrder::bigEndian);
}

std::uint32_t readUInt32(TiffView view, std::uint64_t offset) {
    return loadU32(view.bytes + offset, view.littleEndian ? ByteOrder::littleEndian : ByteOrder::bigEndian);
}

std::uint64_t findEntry(std::uint64_t directoryOffset, std::uint16_t tag, TiffView view) {
    const ByteSpan bytes = boundedBytes(view);
    if (!hasRoom(bytes, directoryOffset, 2)) return kEntryNotFound;
    const std::uint64_t entryCount = readUInt16(view, directoryOffset);
    const std::uint64_t firstEntry = directoryOffset + 2;
    // A 16-bit count of 12-byte entries cannot wrap.
    if (!hasRoom(bytes, firstEntry, kTiffEntrySize * entryCount)) return kEntryNotFound;
    for (std::uint64_t k = 0; k < entryCount; ++k) {
        const std::uint64_t position = firstEntry + kTiffEntrySize * k;
        if (readUInt16(view, position) == tag) return position;
    }
    return kEntryNotFound;
}

bool readUndefinedRange(std::uint64_t entryPosition, std::uint64_t& dataOffset, std::uint64_t& dataCount,
                        TiffView view) {
    if (entryPosition == kEntryNotFound) return false;
    if (readUInt16(view, entryPosition + 2) != kTiffTypeUndefined) return false;
    const std::uint64_t count = readUInt32(view, entryPosition + 4);
    dataCount = count;
    if (count <= kInlineValueBytes) return false;
    const std::uint64_t offset = readUInt32(view, entryPosition + 8);
    dataOffset = offset;
    return hasRoom(boundedBytes(view), offset, count);
}
