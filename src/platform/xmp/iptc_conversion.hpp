// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: an image's IPTC datasets as XMP properties.

#include <exiv2/exiv2.hpp>

#include <vector>

#include "platform/xmp/xmp_property.hpp"

// One property per application-record dataset that has one, in the order of the conversion
// table (dc:, photoshop:, Iptc4xmpCore:). A repeated dataset fills an array item by item;
// of a simple property the last one counts, of a language alternative the first. Text is
// ISO 8859-1 unless the record declares UTF-8 or all its text is valid UTF-8. Empty when
// Exiv2 fails while the data is read.
std::vector<XmpProperty> xmpPropertiesFromIptc(const Exiv2::IptcData& iptc);
