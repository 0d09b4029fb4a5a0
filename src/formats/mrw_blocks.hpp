// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The blocks of a Minolta raw file (MRW): the "\0MRM" block at the start holds the others
// (PRD, TTW, WBG, RIF, PAD), each a four-character name, a big-endian length and its data;
// the TTW block is the TIFF structure of the file's Exif data.

#include <optional>
#include <string_view>

#include "formats/byte_cursor.hpp"

inline constexpr std::string_view kMrwBlockTiff{"\0TTW", 4};

// The data of the first block of the name inside the MRM block; nothing when there is none or
// the blocks break off before it.
std::optional<ByteSpan> findMrwBlock(ByteSpan file, std::string_view name);
