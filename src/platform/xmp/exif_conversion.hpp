// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: an image's Exif data (the TIFF, Exif, GPS and
// interoperability IFDs) as XMP properties.

#include <exiv2/exiv2.hpp>

#include <vector>

#include "platform/xmp/xmp_property.hpp"

// One property per XMP property of a tag's row (exif_tags.hpp), in the order of the rows'
// places in the listing: TIFF (tiff:, with xmp: and dc: where XMP keeps those), Exif
// (exif:), GPS (exif:), then the Exif 2.3 and later tags (exifEX:). A tag whose value cannot
// be read (a rational with a zero denominator, a date that is no date, a table that does not
// fit its bytes, a comment whose character code is unknown) gives no property.
std::vector<XmpProperty> xmpPropertiesFromExif(const Exiv2::ExifData& exif);
