// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The three Status records of a report, as whole lines, and the shape of a record stream.

#include <algorithm>
#include <sstream>
#include <string>

inline const std::string kUnreadableOriginal =
    "Status\tOriginal\tThe original is offline or unreadable.\n";
inline const std::string kUnreadableMetadata =
    "Status\tOriginal\tmacOS Image I/O could not read metadata for this file.\n";
inline const std::string kUnreadableSidecar =
    "Status\tXMP sidecar\tmacOS Image I/O could not read the XMP sidecar.\n";

// Every line of the stream is one record: exactly two TABs, ended by LF.
inline bool isRecordStream(const std::string& out) {
    if (!out.empty() && out.back() != '\n') return false;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (std::count(line.begin(), line.end(), '\t') != 2 || line.find('\r') != std::string::npos) return false;
    }
    return true;
}
