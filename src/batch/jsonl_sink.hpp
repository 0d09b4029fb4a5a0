// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "batch/report_sink.hpp"

// JSON lines on standard output: one object per report, written as its records arrive,
//   {"path": "/abs/photo.jpg", "records": [["Original", "File / Type", "public.jpeg"], …]}
// "path" is the absolute location as the record stream shows it; when the location is not
// valid UTF-8 (shown with its bytes as ISO 8859-1), "path_bytes" follows it with the
// location's own bytes in base64, so that no path is lost. "records" holds the report's
// records in order, each field with its escapes undone but "\0", which stays as the record
// stream writes it; after a worker that failed, the "Status" record that the record stream
// gets.

// Appends the text as a JSON string, quotes included; the text is valid UTF-8.
void appendJsonString(std::string& out, std::string_view text);

// The bytes in base64 (RFC 4648, with padding).
std::string encodeBase64(std::string_view bytes);

ReportSink makeJsonLinesSink();
