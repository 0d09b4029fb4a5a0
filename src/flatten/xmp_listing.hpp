// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/image_metadata.hpp"

// Writes one record in the section for every tag of the tree, members included, whose
// value is text, under childPath(keyPrefix, tag path), in the order the tree visits them.
void listXMP(const std::string& section, const std::string& keyPrefix, const ImageMetadata& metadata);
