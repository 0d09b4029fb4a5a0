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

} // namespace

std::string decodeUTF16(std::string_view bytes, bool littleEndian) {
    std::size_t position = 0;
    if (bytes.size() >= 2) {
        const auto first = static_cast<unsigned char>(bytes[0]);
        const auto second = static_cast<unsigned char>(bytes[1]);
        const bool littleMark = first == 0xFF && second == 0xFE;
        const bool bigMark = first == 0xFE && second == 0xFF;
        if (littleMark || bigMark) {
            littleEndian = littleMark;
            position = 2;
        }
    }
    const ByteOrder order = littleEndian ? ByteOrder::littleEndian : ByteOrder::bigEndian;
    const auto unitAt = [&](std::size_t at) -> char32_t {
        return loadU16(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, order);
    };
    std::string text;
    while (bytes.size() - position >= 2) {
        char32_t unit = unitAt(position);
        position += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF && bytes.size() - position >= 2) {
            const char32_t next = unitAt(position);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                position += 2;
            }
        }
        appendUTF8(text, unit);
    }
    text.resize(trimTrailingNuls(text).size());
    return text;
}

std::optional<std::string> decodeCharacterCodeText(std::string_view bytes, bool littleEndian) {
    for (const auto& entry : kCharacterCodes) {
        if (!bytes.starts_with(entry.prefix)) continue;
        const std::string_view body = bytes.substr(entry.prefix.size());
        if (entry.code == CharacterCode::ucs2) {
            return std::string(trimPadding(decodeUTF16(body, littleEndian)));
        }
        return utf8OrLatin1(trimPadding(body));
    }
    return std::nullopt;
}
