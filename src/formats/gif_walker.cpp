// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/gif_walker.hpp"

#include <algorithm>

#include "formats/gif_blocks.hpp"

namespace {

constexpr std::uint64_t kGifScreenOffset = 6; // after "GIF87a" or "GIF89a"
constexpr std::uint64_t kGifHeaderSize = 13;  // signature, version, logical screen descriptor
constexpr std::uint8_t kGifColorTableFlag = 0x80;
constexpr std::uint8_t kGifInterlaceFlag = 0x40;

// The size of a colour table the packed fields announce: 3 bytes for each of 2^(n+1)
// entries, n their low three bits; 0 without one.
std::uint64_t readColorTableSize(std::uint8_t packed) {
    if ((packed & kGifColorTableFlag) == 0) return 0;
    return std::uint64_t{3} << ((packed & 0x07) + 1);
}

// Takes a colour table of the packed fields' size; nothing when it breaks off.
std::optional<ByteSpan> takeColorTable(ByteCursor& cursor, std::uint8_t packed) {
    return takeSpan(cursor, readColorTableSize(packed));
}

// Takes the data sub-blocks up to their empty terminator: the sub-blocks as stored without
// the terminator, or nothing (and no move) when they break off first. Every sub-block moves
// the cursor on by at least its length byte, so the steps end with the span.
std::optional<ByteSpan> takeSubBlocks(ByteCursor& cursor) {
    ByteCursor probe = cursor;
    for (;;) {
        const std::uint64_t blockStart = probe.at;
        const std::optional<std::uint8_t> length = takeU8(probe);
        if (!length || !skip(probe, *length)) return std::nullopt;
        if (*length == 0) {
            const auto subBlocks = readSpan(cursor.bytes, cursor.at, blockStart - cursor.at);
            cursor.at = probe.at;
            return subBlocks;
        }
    }
}

// The data of the sub-block at the cursor; nothing at the empty terminator or where the
// sub-block breaks off.
std::optional<ByteSpan> takeSubBlockData(ByteCursor& cursor) {
    const std::optional<std::uint8_t> length = takeU8(cursor);
    if (!length || *length == 0) return std::nullopt;
    return takeSpan(cursor, *length);
}

std::optional<GifScreen> readGifScreen(ByteSpan bytes) {
    if (!matchesAt(bytes, 0, "GIF87a") && !matchesAt(bytes, 0, "GIF89a")) return std::nullopt;
    if (!hasRoom(bytes, 0, kGifHeaderSize)) return std::nullopt;
    const std::uint8_t* descriptor = bytes.data() + kGifScreenOffset;
    GifScreen screen{};
    screen.version = asChars(bytes.subspan(3, 3));
    screen.width = loadU16(descriptor, ByteOrder::littleEndian);
    screen.height = loadU16(descriptor + 2, ByteOrder::littleEndian);
    screen.packed = descriptor[4];
    screen.hasGlobalColorTable = (screen.packed & kGifColorTableFlag) != 0;
    screen.colorResolutionBits = ((screen.packed >> 4) & 0x07) + 1u;
    return screen;
}

// The image descriptor at the cursor (its separator taken), with its local colour table,
// the LZW minimum code size and the data sub-blocks stepped over; nothing when any of it
// breaks off.
std::optional<GifImage> takeGifImage(ByteCursor& cursor, std::uint64_t offset) {
    GifImage image{};
    image.offset = offset;
    const auto left = takeU16(cursor);
    const auto top = takeU16(cursor);
    const auto width = takeU16(cursor);
    const auto height = takeU16(cursor);
    const auto packed = takeU8(cursor);
    if (!left || !top || !width || !height || !packed) return std::nullopt;
    const auto localColorTable = takeColorTable(cursor, *packed);
    if (!localColorTable || !takeU8(cursor) || !takeSubBlocks(cursor)) return std::nullopt;
    image.left = *left;
    image.top = *top;
    image.width = *width;
    image.height = *height;
    image.packed = *packed;
    image.interlaced = (*packed & kGifInterlaceFlag) != 0;
    image.localColorTable = *localColorTable;
    return image;
}

} // namespace

bool walkGif(ByteSpan bytes, GifHandler& handler) {
    std::optional<GifScreen> screen = readGifScreen(bytes);
    if (!screen) return false;
    ByteCursor cursor{bytes, kGifHeaderSize, ByteOrder::littleEndian};
    // A global colour table that breaks off is left empty, and nothing follows it.
    const std::optional<ByteSpan> globalColorTable = takeColorTable(cursor, screen->packed);
    if (globalColorTable) screen->globalColorTable = *globalColorTable;
    if (handler.visitScreen(*screen) == WalkStep::stop || !globalColorTable) return true;

    // Every block moves the cursor forward by at least three bytes, so the walk ends with
    // the span.
    for (;;) {
        const std::uint64_t offset = cursor.at;
        const std::optional<std::uint8_t> introducer = takeU8(cursor);
        if (introducer == kGifExtensionIntroducer) {
            const std::optional<std::uint8_t> label = takeU8(cursor);
            const std::optional<ByteSpan> subBlocks = label ? takeSubBlocks(cursor) : std::nullopt;
            if (!subBlocks) return true;
            if (handler.visitExtension({*label, offset, *subBlocks}) == WalkStep::stop) return true;
        } else if (introducer == kGifImageSeparator) {
            const std::optional<GifImage> image = takeGifImage(cursor, offset);
            if (!image || handler.visitImage(*image) == WalkStep::stop) return true;
        } else {
            return true; // the trailer, the end of the span, or a byte no block begins with
        }
    }
}

std::optional<ByteSpan> findGifSubBlock(ByteSpan subBlocks, std::size_t index) {
    ByteCursor cursor{subBlocks, 0, ByteOrder::littleEndian};
    for (std::size_t at = 0;; ++at) {
        const std::optional<ByteSpan> data = takeSubBlockData(cursor);
        if (!data || at == index) return data;
    }
}

std::vector<std::uint8_t> joinGifSubBlocks(ByteSpan subBlocks, std::size_t fromIndex,
                                           std::size_t maxBytes) {
    std::vector<std::uint8_t> joined;
    ByteCursor cursor{subBlocks, 0, ByteOrder::littleEndian};
    for (std::size_t at = 0; joined.size() < maxBytes; ++at) {
        const std::optional<ByteSpan> data = takeSubBlockData(cursor);
        if (!data) break;
        if (at < fromIndex) continue;
        const std::size_t room = maxBytes - joined.size();
        const ByteSpan taken = data->first(std::min(data->size(), room));
        joined.insert(joined.end(), taken.begin(), taken.end());
    }
    return joined;
}
