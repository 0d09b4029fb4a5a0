#pragma once

#include <cstdint>
#include <span>

#include "platform/later_images.hpp"

// The pages of a TIFF file: the IFDs of the main chain, IFD0 first, following next-IFD
// offsets; an offset seen before, or one whose IFD does not fit in the file, ends the
// chain. The first page is left to the file-wide reading (its reading is empty); each
// later page's own tags become its Exif data in Exiv2's "Image" group, and the Exif, GPS
// and interoperability IFDs it points to fill "Photo", "GPSInfo" and "Iop"; its XMP
// packet, IPTC block and ICC profile are decoded too. Page sizes come from ImageWidth and
// ImageLength. Empty for no TIFF.
ImageList readTiffPages(std::span<const std::uint8_t> bytes);
