// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: the key strings of the image metadata service's property
// dictionaries, for every Exif tag and IPTC dataset whose key the service documents. A tag
// or dataset it documents no key for keeps Exiv2's name for it.

#include <cstdint>
#include <optional>
#include <string_view>

// The key of a tag of an Exiv2 group: "Image" (IFD0, and the DNG tags of any IFD), "Photo",
// "GPSInfo", and the maker groups "Canon", "CanonCs", "CanonSi", "CanonFi", "Nikon1" and
// "Nikon3". Nothing for a tag without a documented key.
std::optional<std::string_view> findServiceKey(std::string_view group, std::uint16_t tag);

// The key of a dataset of the IPTC application record (record 2); nothing for a dataset
// without a documented key.
std::optional<std::string_view> findIptcServiceKey(std::uint8_t dataset);
