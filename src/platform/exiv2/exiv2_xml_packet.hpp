// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: TIFF structures for Exiv2 without their XMP packet. Exiv2's TIFF
// decoder hands IFD0's XMLPacket entry (tag 700) to Exiv2's XMP toolkit whenever it reads a
// TIFF structure; our XMP reader (xmp_reader.hpp) reads packets instead. Exiv2 is given the
// structure with the count of every such entry read as 0, which it takes for an empty packet
// and leaves alone. So is every entry whose value, copied as Exiv2 copies each entry's, would
// pass what the report's budget (record/report_budget.hpp) has left.

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "formats/byte_cursor.hpp"

struct Exiv2TiffImage {
    std::unique_ptr<Exiv2::Image> image;
    // IFD0's packet, from its first '<' on as Exiv2 would have taken it.
    ByteSpan xmpPacket;
    // The bytes Exiv2 read, when they had to be copied to hide the packet; they live as long
    // as the image, which reads them in place.
    std::vector<std::uint8_t> copy;
};

// Exiv2's reading of a whole TIFF-structured file (readExiv2Image), IFD0's XMP packet hidden
// from it. Bytes of a file mapping are read in place, one page patched for the reading; other
// bytes are copied.
Exiv2TiffImage readExiv2TiffImage(ByteSpan bytes);

// Calls decode with the TIFF structure as Exiv2 may see it: the bytes themselves when IFD0
// holds no XMP packet, else a view without it for the length of the call.
void withoutXmpPacket(ByteSpan tiff, const std::function<void(ByteSpan)>& decode);
