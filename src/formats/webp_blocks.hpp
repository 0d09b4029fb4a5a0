// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The blocks of a WebP file, picked from one walk over its top-level RIFF chunks: the
// canvas size and the metadata chunks: the first "EXIF" (a TIFF structure, after an
// "Exif\0\0" identifier where a writer put one), the last "XMP " (the packet) and the last
// "ICCP" (the profile), a later chunk replacing an earlier one as WebP readers have it.

#include <cstdint>
#include <optional>

#include "formats/byte_cursor.hpp"
#include "formats/metadata_blocks.hpp"
#include "formats/riff_walker.hpp"

struct WebPCanvas {
    std::uint32_t width;
    std::uint32_t height;
};

struct WebPBlocks {
    // The size that the first chunk stating one gives: VP8X's canvas, the VP8 or VP8L
    // bitstream's frame, or the first ANMF frame's.
    std::optional<WebPCanvas> canvas;
    MetadataBlocks metadata;
};

// Takes the chunk into the blocks when it is one of theirs; a reader's handler calls it for
// each top-level chunk it visits.
void collectWebPBlock(const RiffChunk& chunk, WebPBlocks& blocks);

// The blocks of a WebP file, walked for them alone; nothing found in another RIFF form.
WebPBlocks readWebPBlocks(ByteSpan webp);
