// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/catalog_records.hpp"

#include <algorithm>

#include "batch/record_fields.hpp"
#include "report/original_report.hpp"

namespace {

std::string_view unescapedField(std::string_view field, std::deque<std::string>& unescaped) {
    if (field.find('%') == std::string_view::npos) return field;
    return unescaped.emplace_back(decodeField(field));
}

} // namespace

void appendRecords(std::string_view lines, std::vector<CatalogRecord>& records,
                   std::deque<std::string>& unescaped) {
    forEachRecord(lines, [&](std::string_view line) {
        if (std::count(line.begin(), line.end(), '\t') < 2) return;
        const RecordFields fields = splitRecord(line);
        records.push_back({unescapedField(fields.section, unescaped), unescapedField(fields.keyPath, unescaped),
                           unescapedField(fields.value, unescaped)});
    });
}

std::string findReadingStatus(const std::vector<CatalogRecord>& records, bool workerFailed) {
    if (workerFailed) return "stopped";
    // The fixed sentences of the report's "Status" records for the original.
    for (const CatalogRecord& record : records) {
        if (record.section != "Status" || record.keyPath != "Original") continue;
        if (record.value == kUnreadableOriginalSentence) return "unreadable";
        if (record.value == kUnreadableMetadataSentence) return "no metadata";
    }
    return "read";
}
