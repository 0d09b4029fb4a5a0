// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "report/original_source.hpp"

// Writes everything the metadata service reads from the original, with each image's GPS
// line and, for ILCE-7RM5 raw files, the shutter count; or a "Status" record when the
// service cannot read the file. The platform's service is used.
void listOriginal(const std::string& fileLocation);

// The same with the service that open gives. Every operation is asked in the report's
// order, and the source is released before the call returns.
void listOriginalFrom(const std::string& fileLocation, const OriginalSourceOpener& open);

// The value of the "Status" record of an original whose metadata cannot be read.
inline constexpr char kUnreadableMetadataSentence[] = "macOS Image I/O could not read metadata for this file.";

// The value of the "Status" record of an original that cannot be read at all.
inline constexpr char kUnreadableOriginalSentence[] = "The original is offline or unreadable.";

// Writes that "Status" record.
void listUnreadableMetadata();
