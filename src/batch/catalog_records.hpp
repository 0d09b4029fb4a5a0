// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The records of a report as the catalogue keeps them: fields with their escapes undone.
// The fields are views, into the report's text where they hold no escape (most do not), so
// that a report is split without copying it.

struct CatalogRecord {
    std::string_view section;
    std::string_view keyPath;
    std::string_view value;
};

// Appends the records of whole escaped lines (each ending in LF) to the list, their escapes
// undone as decodeField (record_fields.hpp) undoes them; a line without three fields is left
// out. The records view the lines, and the unescaped copies of
// fields holding escapes, which are kept in unescaped.
void appendRecords(std::string_view lines, std::vector<CatalogRecord>& records,
                   std::deque<std::string>& unescaped);

// The section of the records that a worker adds after the report in catalogue mode; the
// catalogue takes them out of the report's records.
inline constexpr std::string_view kCatalogSection = "Catalog";

// The status of a reading: "read", "unreadable" (the original is offline or unreadable),
// "no metadata" (the service could not read it) or "stopped" (its worker died).
std::string findReadingStatus(const std::vector<CatalogRecord>& records, bool workerFailed);
