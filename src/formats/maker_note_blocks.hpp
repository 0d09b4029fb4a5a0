// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Where a camera's maker note lies and where its offsets count from: the MakerNote entry of
// an Exif structure, the copy a DNG converter keeps in DNGPrivateData ("Adobe", "MakN", the
// note's byte order and its offset in the original file), and the footer a Canon note ends
// with (a TIFF byte-order mark and the note's offset from the TIFF header it was written
// under), which tells where the note lay when its offsets were right.

#include <cstdint>
#include <optional>
#include <string>

#include "formats/byte_cursor.hpp"

struct MakerNoteBlock {
    ByteSpan note;
    std::uint64_t offset; // of the note's first byte, from the TIFF header its offsets count from
    ByteOrder order;
};

// The MakerNote entry of the Exif IFD of the TIFF structure, with IFD0's Make (up to its
// first NUL; empty when missing). Nothing when there is no such entry with its bytes in the
// span.
struct ExifMakerNote {
    MakerNoteBlock block;
    std::string make;
};
std::optional<ExifMakerNote> findExifMakerNote(ByteSpan tiff);

// The maker note a DNGPrivateData value holds in Adobe's "MakN" record, placed at its offset
// in the original file. Nothing for any other private data or a record that breaks off.
std::optional<MakerNoteBlock> readDngPrivateMakerNote(ByteSpan privateData);

// The offset a Canon maker note's footer states: its last 8 bytes are the byte-order mark
// and 42 in the note's order, then the offset. Nothing when the note has no such footer.
std::optional<std::uint32_t> readCanonFooterOffset(ByteSpan note, ByteOrder order);
