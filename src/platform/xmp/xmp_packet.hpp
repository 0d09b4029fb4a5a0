// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: the bounds every XMP packet is read within, whatever
// carries it (a sidecar, an embedded or an extended packet), and the packet's bytes as the
// UTF-8 text the XML parser reads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

// Bounds a packet must keep, checked as it is read. Real packets stay far below each of
// them: a few dozen levels, a few thousand names, a few dozen namespaces.
inline constexpr std::size_t kXmpMaxPacketBytes = 128u << 20; // as stored
inline constexpr std::size_t kXmpMaxElementDepth = 256;       // nesting of XML elements
inline constexpr std::size_t kXmpMaxElements = 65536;         // XML elements and attributes
inline constexpr std::size_t kXmpMaxDistinctNames = 65536;    // names of properties and fields
inline constexpr std::size_t kXmpMaxNamespaces = 128;         // distinct namespace names
// The tag paths of the properties may add up to this many bytes per byte of packet, beyond a
// fixed allowance: a deep chain of long names would otherwise make paths grow with depth
// times count.
inline constexpr std::size_t kXmpMaxPathBytesPerByte = 16;
inline constexpr std::size_t kXmpPathBytesAllowance = 1u << 20;

// Hands the packet to read, piece by piece, as UTF-8 text: UTF-16 and UTF-32 packets (told by
// their byte order mark or their zero bytes) converted, a unit that forms no character read
// as U+FFFD; in 8-bit packets a byte that starts no well-formed UTF-8 sequence read as
// ISO 8859-1; control characters other than TAB, LF and CR made spaces (XML forbids them, and
// writers leave them, NUL padding among them). A byte order mark is dropped, and so are the
// white space and the xpacket processing instructions before the first other markup, so that
// an XML declaration after the packet wrapper stands at the start. Pieces are at most 64 KiB
// of converted text or runs of the packet's own bytes; read answers false to stop.
// False when read stopped.
bool feedXmpPacketText(std::span<const std::uint8_t> bytes, const std::function<bool(std::string_view)>& read);
