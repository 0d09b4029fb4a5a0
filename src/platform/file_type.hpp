// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Uniform type identifiers of image formats, found from a file's content.

inline constexpr char kTypeTIFF[] = "public.tiff";
inline constexpr char kTypeJPEG[] = "public.jpeg";

// The type identifier the content's leading signature names ("public.jpeg", …); every
// TIFF-structured file that carries no signature of its own is "public.tiff" here, to be
// refined by findTiffRawType once its metadata is read. nullptr for an unknown content.
const char* findContentType(std::span<const std::uint8_t> bytes);

// The type of a format that has no signature (TGA), from the file name's extension and a
// header that holds only values the format allows; nullptr otherwise. For a file whose
// content findContentType does not know.
const char* findNamedContentType(std::span<const std::uint8_t> bytes, std::string_view extension);

// What the directories of a TIFF-structured file show of a raw file.
struct TiffRawSigns {
    bool hasDngVersion = false;
    bool hasSensorData = false; // IFD0 or one of its SubIFDs holds colour-filter-array or
                                // linear raw samples, as no rendered TIFF does
    std::string_view make;      // IFD0's Make
};

// The raw format of a TIFF-structured file: DNG for any file holding DNGVersion, else the
// camera maker's raw type when Make names the maker and either the file's extension is one
// that maker uses for raw files or, for a maker of one raw format only, the file holds
// sensor data; "public.tiff" otherwise.
const char* findTiffRawType(const TiffRawSigns& signs, std::string_view extension);

// The last extension of the path's file name, without its dot; empty when there is none.
std::string_view findFileExtension(std::string_view path);
