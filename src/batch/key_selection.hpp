// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/report_sink.hpp"

// The keys chosen with -k. A pattern matches a key path when it equals the path or matches
// it as a shell wildcard pattern (fnmatch(3) without flags: "*" also spans " / "), the
// path taken as it stands and with a leading "Image N / " removed, so that one pattern
// finds its key in every image of a file of several. Equality comes first because key
// paths hold brackets ("Exif / ISOSpeedRatings[1]") that a pattern reads as a set.

// The key path without a leading "Image N / " (N decimal digits); else the path itself.
std::string_view removeImagePrefix(std::string_view keyPath);

// A pattern, with where its first wildcard character lies: a pattern without any matches
// only itself, and one with them only a key path that starts with the text before the
// first, so that fnmatch, the cost of a CSV column, is called only past these checks.
struct KeyPattern {
    KeyPattern(std::string pattern);
    KeyPattern(const char* pattern) : KeyPattern(std::string(pattern)) {}

    std::string text;
    std::size_t literal; // the length of the text before its first "*", "?", "[" or "\"; npos without any
};

// Whether the pattern matches the key path (decoded), as above.
bool matchesKeyPattern(const KeyPattern& pattern, std::string_view keyPath);

// Whether any of the patterns matches the key path; true when there are none.
bool isChosenKey(const std::vector<KeyPattern>& patterns, std::string_view keyPath);

// The sink with only the records whose key path a pattern matches handed on to it, and the
// "Status" records, which say why a report lacks what it would hold; without patterns, the
// sink itself. Everything else reaches the sink unchanged.
ReportSink selectRecords(std::vector<KeyPattern> patterns, ReportSink sink);
