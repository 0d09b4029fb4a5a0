// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The directory of a Windows icon or cursor file: a 6-byte header (reserved 0, the kind,
// the entry count), then one 16-byte entry per image locating its bytes, which are either
// a PNG stream or a bitmap info header followed by the pixels and the transparency mask.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/byte_cursor.hpp"

enum class IcoKind : std::uint8_t { icon = 1, cursor = 2 };

struct IcoEntry {
    std::uint32_t width; // 1 to 256: a stored 0 means 256
    std::uint32_t height;
    std::uint8_t colorCount;
    std::uint16_t planes;   // for a cursor, the hot spot's x
    std::uint16_t bitCount; // for a cursor, the hot spot's y
    std::uint32_t size;
    std::uint32_t offset;
    // The image's bytes, cut to the span where they break off; empty when the offset lies
    // inside the directory or past the span.
    ByteSpan data;
    bool complete; // false when not all of its stated bytes are shown
};

struct IcoDirectory {
    IcoKind kind;
    std::uint16_t declaredCount;
    std::vector<IcoEntry> entries; // those whose 16 bytes lie within the span, in stored order
};

// The directory at the start of the span, with at most maxEntries entries. Nothing when
// the header is not an icon's or a cursor's, when it declares no image, or when its first
// entry is not whole or does not point past the directory at a non-empty image: a sign
// this weak is checked that far before the bytes count as an icon.
std::optional<IcoDirectory> readIcoDirectory(ByteSpan bytes, std::size_t maxEntries);

// The fields of a bitmap info header (BITMAPCOREHEADER or BITMAPINFOHEADER and its later
// versions) that describe an icon image. Its height counts the pixels and the mask.
struct IcoBitmapHeader {
    std::uint32_t headerSize;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t planes;
    std::uint16_t bitCount;
};

// The info header at the start of an entry's bytes; nothing when it is cut or its size is
// not one of the known ones.
std::optional<IcoBitmapHeader> readIcoBitmapHeader(ByteSpan data);
