// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/text_decoding.hpp"

#include <cstdint>

#include "formats/byte_cursor.hpp"
#include "text/utf8.hpp"

using namespace std::string_view_literals;

namespace {

enum class CharacterCode { text, ucs2 };

struct CharacterCodePrefix {
    std::string_view prefix;
    CharacterCode code;
};

// The Exif character codes; JIS text has no decoder here and is kept like ASCII text.
constexpr CharacterCodePrefix kCharacterCodes[] = {
    {"ASCII\0\0\0"sv, CharacterCode::text},
    {"UNICODE\0"sv, CharacterCode::ucs2},
    {"JIS\0\0\0\0\0"sv, CharacterCode::text},
    {"\0\0\0\0\0\0\0\0"sv, CharacterCode::text},
};

std::string_view trimTrailingNuls(std::string_view text) {
    const auto end = text.find_last_not_of('\0');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view trimPadding(std::string_view text) {
    const auto end = text.find_last_not_of("\0 "sv);
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

bool isHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The units unitAt(0) to unitAt(count - 1) as UTF-8, each surrogate pair one character;
// nothing at a surrogate that stands alone or a value past U+10FFFF.
template <typename UnitAt>
std::optional<std::string> decodeUnits(std::size_t count, UnitAt unitAt) {
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char32_t unit = unitAt(i);
        if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(unitAt(i + 1))) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00);
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit) || unit > 0x10FFFF) {
            return std::nullopt;
        }
        appendUTF8(text, unit);
    }
    return text;
}

} // namespace

std::optional<std::string> decodeUTF16(std::string_view bytes, bool littleEndian) {
    if (bytes.size() >= 2) {
        const auto first = static_cast<unsigned char>(bytes[0]);
        const auto second = static_cast<unsigned char>(bytes[1]);
        const bool littleMark = first == 0xFF && second == 0xFE;
        const bool bigMark = first == 0xFE && second == 0xFF;
        if (littleMark || bigMark) {
            littleEndian = littleMark;
            bytes.remove_prefix(2);
        }
    }
    const ByteOrder order = littleEndian ? ByteOrder::littleEndian : ByteOrder::bigEndian;
    const auto* units = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::optional<std::string> text = decodeUnits(
        bytes.size() / 2, [&](std::size_t i) -> char32_t { return loadU16(units + 2 * i, order); });
    if (text) text->resize(trimTrailingNuls(*text).size());
    return text;
}

std::optional<std::string> decodeUTF16Units(std::u32string_view units) {
    units = units.substr(0, units.find(U'\0'));
    return decodeUnits(units.size(), [&](std::size_t i) { return units[i]; });
}

std::optional<std::string> decodeCharacterCodeText(std::string_view bytes, bool littleEndian) {
    for (const auto& entry : kCharacterCodes) {
        if (!bytes.starts_with(entry.prefix)) continue;
        const std::string_view body = bytes.substr(entry.prefix.size());
        if (entry.code == CharacterCode::ucs2) {
            std::optional<std::string> text = decodeUTF16(body, littleEndian);
            if (text) text->resize(trimPadding(*text).size());
            return text;
        }
        return utf8OrLatin1(trimPadding(body));
    }
    return std::nullopt;
}
