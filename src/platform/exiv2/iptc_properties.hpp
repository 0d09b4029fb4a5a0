// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: the IPTC–IIM datasets of an image as its "{IPTC}"
// property dictionary.

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <vector>

#include "platform/image_reading.hpp"
#include "platform/metadata_value.hpp"

// Adds "{IPTC}": the datasets of the application record, each keyed by the service's key for
// it where the service documents one (service_keys.hpp), else by Exiv2's dataset name;
// repeatable datasets as arrays in file order; text decoded by the record's character set.
// Dates and times are the text the file stores (CCYYMMDD, HHMMSS±HHMM, or whatever else it
// holds), taken from the stored block: the reader's, else a TIFF structure's IPTCNAA tag.
// Without one they are written in the IIM form from Exiv2's reading of them.
void addIptcProperties(const ImageReading& reading, MetadataValue::Dictionary& properties);

// True when the data holds a dataset that Exiv2 read as a date or a time.
bool holdsIptcDateOrTime(const Exiv2::IptcData& iptc);

// The IPTC block that a TIFF structure's IPTCNAA tag holds, as stored; empty when there is
// none.
std::vector<std::uint8_t> findIptcNaaBlock(const Exiv2::ExifData& exif);
