// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: the values of Exiv2's Exif data in the notation the XMP view
// has always shown them in (Exiv2's own): integers in decimal, rationals as stored, "n/d",
// ASCII text up to its first NUL.

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/exiv2/exif_elements.hpp"

// The elements of a numeric value; nothing for text, for types without such elements, and
// when a rational has a zero denominator: such a rational has no value, and a value with
// one has none as a whole.
std::optional<std::vector<ExifElement>> readElements(const Exiv2::Exifdatum& datum);

// ASCII text up to its first NUL, as Exiv2 writes it.
std::string readAsciiText(const Exiv2::Exifdatum& datum);

// The value as one text: ASCII text, or the elements separated by spaces; other types as
// Exiv2 writes them. Nothing when a rational has a zero denominator.
std::optional<std::string> readValueText(const Exiv2::Exifdatum& datum);

// The value as the items of an array, one per element (ASCII text: its text, when there is
// any). Nothing when a rational has a zero denominator.
std::optional<std::vector<std::string>> readValueItems(const Exiv2::Exifdatum& datum);
