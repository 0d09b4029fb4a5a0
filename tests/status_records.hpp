// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The three Status records of a report, as whole lines.

#include <string>

inline const std::string kUnreadableOriginal =
    "Status\tOriginal\tThe original is offline or unreadable.\n";
inline const std::string kUnreadableMetadata =
    "Status\tOriginal\tmacOS Image I/O could not read metadata for this file.\n";
inline const std::string kUnreadableSidecar =
    "Status\tXMP sidecar\tmacOS Image I/O could not read the XMP sidecar.\n";
