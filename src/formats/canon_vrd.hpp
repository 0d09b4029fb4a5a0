// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The recipe trailer Canon's Digital Photo Professional (and other software after it)
// appends to a CRW, CR2, JPEG or TIFF file: a 28-byte header and a 64-byte footer, both
// starting "CANON OPTIONAL DATA\0", around blocks of a big-endian 32-bit type, a 32-bit
// length and the data. One block type holds an XMP packet, which is where a CRW keeps XMP.

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/byte_cursor.hpp"

inline constexpr std::string_view kCanonVrdSignature{"CANON OPTIONAL DATA\0", 20};
inline constexpr std::uint32_t kCanonVrdBlockXmp = 0xFFFF00F6;

struct CanonVrdTrailer {
    std::uint64_t offset; // of its header: the file's own bytes end here
    ByteSpan blocks;
};

// The trailer at the end of the file; nothing when the file does not end with a whole one.
std::optional<CanonVrdTrailer> findCanonVrdTrailer(ByteSpan file);

// The data of the first block of the type; nothing when there is none or the blocks break
// off before it.
std::optional<ByteSpan> findCanonVrdBlock(const CanonVrdTrailer& trailer, std::uint32_t type);
