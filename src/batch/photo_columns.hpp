// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "batch/catalog_records.hpp"

// The everyday columns of a photo, found in its records (of its first image, for a file of
// many): what a catalogue is queried by. Each is null when the file does not hold it.
//   width, height        PixelWidth, PixelHeight
//   make, model          TIFF Make and Model
//   lens                 Exif LensModel, else the XMP lens (sidecar first), else the lens
//                        the maker note names (the worker's "Catalog / Lens" record)
//   taken                DateTimeOriginal in ISO 8601, with SubsecTimeOriginal and
//                        OffsetTimeOriginal when the file holds them; else XMP's date
//   exposure_time, f_number, focal_length, focal_length_35mm   from Exif
//   iso                  Exif ISOSpeedRatings, else the Nikon maker note's ISO setting
//   orientation          the image's Orientation
//   latitude, longitude  the GPS line's signed degrees
//   altitude             GPS Altitude, negative below sea level
//   rating               xmp:Rating, the sidecar's first

using PhotoValue = std::variant<std::monostate, std::int64_t, double, std::string>;

inline constexpr std::array<std::string_view, 16> kPhotoColumnNames = {
    "width", "height", "make", "model", "lens", "taken", "exposure_time", "f_number", "iso",
    "focal_length", "focal_length_35mm", "orientation", "latitude", "longitude", "altitude", "rating"};

using PhotoColumns = std::array<PhotoValue, kPhotoColumnNames.size()>;

PhotoColumns findPhotoColumns(const std::vector<CatalogRecord>& records);

// "2008:05:30 15:56:01" with sub-seconds "05" and offset "+02:00" as
// "2008-05-30T15:56:01.05+02:00"; empty when the date is not in Exif's form.
std::string formatExifDate(std::string_view date, std::string_view subseconds, std::string_view offset);
