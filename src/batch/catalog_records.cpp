// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/catalog_records.hpp"

#include <algorithm>

std::string unescapeField(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t at = 0; at < field.size(); ++at) {
        if (field[at] == '%' && at + 2 < field.size()) {
            const std::string_view code = field.substr(at + 1, 2);
            const char plain = code == "25"   ? '%'
                               : code == "09" ? '\t'
                               : code == "0D" ? '\r'
                               : code == "0A" ? '\n'
                                              : '\0';
            if (plain != 0) {
                text += plain;
                at += 2;
                continue;
            }
        }
        text += field[at];
    }
    return text;
}

namespace {

std::string_view unescapedField(std::string_view field, std::deque<std::string>& unescaped) {
    if (field.find('%') == std::string_view::npos) return field;
    return unescaped.emplace_back(unescapeField(field));
}

} // namespace

void appendRecords(std::string_view lines, std::vector<CatalogRecord>& records,
                   std::deque<std::string>& unescaped) {
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
        const std::size_t first = line.find('\t');
        const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
        if (second == std::string_view::npos) continue;
        records.push_back({unescapedField(line.substr(0, first), unescaped),
                           unescapedField(line.substr(first + 1, second - first - 1), unescaped),
                           unescapedField(line.substr(second + 1), unescaped)});
    }
}

std::string findReadingStatus(const std::vector<CatalogRecord>& records, bool workerFailed) {
    if (workerFailed) return "stopped";
    // The fixed sentences of the report's "Status" records for the original.
    for (const CatalogRecord& record : records) {
        if (record.section != "Status" || record.keyPath != "Original") continue;
        if (record.value == "The original is offline or unreadable.") return "unreadable";
        if (record.value == "macOS Image I/O could not read metadata for this file.") return "no metadata";
    }
    return "read";
}
