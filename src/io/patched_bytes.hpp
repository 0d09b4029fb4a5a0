// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// A few bytes of a file read differently for the length of one call, without copying the
// file: a library that must not see some bytes (Exiv2 and an XMP packet) reads the file's
// mapping with them patched.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "formats/byte_cursor.hpp"

struct BytePatch {
    std::uint64_t offset;
    ByteSpan bytes; // what stands there instead
};

// Calls use with the bytes, in which each patch's bytes stand at its offset, when the bytes
// lie in a file mapping of io/mapped_file.hpp. Only the pages the patches touch change: they
// become private, writable copies for the call (the mapping is private, so the file never
// changes), and read as before once it returns. False, without calling use, for bytes in no
// such mapping or pages that cannot be made writable. A patch that does not lie within the
// bytes is left out.
bool patchMappedBytes(ByteSpan bytes, std::span<const BytePatch> patches, const std::function<void(ByteSpan)>& use);

// A copy of the bytes with each patch's bytes at its offset; a patch that does not lie within
// the bytes is left out.
std::vector<std::uint8_t> copyPatchedBytes(ByteSpan bytes, std::span<const BytePatch> patches);
