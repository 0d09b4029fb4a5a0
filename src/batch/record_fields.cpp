// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/record_fields.hpp"

RecordFields splitRecord(std::string_view line) {
    RecordFields fields;
    const std::size_t first = line.find('\t');
    fields.section = line.substr(0, first);
    if (first == std::string_view::npos) return fields;
    const std::size_t second = line.find('\t', first + 1);
    fields.keyPath = line.substr(first + 1, second == std::string_view::npos ? second : second - first - 1);
    if (second != std::string_view::npos) fields.value = line.substr(second + 1);
    return fields;
}

namespace {

// The character an escape stands for, or 0 for a "%" that begins none.
char findPlain(std::string_view code) {
    if (code == "0A") return '\n';
    if (code == "0D") return '\r';
    if (code == "09") return '\t';
    if (code == "25") return '%';
    return 0;
}

} // namespace

std::string decodeField(std::string_view field) {
    std::string text;
    return std::string(decodeField(field, text));
}

std::string_view decodeField(std::string_view field, std::string& text) {
    if (field.find('%') == std::string_view::npos) return field;
    text.clear();
    // One pass does the staged replacements: the "%" of "%25" is not looked at again, so
    // "%2509" gives the text "%09", as undoing %09 before %25 does.
    std::size_t kept = 0;
    for (std::size_t at = field.find('%'); at != std::string_view::npos && at + 2 < field.size();
         at = field.find('%', at + 1)) {
        const char plain = findPlain(field.substr(at + 1, 2));
        if (plain == 0) continue;
        text.append(field, kept, at - kept);
        text += plain;
        at += 2;
        kept = at + 1;
    }
    text.append(field, kept);
    return text;
}
