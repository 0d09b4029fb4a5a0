// SPDX-License-Identifier: GPL-2.0-or-later
#include "record/record.hpp"
#include "record/report_budget.hpp"

#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// What escape writes for each byte: the byte itself (length 1) or its replacement.
struct EscapedByte {
    char text[3];
    std::uint8_t length;
};

constexpr auto kEscapedBytes = [] {
    std::array<EscapedByte, 256> table{};
    for (int byte = 0; byte < 256; ++byte) table[byte] = {{static_cast<char>(byte), 0, 0}, 1};
    table['\0'] = {{'\\', '0', 0}, 2};
    table['%'] = {{'%', '2', '5'}, 3};
    table['\t'] = {{'%', '0', '9'}, 3};
    table['\r'] = {{'%', '0', 'D'}, 3};
    table['\n'] = {{'%', '0', 'A'}, 3};
    return table;
}();

// The most bytes escape writes for one byte.
constexpr std::size_t kMostEscapedLength = 3;

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// False only when no byte of the eight is one that escape rewrites: none is below 0x0E
// (NUL, TAB, LF and CR are) and none is '%'. A true answer may be wrong, never a false one:
// the subtraction's borrow can flag a byte beside a flagged one.
bool mayNeedRewriting(std::uint64_t eight) {
    const std::uint64_t belowFourteen = (eight - kEveryByte * 0x0E) & ~eight;
    const std::uint64_t percent = eight ^ (kEveryByte * '%');
    const std::uint64_t isPercent = (percent - kEveryByte) & ~percent;
    return ((belowFourteen | isPercent) & kHighBits) != 0;
}

char* writeEscapedByte(char* out, char byte) {
    const EscapedByte& escaped = kEscapedBytes[static_cast<unsigned char>(byte)];
    std::memcpy(out, escaped.text, kMostEscapedLength);
    return out + escaped.length;
}

// Writes the escaped text from out on, which has room for kMostEscapedLength bytes per byte
// of text, and returns the end of what it wrote. Each input character is rewritten once and
// nothing a replacement brings in is looked at again, which gives the result of the staged
// replacements. Eight bytes at a time are copied as they are while none may need rewriting.
char* writeEscaped(char* out, std::string_view text) {
    const char* in = text.data();
    const char* const end = in + text.size();
    while (end - in >= 8) {
        std::uint64_t eight;
        std::memcpy(&eight, in, 8);
        if (!mayNeedRewriting(eight)) {
            std::memcpy(out, &eight, 8);
            out += 8;
            in += 8;
            continue;
        }
        for (const char* const word = in + 8; in < word; ++in) out = writeEscapedByte(out, *in);
    }
    for (; in < end; ++in) out = writeEscapedByte(out, *in);
    return out;
}

// The bytes the text takes escaped.
std::uint64_t escapedSize(std::string_view text) {
    std::uint64_t size = 0;
    for (const char c : text) size += kEscapedBytes[static_cast<unsigned char>(c)].length;
    return size;
}

// Values longer than this are escaped and written piece by piece.
constexpr std::size_t kLongValueBytes = 64u << 10;

// The longest line whose buffer is kept for the next record (a long value's pieces
// included); a longer one's is given back.
constexpr std::size_t kLineKept = 4 * kLongValueBytes;

} // namespace

std::string escape(std::string_view text) {
    std::string escaped(text.size() * kMostEscapedLength, '\0');
    escaped.resize(static_cast<std::size_t>(writeEscaped(escaped.data(), text) - escaped.data()));
    return escaped;
}

void emit(std::string_view section, std::string_view keyPath, std::string_view value) {
    if (!isValidUTF8(section) || !isValidUTF8(keyPath) || !isValidUTF8(value)) return;
    // A long value is escaped and written in pieces after the rest of its record, so that the
    // record is never held a second time, escaped, beside the value.
    const bool inPieces = value.size() > kLongValueBytes;
    // One line buffer for the whole run: a record costs no allocation once lines of its
    // length have been written.
    static std::vector<char> line;
    const std::size_t most =
        (section.size() + keyPath.size() + std::min(value.size(), kLongValueBytes)) * kMostEscapedLength + 3;
    if (line.size() < most) line.resize(most);
    char* out = writeEscaped(line.data(), section);
    *out++ = '\t';
    out = writeEscaped(out, keyPath);
    *out++ = '\t';
    if (!inPieces) {
        out = writeEscaped(out, value);
        *out++ = '\n';
    }
    const auto written = static_cast<std::size_t>(out - line.data());
    const std::uint64_t size = written + (inPieces ? escapedSize(value) + 1 : 0);
    // Status records are few and short, and say what became of the file: they are always
    // written, so that a report past its allowance still says what it is about.
    if (section != "Status" && !chargeRecord(size)) return;
    std::fwrite(line.data(), 1, written, stdout);
    if (inPieces) {
        for (std::size_t at = 0; at < value.size(); at += kLongValueBytes) {
            const char* end = writeEscaped(line.data(), value.substr(at, kLongValueBytes));
            std::fwrite(line.data(), 1, static_cast<std::size_t>(end - line.data()), stdout);
        }
        std::fputc('\n', stdout);
    }
    if (line.size() > kLineKept) std::vector<char>().swap(line);
}
