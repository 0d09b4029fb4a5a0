// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The index of a multi-picture JPEG (CIPA DC-007): the payload of its APP2 "MPF" segment
// after the four identifier bytes is a TIFF structure whose first directory lists, under
// the MP entry tag, one 16-byte entry per image.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/byte_cursor.hpp"

struct MpfEntry {
    std::uint32_t attribute;
    std::uint32_t size;
    std::uint32_t offset; // from the first byte of the index; 0 for the first image
    std::uint16_t firstDependent;
    std::uint16_t secondDependent;
};

// The entries in stored order, at most maxEntries; empty when the index is malformed.
std::vector<MpfEntry> readMpfEntries(ByteSpan index, std::size_t maxEntries);
