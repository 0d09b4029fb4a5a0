// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/jsonl_sink.hpp"

#include <cstdio>
#include <memory>

#include "batch/record_fields.hpp"
#include "batch/report_sink.hpp"
#include "report/file_location.hpp"

void appendJsonString(std::string& out, std::string_view text) {
    constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, kept, at - kept);
        kept = at + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    out.append(text, kept);
    out += '"';
}

std::string encodeBase64(std::string_view bytes) {
    constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i)
            group = group << 8 | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        for (std::size_t i = 0; i < 4; ++i)
            text += i <= count ? kDigits[group >> (18 - 6 * i) & 0x3F] : '=';
    }
    return text;
}

namespace {

// The object being written: its text since the last write, and whether a record is in it.
struct JsonLine {
    std::string text;
    bool hasRecord = false;
    std::string field; // decoded, its memory reused
};

void appendRecords(JsonLine& line, std::string_view records) {
    forEachRecord(records, [&](std::string_view record) {
        const RecordFields fields = splitRecord(record);
        line.text += line.hasRecord ? ", [" : "[";
        line.hasRecord = true;
        appendJsonString(line.text, decodeField(fields.section, line.field));
        line.text += ", ";
        appendJsonString(line.text, decodeField(fields.keyPath, line.field));
        line.text += ", ";
        appendJsonString(line.text, decodeField(fields.value, line.field));
        line.text += ']';
    });
}

void writeOut(JsonLine& line) {
    std::fwrite(line.text.data(), 1, line.text.size(), stdout);
    line.text.clear();
}

} // namespace

ReportSink makeJsonLinesSink() {
    auto line = std::make_shared<JsonLine>();
    ReportSink sink;
    sink.startReport = [line](const std::string& path) {
        const std::string location = makeFileLocation(path);
        const std::string shown = displayPath(location);
        line->text += "{\"path\": ";
        appendJsonString(line->text, shown);
        if (shown != location) line->text += ", \"path_bytes\": \"" + encodeBase64(location) + '"';
        line->text += ", \"records\": [";
        line->hasRecord = false;
    };
    sink.addRecords = [line](std::string_view records) {
        appendRecords(*line, records);
        writeOut(*line);
    };
    sink.endReport = [line](const ReportOutcome& outcome) {
        if (outcome.end == ReportEnd::workerFailed) appendRecords(*line, unreadableMetadataRecord());
        line->text += "]}\n";
        writeOut(*line);
    };
    return sink;
}
