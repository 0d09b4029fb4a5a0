// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The raw block of a Phase One IIQ file, which lies right after the file's TIFF header: the
// byte order written twice ("IIII" or "MMMM"), four bytes that read "Raw" and a version in
// that order, the 4-byte offset of its directory counted from the block's first byte. The
// directory: an entry count and a reserved word (4 bytes each), then 16-byte entries of a
// tag, a type, a size and a value or the offset of a larger one (4 bytes each).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/byte_cursor.hpp"

inline constexpr std::uint32_t kPhaseOneTagRawWidth = 0x108;
inline constexpr std::uint32_t kPhaseOneTagRawHeight = 0x109;
inline constexpr std::uint32_t kPhaseOneTagImageWidth = 0x10C; // the developed image, margins cut
inline constexpr std::uint32_t kPhaseOneTagImageHeight = 0x10D;

struct PhaseOneEntry {
    std::uint32_t tag;
    std::uint32_t type;
    std::uint32_t size;
    std::uint32_t value; // the value itself, or the offset of a larger one from the block's start
};

// The directory's entries in stored order, at most maxEntries; empty when the block does not
// begin as a Phase One raw block or its directory lies outside it.
std::vector<PhaseOneEntry> readPhaseOneEntries(ByteSpan block, std::size_t maxEntries);
