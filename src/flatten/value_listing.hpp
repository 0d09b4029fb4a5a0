// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/metadata_value.hpp"

// Writes one "Original" record per leaf of the tree, under its key path: dictionary entries
// in byte-wise key order through childPath, array elements as "[n]" counted from 1, byte
// data as its length (nothing when empty), other leaves by their description.
void listValue(const std::string& keyPath, const MetadataValue& value);
