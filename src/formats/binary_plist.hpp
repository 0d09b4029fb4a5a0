// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Binary property lists ("bplist00"), as Apple's maker note stores some of its values: a
// header, the objects, a table of their offsets and a 32-byte trailer that locates the table
// and names the top object. The objects are read into a tree of nodes, each object once per
// reference to it, depth first on an explicit stack, within a node budget and a depth
// bound: a list whose references loop or fan out without end is refused whole, not followed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/byte_cursor.hpp"

// Every object is a node of some kind. Objects that hold no value of a kind below (null,
// fill, sets, numbers too wide for 64 bits, markers this reader does not know) are of the
// kind other, with their bytes as stored: the marker and what follows it as far as its
// marker measures it (a fixed width, or a count and its references), cut at the objects'
// end. Their members are not followed.
enum class PlistKind : std::uint8_t {
    other, // bytes: the object as stored
    boolean,
    integer,         // integer: 1, 2 and 4 bytes unsigned, 8 signed, 16 where it fits
    unsignedInteger, // unsignedInteger: a 16-byte integer past the largest std::int64_t
    uid,             // unsignedInteger: a UID of 1 to 8 bytes
    real,
    date,      // real: seconds since 2001-01-01 00:00:00 UTC
    asciiText, // bytes: the characters as stored
    utf16Text, // bytes: UTF-16 code units, big-endian
    data,      // bytes: the data
    array,     // children: the elements
    dictionary // children: key, value, key, value, …
};

struct PlistNode {
    PlistKind kind = PlistKind::other;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedInteger = 0;
    double real = 0;
    ByteSpan bytes;
    // Indexes into the node list; each is greater than the node's own, so a reader that goes
    // through the list backwards meets every child before its parent.
    std::vector<std::size_t> children;
};

struct PlistLimits {
    std::size_t maxNodes = 4096;
    std::size_t maxDepth = 32;
};

// True when the bytes open with the binary property list signature.
bool isBinaryPlist(ByteSpan bytes);

// The nodes of the list, the top object first; nothing when the bytes are no binary
// property list, a reference or offset leads outside them, or the tree passes the limits.
std::optional<std::vector<PlistNode>> readBinaryPlist(ByteSpan bytes,
                                                      const PlistLimits& limits = {});
