// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: the guard in front of the XMP toolkit. The toolkit
// recurses on element nesting, and some of its work grows with the square of the number of
// sibling properties or of namespaces, so a packet from an arbitrary file is measured in
// one linear pass before the toolkit sees it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Bounds a packet must keep. Real packets stay far below each of them: a few dozen levels,
// a few hundred names, a few dozen namespaces.
inline constexpr std::size_t kXmpMaxPacketBytes = 128u << 20;  // as read
inline constexpr std::size_t kXmpMaxElementDepth = 256;        // nesting of XML elements
inline constexpr std::size_t kXmpMaxDistinctNames = 4096;      // element and attribute names
inline constexpr std::size_t kXmpMaxNamespaces = 128;          // distinct namespace names
// The toolkit spends about 13 µs per element, so this keeps any packet near a second.
inline constexpr std::size_t kXmpMaxElements = 65536;
// The element paths (each element's and attribute's names from the root on) may add up to
// this many bytes per byte of packet, beyond a fixed allowance; a deep chain of long names
// would otherwise make the toolkit's property paths grow with depth times count.
inline constexpr std::size_t kXmpMaxPathBytesPerByte = 16;
inline constexpr std::size_t kXmpPathBytesAllowance = 1u << 20;

// The packet as UTF-8 text for the XMP toolkit: UTF-16 and UTF-32 packets (told by their
// byte order mark or their zero bytes, as the toolkit does) converted; a byte order mark
// and every xpacket processing instruction dropped; bytes that are no UTF-8 read as
// ISO 8859-1 and control characters other than TAB, LF and CR made spaces. Absent when the
// bytes are empty, exceed one of the bounds, declare a document type (entities could
// expand without limit), or break off inside markup.
std::optional<std::string> readXmpPacketText(std::span<const std::uint8_t> bytes);
