// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Extended XMP in JPEG (XMP part 3): a packet too large for one APP1 segment continues in
// APP1 segments of their own, each after the identifier "http://ns.adobe.com/xmp/extension/"
// and a NUL: the 32-character GUID that the main packet's xmpNote:HasExtendedXMP names (the
// MD5 digest of the extended packet in hexadecimal), the extended packet's full length and
// this chunk's offset in it (4 bytes each, big-endian), then the chunk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "formats/byte_cursor.hpp"

inline constexpr std::size_t kJpegExtendedXmpGuidLength = 32;

struct JpegExtendedXmpChunk {
    std::string_view guid;
    std::uint32_t fullLength;
    std::uint32_t offset;
    ByteSpan data;
};

// The chunk of an APP1 payload (identifier included); nothing when the payload is no
// extended XMP segment.
std::optional<JpegExtendedXmpChunk> readJpegExtendedXmpChunk(ByteSpan payload);

// The extended packet of the GUID, its chunks put together in the order of their offsets:
// nothing unless they state one full length of at most maxLength bytes, begin at 0, and
// follow each other without gap or overlap to its end. Chunks of other GUIDs are passed over.
std::optional<std::vector<std::uint8_t>>
joinJpegExtendedXmp(std::span<const JpegExtendedXmpChunk> chunks, std::string_view guid,
                    std::size_t maxLength);
