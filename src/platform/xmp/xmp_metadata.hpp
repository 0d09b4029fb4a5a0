// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: the XMP tag tree of one image, from its packets and the
// properties its Exif and IPTC data convert to.

#include <exiv2/exiv2.hpp>

#include "platform/image_metadata_tree.hpp"
#include "platform/xmp/xmp_tree.hpp"

// The packets' properties (a property of a later packet only where no earlier one holds its
// name), then the TIFF, Exif and GPS data (exif_conversion.hpp), then the IPTC data
// (iptc_conversion.hpp), each converted property only when no earlier source holds it.
// nullptr when the result holds no tag.
CGImageMetadataRef imageMetadataFromSources(const XmpTree& xmp, const Exiv2::ExifData& exif,
                                            const Exiv2::IptcData& iptc);

// The packets' properties alone; their texts move into the tags. nullptr when there is none.
CGImageMetadataRef imageMetadataFromPackets(XmpTree&& xmp);
