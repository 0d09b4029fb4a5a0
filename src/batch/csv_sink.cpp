// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/csv_sink.hpp"

#include <cstdio>
#include <memory>
#include <optional>

#include "batch/key_selection.hpp"
#include "batch/record_fields.hpp"
#include "report/file_location.hpp"

void appendCsvField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

namespace {

struct CsvTable {
    std::vector<KeyPattern> keys;
    std::string path;                               // of the report being read, as shown
    std::vector<std::optional<std::string>> cells;  // one per key
    std::size_t filled = 0;
    std::string row;
    std::string keyPath; // decoded, its memory reused
};

void takeValues(CsvTable& table, std::string_view records) {
    forEachRecord(records, [&](std::string_view record) {
        if (table.filled == table.keys.size()) return;
        const RecordFields fields = splitRecord(record);
        const std::string_view keyPath = decodeField(fields.keyPath, table.keyPath);
        for (std::size_t column = 0; column < table.keys.size(); ++column) {
            if (table.cells[column] || !matchesKeyPattern(table.keys[column], keyPath)) continue;
            table.cells[column] = decodeField(fields.value);
            ++table.filled;
        }
    });
}

void writeRow(std::string& row) {
    row += "\r\n";
    std::fwrite(row.data(), 1, row.size(), stdout);
    row.clear();
}

} // namespace

ReportSink makeCsvSink(std::vector<std::string> keys) {
    auto table = std::make_shared<CsvTable>();
    table->row = "path";
    for (std::string& key : keys) {
        table->row += ',';
        appendCsvField(table->row, key);
        table->keys.emplace_back(std::move(key));
    }
    writeRow(table->row);

    ReportSink sink;
    sink.startReport = [table](const std::string& path) {
        table->path = displayPath(makeFileLocation(path));
        table->cells.assign(table->keys.size(), std::nullopt);
        table->filled = 0;
    };
    sink.addRecords = [table](std::string_view records) { takeValues(*table, records); };
    sink.endReport = [table](const ReportOutcome& outcome) {
        if (outcome.end == ReportEnd::workerFailed) takeValues(*table, unreadableMetadataRecord());
        appendCsvField(table->row, table->path);
        for (const std::optional<std::string>& cell : table->cells) {
            table->row += ',';
            if (cell) appendCsvField(table->row, *cell);
        }
        writeRow(table->row);
    };
    return sink;
}
