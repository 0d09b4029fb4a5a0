// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Photoshop image resource blocks, as a Photoshop file's image resources section and a
// JPEG's APP13 "Photoshop 3.0" segments hold them: a four-byte signature ("8BIM", or one of
// the older "AgHg", "DCSR", "PHUT"), a big-endian resource id of two bytes, a Pascal-string
// name padded to an even length, a big-endian data length of four bytes, and the data,
// padded to an even length.

#include <cstdint>
#include <vector>

#include "formats/byte_cursor.hpp"

inline constexpr std::uint16_t kPhotoshopIptcResource = 0x0404;

// The data of every IPTC–IIM resource (id 0x0404) among the resource blocks, joined in
// stored order; empty when there is none. The walk ends at the first block that is
// malformed or runs past the span.
std::vector<std::uint8_t> findPhotoshopIptcBlock(ByteSpan resources);

// The IPTC–IIM block of a JPEG header: the payloads of its APP13 "Photoshop 3.0" segments
// after the identifier, joined in order (a resource may continue in the next segment), and
// the IPTC resources among them.
std::vector<std::uint8_t> findJpegIptcBlock(ByteSpan jpeg);

// The IPTC–IIM block of a Photoshop (PSD or PSB) file, from its image resources section,
// which follows the 26-byte file header and the colour mode data.
std::vector<std::uint8_t> findPsdIptcBlock(ByteSpan psd);
