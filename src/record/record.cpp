// SPDX-License-Identifier: GPL-2.0-or-later
#include "record/record.hpp"
#include "record/report_budget.hpp"

#include "text/utf8.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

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

// The bytes the text takes escaped.
std::uint64_t escapedSize(std::string_view text) {
    std::uint64_t size = text.size();
    for (const char c : text) {
        if (const char* replacement = findReplacement(c)) size += std::char_traits<char>::length(replacement) - 1;
    }
    return size;
}

// Values longer than this are escaped and written piece by piece.
constexpr std::size_t kLongValueBytes = 64u << 10;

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
    // A long value is written in pieces after the rest of its record, so that the record is
    // never held a second time, escaped, beside the value.
    const bool inPieces = value.size() > kLongValueBytes;
    line.reserve(section.size() + keyPath.size() + (inPieces ? 0 : value.size()) + 8);
    appendEscaped(line, section);
    line += '\t';
    appendEscaped(line, keyPath);
    line += '\t';
    if (!inPieces) {
        appendEscaped(line, value);
        line += '\n';
    }
    const std::uint64_t size = line.size() + (inPieces ? escapedSize(value) + 1 : 0);
    // Status records are few and short, and say what became of the file: they are always
    // written, so that a report past its allowance still says what it is about.
    if (section != "Status" && !chargeRecord(size)) return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    if (!inPieces) return;
    for (std::size_t at = 0; at < value.size(); at += kLongValueBytes) {
        line.clear();
        appendEscaped(line, value.substr(at, kLongValueBytes));
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    std::fputc('\n', stdout);
}
