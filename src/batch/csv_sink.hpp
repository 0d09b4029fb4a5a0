// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/report_sink.hpp"

// CSV (RFC 4180: CRLF line ends, a field quoted when it holds a comma, a quote, CR or LF,
// and a quote written twice) on standard output: the header row "path" and the keys, then
// one row per report, the absolute location as the record stream shows it and one cell per
// key. A key's cell holds the value of the first record of the report, in any section,
// whose key path the key matches as a -k pattern does (key_selection.hpp: equal, or
// matching as a wildcard pattern, with a leading "Image N / " removed or not), its escapes
// undone but "\0"; it is empty when no record matches. Only those values are kept while a
// report arrives.

// Appends the text as one CSV field.
void appendCsvField(std::string& out, std::string_view text);

// Writes the header row now.
ReportSink makeCsvSink(std::vector<std::string> keys);
