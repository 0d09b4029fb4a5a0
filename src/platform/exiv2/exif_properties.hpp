// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: Exiv2's Exif data as image property dictionaries.

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/metadata_value.hpp"

// Adds the dictionaries the Exif data fills: "{TIFF}" (IFD0), "{Exif}" (the Exif and
// interoperability IFDs), "{GPS}", "{DNG}" (the DNG tags of IFD0 and of the main image's
// IFD) and one "{Maker…}" per camera maker whose maker note Exiv2 decodes. Each tag is keyed
// by the service's key in its row (exif_tags.hpp) where the service documents one, else by
// Exiv2's tag name, and valued as exif_values.hpp reads it. Tags Exiv2 knows only by number
// are left out, and so are those whose rows say so: the maker note itself, pointers to other
// IFDs, the locations of image data, and embedded blocks that are reported on their own
// (XMP, IPTC, ICC).
void addExifProperties(const Exiv2::ExifData& exif, MetadataValue::Dictionary& properties);

// Adds Depth, ColorModel and HasAlpha, where missing, from the TIFF IFD that holds the
// image of the given size: the main image of a TIFF or a TIFF-based raw file, never a
// preview or thumbnail.
void addTiffImageProperties(const Exiv2::ExifData& exif, std::int64_t pixelWidth,
                            std::int64_t pixelHeight, MetadataValue::Dictionary& properties);

// The first datum of the tag in the Exiv2 group, or nullptr. By number, since Exiv2 names
// some maker tags by what they are not (Panasonic's borders) and others not at all.
const Exiv2::Exifdatum* findExifDatum(const Exiv2::ExifData& exif, std::string_view group, std::uint16_t tag);

// True when the Exif data holds the tag, e.g. "Exif.Image.DNGVersion".
bool hasExifTag(const Exiv2::ExifData& exif, const char* key);

// The text of an ASCII tag, up to its first NUL; empty when missing.
std::string findExifText(const Exiv2::ExifData& exif, const char* key);
