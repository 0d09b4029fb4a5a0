// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: Exif date texts ("YYYY:MM:DD HH:MM:SS") and the ISO 8601
// dates of XMP. The reading is scanf's, as Exif dates have always been read here: each number
// may have white space and a sign before it, a colon must follow at once, and the space between
// date and time stands for any white space; what follows the last number is ignored.

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Year, month, day, hour, minute and second; nothing unless all six are there, or when one
// passes int.
std::optional<std::array<int, 6>> readExifDateTime(std::string_view text);

// Year, month and day of a date or a date and time.
std::optional<std::array<int, 3>> readExifDate(std::string_view text);

// True when SubSecTime digits can be a date's fraction: one whole number, white space around
// it allowed (and kept by the caller).
bool isWholeNumberText(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS" and the fraction, its separator and at most nine digits of it.
std::string formatXmpDateTime(const std::array<int, 3>& date, int hour, int minute, int second,
                              std::string fraction);
