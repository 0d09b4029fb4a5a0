// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The metadata chunks of a PNG stream, picked from one walk over its chunks:
// - eXIf: the Exif block, a TIFF structure;
// - iCCP: the ICC profile's name, then a compression method byte and the profile as a zlib
//   stream;
// - the text chunks (tEXt, zTXt, iTXt) whose keywords name metadata: "XML:com.adobe.xmp"
//   holds an XMP packet, and ImageMagick's "Raw profile type exif" (or "APP1"), "… iptc"
//   and "… xmp" hold an Exif block, Photoshop resources or IPTC datasets, and an XMP packet
//   as hexadecimal text (readPngRawProfile).
// A text chunk is taken apart here; its text stays packed where the chunk says so, for the
// platform to unpack. A malformed chunk is left out and nothing else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/byte_cursor.hpp"
#include "formats/png_walker.hpp"

struct PngText {
    std::string_view keyword;
    bool compressed; // the text is a zlib stream
    ByteSpan text;
};

// A tEXt, zTXt or iTXt chunk taken apart: keyword, NUL, then for zTXt a compression method
// (0) and the packed text; for iTXt a compression flag (0 or 1), a compression method (0),
// a language tag, NUL, a translated keyword, NUL and the text; for tEXt the text. Nothing
// for another chunk type, a keyword without its NUL, or a compression flag or method that
// is not one of these.
std::optional<PngText> readPngText(const PngChunk& chunk);

enum class PngMetadataKind : std::uint8_t { xmp, rawExif, rawIptc, rawXmp };

struct PngMetadataText {
    PngMetadataKind kind;
    PngText text;
};

struct PngIccProfile {
    std::string_view name;
    ByteSpan packed; // a zlib stream
};

// A PNG holds far fewer metadata texts than this; those after it are left out.
inline constexpr std::size_t kPngMaxMetadataTexts = 64;

struct PngBlocks {
    ByteSpan exif; // the first eXIf chunk
    std::optional<PngIccProfile> iccProfile; // the last whole iCCP chunk, which replaces any before it
    std::vector<PngMetadataText> texts; // in stored order
};

// Takes the chunk into the blocks when it is one of theirs; a reader's handler calls it for
// each chunk it visits.
void collectPngBlock(const PngChunk& chunk, PngBlocks& blocks);

// The blocks of a PNG stream, walked for them alone.
PngBlocks readPngBlocks(ByteSpan png);

// The bytes of an ImageMagick raw profile: after the text's first character, a line naming
// the profile, then blanks, the byte count in decimal and one separator, then the bytes as
// pairs of lowercase hexadecimal digits, with any other characters between them passed
// over. Nothing when the text ends early, a NUL stands among the digits, or the count
// states more bytes than the text can hold.
std::optional<std::vector<std::uint8_t>> readPngRawProfile(ByteSpan text);
