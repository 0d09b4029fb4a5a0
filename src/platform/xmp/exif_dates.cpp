// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/exif_dates.hpp"

#include <cstdint>
#include <cstdio>

namespace {

bool isWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void skipWhiteSpace(std::string_view& text) {
    while (!text.empty() && isWhiteSpace(text.front()))
        text.remove_prefix(1);
}

// A number with its white space and sign; one whose size passes the limit reads as none.
std::optional<std::int64_t> takeDecimal(std::string_view& text, std::int64_t limit) {
    skipWhiteSpace(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        const int digit = text[digits] - '0';
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return negative ? -value : value;
}

bool takeCharacter(std::string_view& text, char expected) {
    if (text.empty() || text.front() != expected) return false;
    text.remove_prefix(1);
    return true;
}

// Numbers separated as the pattern's characters say: ':' one colon, ' ' any white space.
template <std::size_t count>
std::optional<std::array<int, count>> readNumbers(std::string_view text,
                                                  std::string_view separators) {
    std::array<int, count> numbers{};
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            if (separators[i - 1] == ' ')
                skipWhiteSpace(text);
            else if (!takeCharacter(text, separators[i - 1]))
                return std::nullopt;
        }
        const auto number = takeDecimal(text, INT32_MAX);
        if (!number) return std::nullopt;
        numbers[i] = static_cast<int>(*number);
    }
    return numbers;
}

} // namespace

std::optional<std::array<int, 6>> readExifDateTime(std::string_view text) {
    return readNumbers<6>(text, ":: ::");
}

std::optional<std::array<int, 3>> readExifDate(std::string_view text) {
    return readNumbers<3>(text, "::");
}

bool isWholeNumberText(std::string_view text) {
    const auto number = takeDecimal(text, INT64_MAX);
    skipWhiteSpace(text);
    return number && text.empty();
}

std::string formatXmpDateTime(const std::array<int, 3>& date, int hour, int minute, int second,
                              std::string fraction) {
    if (fraction.size() > 10) fraction.resize(10);
    char text[96];
    std::snprintf(text, sizeof text, "%4d-%02d-%02dT%02d:%02d:%02d%s", date[0], date[1], date[2],
                  hour, minute, second, fraction.c_str());
    return text;
}
