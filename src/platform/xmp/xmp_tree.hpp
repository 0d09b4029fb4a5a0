// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: turns Exiv2's metadata of one image into an XMP tag tree.

#include <exiv2/exiv2.hpp>

#include "platform/image_metadata_tree.hpp"

// The packet's properties in the order Exiv2's XMP toolkit keeps them (namespace by
// namespace, each where its first property stands, and within one the packet's order),
// then the TIFF, Exif and GPS data (exif_conversion.hpp), then the IPTC data
// (iptc_conversion.hpp), each converted property only when no earlier source holds it.
// nullptr when the result holds no tag. Exceptions stay inside.
CGImageMetadataRef imageMetadataFromExiv2(const Exiv2::XmpData& packet, const Exiv2::ExifData& exif,
                                          const Exiv2::IptcData& iptc);
