// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

// The parts of one record line as imgmeta writes it: three escaped fields split at their
// TAB bytes, and each field's text with the escapes undone.

struct RecordFields {
    std::string_view section;
    std::string_view keyPath;
    std::string_view value;
};

// Splits one record, without its LF; a line without two TABs gives what it holds, the
// missing fields empty.
RecordFields splitRecord(std::string_view line);

// The field's text: "%0A", "%0D", "%09", then "%25" undone. "\0" stays as it stands,
// since the stream writes a NUL and a backslash before a zero alike.
std::string decodeField(std::string_view field);

// The same into text, whose memory is reused; a view of the field itself when it holds no
// "%", which is the case of most fields.
std::string_view decodeField(std::string_view field, std::string& text);

// Calls use(line) for each record of whole records (each ending in LF), without its LF.
template <typename Use> void forEachRecord(std::string_view records, Use&& use) {
    while (!records.empty()) {
        const std::size_t end = records.find('\n');
        const std::size_t length = end == std::string_view::npos ? records.size() : end;
        use(records.substr(0, length));
        records.remove_prefix(end == std::string_view::npos ? records.size() : end + 1);
    }
}
