// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/metadata_value.hpp"

// Writes the image's position as ("Original", keyPrefix / "GPS coordinates",
// "<latitude>, <longitude>") in signed decimal degrees with 8 decimals, when its GPS
// dictionary holds a valid pair of numbers; otherwise nothing.
void listGPSCoordinates(const std::string& keyPrefix, const MetadataValue& imageProperties);
