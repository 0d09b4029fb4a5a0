#pragma once

// Inside the platform layer only: turns Exiv2's metadata of one image into an XMP tag tree.

#include <exiv2/exiv2.hpp>

#include "platform/image_metadata.hpp"

// The packet's properties in document order, then the Exif, TIFF, GPS and IPTC data
// converted to XMP for every property the packet does not already hold. nullptr when the
// result holds no tag.
CGImageMetadataRef imageMetadataFromExiv2(const Exiv2::XmpData& packet, const Exiv2::ExifData& exif,
                                          const Exiv2::IptcData& iptc);
