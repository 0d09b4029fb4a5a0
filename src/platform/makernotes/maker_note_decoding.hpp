// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: the Exif blocks and maker notes that Exiv2 decodes only when it
// is handed the right bytes under the right base. Each is written into a small TIFF in memory
// (formats/tiff_host.hpp) that places it where its offsets expect it, and Exiv2's own TIFF
// and maker-note decoding reads that; no maker tag is decoded here.

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <string_view>

#include "formats/byte_cursor.hpp"
#include "formats/maker_note_blocks.hpp"

// Adds the data of a TIFF block whose first directory is the directory the pointer tag leads
// to (kTiffTagExifIfd: the Exif IFD, with its interoperability IFD; kTiffTagGpsIfd: the GPS
// IFD), in that directory's Exiv2 group: a CR3's CMT2 and CMT4.
void decodeDirectoryBlock(ByteSpan block, std::uint16_t pointerTag, Exiv2::ExifData& exif);

// Replaces the maker-note data of the Exif data with Exiv2's decoding of the note placed at
// its offset, under an IFD0 whose Make is the camera's (spelled as Exiv2 knows the maker).
// Nothing changes when Exiv2 decodes nothing from it.
void decodeMakerNoteBlock(const MakerNoteBlock& block, std::string_view make,
                          Exiv2::ExifData& exif);

// A DNG's maker note, kept by its converter in DNGPrivateData with its original offset.
void decodeDngPrivateMakerNote(Exiv2::ExifData& exif);

// The maker note of an Exif block that Exiv2 has decoded (a JPEG's, an MRW's TTW block),
// read again where Exiv2 could not read it right: a Canon note that software moved without
// fixing its offsets (its footer states where it lay), and a note Exiv2 did not decode
// because the Make spells the maker's name in other letter case than Exiv2's.
void repairExifMakerNote(ByteSpan tiff, Exiv2::ExifData& exif);
