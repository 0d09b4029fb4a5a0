// SPDX-License-Identifier: GPL-2.0-or-later
#include "record/record.hpp"
#include "record/report_budget.hpp"

#include "text/utf8.hpp"

#include <array>
#include <cstdio>

namespace {

// The replacement of a character that escape rewrites, or nullptr for one it keeps.
const char* findReplacement(char c) {
    switch (c) {
    case '\0': return "\\0";
    case '%': return "%25";
    case '\t': return "%09";
    case '\r': return "%0D";
    case '\n': return "%0A";
    default: return nullptr;
    }
}

// The characters escape rewrites, as a table for the scan of kept characters.
constexpr auto kRewritten = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {'\0', '%', '\t', '\r', '\n'}) table[c] = true;
    return table;
}();

// Appends the escaped text. One pass gives the same result as the staged replacements:
// each input character is rewritten once and nothing a replacement brings in is looked at
// again. Runs of kept characters are appended whole.
void appendEscaped(std::string& out, std::string_view text) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!kRewritten[static_cast<unsigned char>(text[i])]) continue;
        out.append(text, kept, i - kept);
        out.append(findReplacement(text[i]));
        kept = i + 1;
    }
    out.append(text, kept);
}

} // namespace

std::string escape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    appendEscaped(escaped, text);
    return escaped;
}

void emit(std::string_view section, std::string_view keyPath, std::string_view value) {
    if (!isValidUTF8(section) || !isValidUTF8(keyPath) || !isValidUTF8(value)) return;
    std::string line;
    line.reserve(section.size() + keyPath.size() + value.size() + 8);
    appendEscaped(line, section);
    line += '\t';
    appendEscaped(line, keyPath);
    line += '\t';
    appendEscaped(line, value);
    line += '\n';
    // Status records are few and short, and say what became of the file: they are always
    // written, so that a report past its allowance still says what it is about.
    if (section != "Status" && !chargeRecord(line.size())) return;
    std::fwrite(line.data(), 1, line.size(), stdout);
}
