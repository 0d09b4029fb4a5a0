// SPDX-License-Identifier: GPL-2.0-or-later
#include "record/record.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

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

bool isValidUTF8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Eight ASCII bytes at a time: no byte with its high bit set.
        std::uint64_t eight;
        if (end - p >= 8 && (std::memcpy(&eight, p, 8), (eight & 0x8080808080808080ull) == 0)) {
            p += 8;
            continue;
        }
        const std::uint8_t lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        // The first continuation byte's range excludes overlong forms, surrogates and
        // code points past U+10FFFF (the table of well-formed sequences in Unicode 3.9).
        std::size_t length;
        std::uint8_t low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < length) return false;
        if (p[1] < low || p[1] > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (p[i] < 0x80 || p[i] > 0xBF) return false;
        }
        p += length;
    }
    return true;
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
    std::fwrite(line.data(), 1, line.size(), stdout);
}

std::string utf8OrLatin1(std::string_view bytes) {
    if (isValidUTF8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}
