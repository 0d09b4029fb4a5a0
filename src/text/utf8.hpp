// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

// UTF-8: the one encoding of the record stream, and the ISO 8859-1 fallback for bytes that
// are not UTF-8.

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no overlong
// forms, no encoded surrogates (U+D800 to U+DFFF), nothing past U+10FFFF.
bool isValidUTF8(std::string_view bytes);

// Appends the code point in UTF-8; a surrogate or a value past U+10FFFF, which UTF-8 has no
// form for, becomes U+FFFD. The text decoders (text_decoding.hpp) test for them first and
// leave such a text out instead.
void appendUTF8(std::string& text, char32_t codePoint);

// Each byte as one character of ISO 8859-1.
std::string decodeLatin1(std::string_view bytes);

// The bytes as valid UTF-8 text: unchanged when they already are, else decoded as
// ISO 8859-1 (each byte one character), so that no text is lost to a stray Latin-1 byte.
std::string utf8OrLatin1(std::string_view bytes);
