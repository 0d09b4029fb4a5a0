// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Decoding of the text encodings that image metadata uses into UTF-8. A text that has no
// UTF-8 form is never repaired: its decoder answers nothing, and the value is left out.

// UCS-2 or UTF-16 code units in the given byte order (a leading byte order mark overrides
// it), surrogate pairs joined; trailing NULs are dropped, NULs inside kept, and an odd last
// byte is not a unit. Nothing when a surrogate stands alone, which UTF-8 cannot encode.
std::optional<std::string> decodeUTF16(std::string_view bytes, bool littleEndian);

// UTF-16 code units, or code points of libraries that join the pairs themselves, as UTF-8
// text up to the first NUL. Nothing when a surrogate stands alone or a value lies past
// U+10FFFF.
std::optional<std::string> decodeUTF16Units(std::u32string_view units);

// Exif text that opens with an 8-byte character code (ASCII, UNICODE, JIS or undefined):
// the text after the code, NULs inside kept, without the trailing NULs and spaces cameras pad
// with. ASCII, JIS and undefined text that is not valid UTF-8 is taken as ISO 8859-1; UNICODE
// text is UCS-2 in the Exif data's byte order. Nothing when the code is missing or unknown,
// and when UNICODE text has no UTF-8 form (an unpaired surrogate). The code alone decodes,
// to empty text, exactly when it is known.
std::optional<std::string> decodeCharacterCodeText(std::string_view bytes, bool littleEndian);
