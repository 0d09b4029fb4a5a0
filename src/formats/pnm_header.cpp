// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/pnm_header.hpp"

#include <algorithm>
#include <string_view>

using namespace std::string_view_literals;

namespace {

constexpr std::uint32_t kLargestSampleValue = 65535;
// Headers are a few short lines; one that runs longer than this is not an image's.
constexpr std::uint64_t kMostHeaderBytes = 64 * 1024;

struct Magic {
    char letter;
    PnmKind kind;
    bool plain;
    std::uint32_t depth;
};

constexpr Magic kMagics[] = {
    {'1', PnmKind::bitmap, true, 1},     {'2', PnmKind::graymap, true, 1},
    {'3', PnmKind::pixmap, true, 3},     {'4', PnmKind::bitmap, false, 1},
    {'5', PnmKind::graymap, false, 1},   {'6', PnmKind::pixmap, false, 3},
    {'f', PnmKind::floatGray, false, 1}, {'F', PnmKind::floatColor, false, 3},
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next token of a P1–P6 or float map header from at, past blanks and comments; the
// single blank after it is passed too. Nothing when the text ends before the token does.
std::optional<std::string_view> takeToken(std::string_view text, std::size_t& at) {
    while (at < text.size()) {
        if (isBlank(text[at])) {
            ++at;
        } else if (text[at] == '#') {
            while (at < text.size() && text[at] != '\n' && text[at] != '\r')
                ++at;
        } else {
            break;
        }
    }
    const std::size_t start = at;
    while (at < text.size() && !isBlank(text[at]) && text[at] != '#')
        ++at;
    if (at == start || at >= text.size()) return std::nullopt;
    const std::string_view token = text.substr(start, at - start);
    if (isBlank(text[at])) ++at;
    return token;
}

// A decimal number from 1 to the limit.
std::optional<std::uint32_t> readNumber(std::string_view token, std::uint32_t limit) {
    std::uint64_t value = 0;
    for (const char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > limit) return std::nullopt;
    }
    if (token.empty() || value == 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> takeNumber(std::string_view text, std::size_t& at,
                                        std::uint32_t limit) {
    const std::optional<std::string_view> token = takeToken(text, at);
    return token ? readNumber(*token, limit) : std::nullopt;
}

// A float map's scale: a decimal number, its sign telling the byte order.
bool isScale(std::string_view token) {
    return !token.empty() && std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    });
}

std::optional<PnmHeader> readTokenHeader(std::string_view text, const Magic& magic) {
    std::size_t at = 2;
    if (at >= text.size() || !isBlank(text[at])) return std::nullopt;
    PnmHeader header{magic.kind, magic.plain, 0, 0, 0, magic.depth, {}, false, 0};
    const auto width = takeNumber(text, at, INT32_MAX);
    const auto height = width ? takeNumber(text, at, INT32_MAX) : std::nullopt;
    if (!height) return std::nullopt;
    header.width = *width;
    header.height = *height;
    if (magic.kind == PnmKind::bitmap) {
        header.maxValue = 1;
    } else if (magic.kind == PnmKind::floatGray || magic.kind == PnmKind::floatColor) {
        const std::optional<std::string_view> scale = takeToken(text, at);
        if (!scale || !isScale(*scale)) return std::nullopt;
        header.littleEndian = scale->front() == '-';
    } else {
        const auto maxValue = takeNumber(text, at, kLargestSampleValue);
        if (!maxValue) return std::nullopt;
        header.maxValue = *maxValue;
    }
    header.dataOffset = at;
    return header;
}

// "P7\n", then lines "KEYWORD value" up to "ENDHDR".
std::optional<PnmHeader> readPamHeader(std::string_view text) {
    if (!text.starts_with("P7\n"sv)) return std::nullopt;
    PnmHeader header{PnmKind::arbitrary, false, 0, 0, 0, 0, {}, false, 0};
    std::size_t at = 3;
    for (;;) {
        const auto end = text.find('\n', at);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && isBlank(line.front()))
            line.remove_prefix(1);
        while (!line.empty() && isBlank(line.back()))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line == "ENDHDR"sv) break;
        const auto blank = std::find_if(line.begin(), line.end(), isBlank);
        const std::string_view keyword =
            line.substr(0, static_cast<std::size_t>(blank - line.begin()));
        std::string_view value = line.substr(keyword.size());
        while (!value.empty() && isBlank(value.front()))
            value.remove_prefix(1);
        if (keyword == "TUPLTYPE"sv) {
            if (!header.tupleType.empty()) header.tupleType += ' ';
            header.tupleType += value;
            continue;
        }
        std::uint32_t* field = keyword == "WIDTH"sv    ? &header.width
                               : keyword == "HEIGHT"sv ? &header.height
                               : keyword == "DEPTH"sv  ? &header.depth
                               : keyword == "MAXVAL"sv ? &header.maxValue
                                                       : nullptr;
        if (field == nullptr) return std::nullopt;
        const auto number =
            readNumber(value, field == &header.maxValue ? kLargestSampleValue : INT32_MAX);
        if (!number) return std::nullopt;
        *field = *number;
    }
    if (header.width == 0 || header.height == 0 || header.depth == 0 || header.maxValue == 0)
        return std::nullopt;
    header.dataOffset = at;
    return header;
}

} // namespace

std::optional<PnmHeader> readPnmHeader(ByteSpan bytes) {
    const std::string_view text =
        asChars(bytes.first(std::min<std::uint64_t>(bytes.size(), kMostHeaderBytes)));
    if (text.size() < 2 || text[0] != 'P') return std::nullopt;
    if (text[1] == '7') return readPamHeader(text);
    for (const Magic& magic : kMagics) {
        if (magic.letter == text[1]) return readTokenHeader(text, magic);
    }
    return std::nullopt;
}
