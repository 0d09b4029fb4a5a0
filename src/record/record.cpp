// SPDX-License-Identifier: GPL-2.0-or-later
#include "record/record.hpp"

#include "text/utf8.hpp"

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

// The longest line whose buffer is kept for the next record; a longer one's is given back.
constexpr std::size_t kLineKept = 1 << 16;

} // namespace

std::string escape(std::string_view text) {
    std::string escaped(text.size() * kMostEscapedLength, '\0');
    escaped.resize(static_cast<std::size_t>(writeEscaped(escaped.data(), text) - escaped.data()));
    return escaped;
}

void emit(std::string_view section, std::string_view keyPath, std::string_view value) {
    if (!isValidUTF8(section) || !isValidUTF8(keyPath) || !isValidUTF8(value)) return;
    // One line buffer for the whole run: a record costs no allocation once lines of its
    // length have been written.
    static std::vector<char> line;
    const std::size_t most = (section.size() + keyPath.size() + value.size()) * kMostEscapedLength + 3;
    if (line.size() < most) line.resize(most);
    char* out = writeEscaped(line.data(), section);
    *out++ = '\t';
    out = writeEscaped(out, keyPath);
    *out++ = '\t';
    out = writeEscaped(out, value);
    *out++ = '\n';
    std::fwrite(line.data(), 1, static_cast<std::size_t>(out - line.data()), stdout);
    if (line.size() > kLineKept) std::vector<char>().swap(line);
}
