// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: the value of one Exif tag as the image metadata service gives it
// in its property dictionaries.

#include <exiv2/exiv2.hpp>

#include <optional>
#include <vector>

#include "platform/exif_tags.hpp"
#include "platform/metadata_value.hpp"

// The directory of IFD0's tree whose rows describe the datum: that of its Exiv2 group, tiff
// for any other group laid out as IFD0 (later pages, SubIFDs, a maker note's preview IFD),
// dng for the tags Exiv2 files as DNG tags there; nothing for the maker notes' groups.
std::optional<ExifDirectory> findTagDirectory(const Exiv2::Exifdatum& datum);

// The datum's row: in its directory's table, else in its maker-note group's; nullptr for
// none.
const ExifTagRow* findExifTagRow(const Exiv2::Exifdatum& datum, std::optional<ExifDirectory> directory);

// The tag's value, shaped by its row (exif_tags.hpp), else by these rules:
// - Text ends at its first NUL. Undefined or byte data is text where Exiv2 declares the tag
//   as text, or the row says it is stored text, and the bytes are printable characters
//   followed by nothing but NULs.
// - Numbers are read in the stored type, or in the declared signed type where the file
//   stores the unsigned type of the same size. Reals keep full double precision.
// - A tag of the standard IFDs whose definition allows more than one value is an array even
//   when it holds one; any other tag is an array when it holds more than one value.
// - A rational with a zero denominator has no value, and neither has a tag that holds one
//   among its elements: no array has a gap.
// - ExifVersion, FlashpixVersion and InteroperabilityVersion, four ASCII digits "ABCD", are
//   [AB, C] followed by D where D is not 0. ComponentsConfiguration, FileSource, SceneType
//   and CFAPattern are the numbers of their bytes. GPS coordinates are decimal degrees, the
//   GPS time stamp "HH:MM:SS.ss", coded comments and Windows XP tags their text (a coded
//   comment whose code is unknown is byte data; one whose text cannot be decoded has no value).
// - Any other undefined data is byte data.
MetadataValue readExifValue(const Exiv2::Exifdatum& datum, const ExifTagRow* row);
MetadataValue readExifValue(const Exiv2::Exifdatum& datum);

// The numbers of a numeric tag in stored order, each read by its stored type; a rational
// with a zero denominator is absent. Empty for text and byte data.
std::vector<MetadataValue> readExifNumbers(const Exiv2::Exifdatum& datum);
