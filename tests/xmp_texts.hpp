// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Texts for XMP packets: markup repeated and nested, and ASCII text in UTF-16 and UTF-32.

#include <cstddef>
#include <string>
#include <string_view>

// open levels times, then inner, then close levels times.
inline std::string nested(std::size_t levels, std::string_view open, std::string_view inner, std::string_view close) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text;
}

inline std::string utf16(std::string_view ascii, bool bigEndian, bool mark) {
    std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

inline std::string utf32(std::string_view ascii, bool bigEndian) {
    std::string bytes;
    for (char c : ascii) bytes += bigEndian ? std::string{'\0', '\0', '\0', c} : std::string{c, '\0', '\0', '\0'};
    return bytes;
}
