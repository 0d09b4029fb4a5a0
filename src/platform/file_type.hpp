// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/byte_cursor.hpp"
#include "platform/image_reading.hpp"
#include "platform/type_identifiers.hpp"

// The file formats the service recognises: how each is told from a file's content, its
// type identifier and its reader, in one table.

// How a row of the format table recognises its format.
enum class FormatSign : std::uint8_t {
    lead,         // bytes at the start, and optionally more bytes at a later offset
    brand,        // a brand of the leading ftyp box of an ISO base media file
    genericBrand, // a brand that only says "some HEIF image": any other brand wins over it
    checkedLead,  // bytes at the start too weak a sign alone: the header must read whole too
    extension,    // no signature at all: the file name's extension, and a header that reads whole
};

// A format's reader: the whole file's bytes, the type the table found, the file name's
// extension.
using FormatReader = FileReading (*)(ByteSpan bytes, std::string_view type, std::string_view extension);

struct FileFormat {
    FormatSign sign;
    std::string_view sample;      // the leading bytes, the brand, or the extension
    std::size_t laterOffset;      // lead: where `later` must stand as well
    std::string_view later;
    bool (*check)(std::span<const std::uint8_t>); // checkedLead and extension: the header
    const char* type;
    FormatReader read;
};

// Every row, in order of precedence: leading bytes (the first matching row wins, so Canon
// CR2 and Phase One precede the plain TIFF rows they would match), then the brands of an
// ISO base media file (the first specific brand, major or compatible, else a generic one),
// then the checked leading bytes, then the extensions of formats without a signature.
std::span<const FileFormat> listFileFormats();

// The format the content shows (every TIFF-structured file without a signature of its own
// is "public.tiff" here, refined by findTiffRawType once its metadata is read), else the one
// the extension names for a file whose content shows none; nullptr for neither.
const FileFormat* findFileFormat(std::span<const std::uint8_t> bytes, std::string_view extension);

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
