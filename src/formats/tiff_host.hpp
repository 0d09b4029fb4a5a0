// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// TIFF structures written in memory around bytes taken from a file, so that a decoder of Exif
// data reads those bytes as the part of an Exif structure they were made for: a directory
// that a file stores on its own becomes the Exif or GPS IFD that IFD0 points to, and a maker
// note lies at the offset its own offsets count from, below an IFD0 that names the camera's
// maker. The taken bytes are copied unchanged, so every offset inside them keeps its meaning.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/byte_cursor.hpp"

// No host is written larger than this.
inline constexpr std::uint64_t kTiffHostMaxBytes = 16u << 20;

// The classic TIFF block (header included, offsets counting from its first byte) with a new
// IFD0 after it that holds one entry, the pointer tag (kTiffTagExifIfd, kTiffTagGpsIfd)
// leading to the block's own first directory; the header leads to the new IFD0. Nothing when
// the block has no classic TIFF header or the host would pass kTiffHostMaxBytes.
std::optional<std::vector<std::uint8_t>> writeDirectoryHost(ByteSpan block,
                                                            std::uint16_t pointerTag);

// A classic TIFF in the note's byte order holding the maker note at noteOffset (where the
// note's offsets expect it: they count from the TIFF's first byte), then an IFD0 with the
// make and the Exif IFD pointer, and the Exif IFD with one MakerNote entry for the note.
// Nothing when the note would overlap the header or the host would pass kTiffHostMaxBytes.
std::optional<std::vector<std::uint8_t>> writeMakerNoteHost(ByteSpan note, std::uint64_t noteOffset,
                                                            ByteOrder order, std::string_view make);
