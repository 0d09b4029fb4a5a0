// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: the key strings of the image metadata service's {IPTC}
// dictionary, for every IPTC dataset whose key the service documents. A dataset it documents
// no key for keeps Exiv2's name for it. The Exif tags' keys are in their rows (exif_tags.hpp).

#include <cstdint>
#include <optional>
#include <string_view>

// The key of a dataset of the IPTC application record (record 2); nothing for a dataset
// without a documented key.
std::optional<std::string_view> findIptcServiceKey(std::uint8_t dataset);
