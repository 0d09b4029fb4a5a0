// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The XMP packet of a TIFF structure: IFD0's XMLPacket entries (tag 700), as a reader that
// takes IFD0's entries one by one, up to the end of the bytes, finds them.

#include <cstdint>
#include <vector>

#include "formats/byte_cursor.hpp"

struct TiffXmlPackets {
    std::vector<std::uint64_t> countOffsets; // where each entry's count lies
    // The last entry's value: a value longer than the bytes are is cut at their end, and one
    // whose offset lies outside them (or is 0) is empty. A type TIFF does not define counts
    // one byte per element.
    ByteSpan packet;
};

// Nothing for bytes without a classic TIFF header (BigTIFF included).
TiffXmlPackets findTiffXmlPackets(ByteSpan tiff);
