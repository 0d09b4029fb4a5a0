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

enum class PlistKind : std::uint8_t {
    unsupported, // null, fill, date, UID and unknown markers: present, with no value here
    boolean,
    integer,
    real,
    asciiText, // bytes: the characters as stored
    utf16Text, // bytes: UTF-16 code units, big-endian
    data,      // bytes: the data
    array,     // children: the elements (a set is read as an array)
    dictionary // children: key, value, key, value, …
};

struct PlistNode {
    PlistKind kind = PlistKind::unsupported;
    bool boolean = false;
    std::int64_t integer = 0;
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
