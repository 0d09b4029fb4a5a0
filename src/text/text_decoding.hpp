// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Decoding of the text encodings that image metadata uses into UTF-8.

// UCS-2 or UTF-16 code units in the given byte order (a leading byte order mark overrides
// it); unpaired surrogates become U+FFFD and trailing NULs are dropped.
std::string decodeUTF16(std::string_view bytes, bool littleEndian);

// Exif text that opens with an 8-byte character code (ASCII, UNICODE, JIS or undefined):
// the text after the code, without trailing NULs and spaces (cameras pad with both).
// Nothing when the code is missing or unknown. ASCII, JIS and undefined text that is not
// valid UTF-8 is taken as ISO 8859-1; UNICODE text is UCS-2 in the Exif data's byte order.
std::optional<std::string> decodeCharacterCodeText(std::string_view bytes, bool littleEndian);
