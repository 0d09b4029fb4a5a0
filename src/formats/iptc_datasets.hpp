// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The datasets of an IPTC–IIM block (IPTC-NAA Information Interchange Model 4.2): each opens
// with the tag marker 0x1C, a record number, a dataset number and a big-endian length of two
// bytes; a length with its top bit set is extended, its low 15 bits counting the bytes (at
// most 4) of the real length that follow. Bytes before a tag marker are passed over, as
// writers leave padding between datasets.

#include <cstdint>
#include <vector>

#include "formats/byte_cursor.hpp"

inline constexpr std::uint8_t kIptcTagMarker = 0x1C;

struct IptcDataset {
    std::uint8_t record;
    std::uint8_t number;
    ByteSpan data;
};

// The datasets in stored order, up to the first one whose length runs past the block.
std::vector<IptcDataset> readIptcDatasets(ByteSpan block);
