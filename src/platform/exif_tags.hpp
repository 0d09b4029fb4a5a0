// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: what the service makes of each Exif tag, one row per tag. A row
// holds the facts that are the service's and ours: the key of the tag in its property
// dictionary, the shape of its value there, whether it is left out, and its XMP
// properties. Tag names, types and counts stay Exiv2's, from its tag tables; a tag without
// a row keeps Exiv2's name, is read by its type and has no XMP property.
//
// One table per directory of IFD0's tree (TIFF, Exif, GPS, interoperability, and the DNG
// tags wherever they stand), sorted by number; one per maker-note group that needs rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "formats/tiff_tags.hpp"
#include "formats/tiff_walker.hpp"
#include "platform/property_keys.hpp"
#include "platform/xmp/xmp_property.hpp"

enum class ExifDirectory : std::uint8_t {
    tiff,             // IFD0, and every directory laid out as it (later pages, SubIFDs)
    exif,
    gps,
    interoperability,
    dng,              // the DNG tags, in IFD0 or in the directory of the raw image
};

inline constexpr std::size_t kExifDirectoryCount = 5;

// How the property's value is read from the stored one.
enum class ValueShape : std::uint8_t {
    byType,            // by the stored type and Exiv2's declaration (exif_values.hpp)
    single,            // one number, where Exiv2's table leaves the count open
    version,           // four ASCII digits "ABCD": [AB, C], then D where it is not 0
    byteCodes,         // undefined bytes that are small numeric codes: each byte a number
    characterCodeText, // an 8-byte character code, then the text
    degrees,           // degrees, minutes and seconds: decimal degrees
    timeOfDay,         // hours, minutes and seconds: "HH:MM:SS.ss"
    windowsText,       // UCS-2 little-endian stored as BYTE (the Windows XP tags)
    storedText,        // text stored as undefined or byte data: printable, then only NULs
    signedShorts,      // SHORT values that are signed, where Exiv2 declares them unsigned
    bytes,             // byte data, whatever the declared type
};

// How an XMP property's value is made from the tag's.
enum class XmpValue : std::uint8_t {
    text,              // the value as one text
    items,             // one item per element
    version,           // four digit characters, "0230"
    gpsVersion,        // the bytes as decimals joined by periods, "2.3.0.0"
    date,              // ISO 8601, with the partner SubSecTime as the fraction of a second
    gpsCoordinate,     // "DDD,MM.mmmmmmmR", with the first letter of the partner Ref
    gpsTimeStamp,      // ISO 8601, on the partner GPS date (else the date of the original)
    characterCodeText, // the text after the character code
    flash,             // the fields of the Flash structure
    cfaPattern,        // the Exif table structures: columns, rows, values
    oecf,
    spatialFrequency,
    deviceSettings,
};

struct ExifTagRef {
    ExifDirectory directory = ExifDirectory::tiff;
    std::uint16_t number = 0;
};

struct XmpConversion {
    std::string_view name; // "prefix:Name", as tag paths show it; empty for none
    XmpShape shape = XmpShape::text;
    XmpValue value = XmpValue::text;
    // The property's place in the XMP view, which lists the properties in ascending order:
    // the order of the tiff: and exif: schema tables in Adobe's XMP standard, then the
    // exifEX: tags.
    std::uint16_t listed = 0;
    // The tag that completes the value: a date's SubSecTime, a coordinate's Ref, the date of
    // the GPS time stamp.
    std::optional<ExifTagRef> partner;
};

struct ExifTagRow {
    std::uint16_t number = 0;
    std::string_view key; // the service's key, where it documents one; else Exiv2's name
    ValueShape shape = ValueShape::byType;
    bool omitted = false; // left out of the property dictionaries
    // At most two XMP properties: Exif 2.3 gave ISOSpeedRatings a second one.
    std::array<XmpConversion, 2> xmp{};

    constexpr ExifTagRow withKey(std::string_view serviceKey) const {
        ExifTagRow row = *this;
        row.key = serviceKey;
        return row;
    }
    constexpr ExifTagRow shapedAs(ValueShape valueShape) const {
        ExifTagRow row = *this;
        row.shape = valueShape;
        return row;
    }
    constexpr ExifTagRow leftOut() const {
        ExifTagRow row = *this;
        row.omitted = true;
        return row;
    }
    constexpr ExifTagRow asXmp(std::uint16_t listed, std::string_view name, XmpShape xmpShape = XmpShape::text,
                               XmpValue value = XmpValue::text,
                               std::optional<ExifTagRef> partner = std::nullopt) const {
        ExifTagRow row = *this;
        row.xmp[0] = {name, xmpShape, value, listed, partner};
        return row;
    }
    constexpr ExifTagRow alsoAsXmp(std::uint16_t listed, std::string_view name,
                                   XmpShape xmpShape = XmpShape::text, XmpValue value = XmpValue::text) const {
        ExifTagRow row = *this;
        row.xmp[1] = {name, xmpShape, value, listed, std::nullopt};
        return row;
    }
};

constexpr ExifTagRow tagRow(std::uint16_t number) {
    ExifTagRow row;
    row.number = number;
    return row;
}

// Exif and GPS tags whose numbers code beside their rows needs (the TIFF tags' are in
// tiff_tags.hpp, for the walkers).
inline constexpr std::uint16_t kExifTagDateTimeOriginal = 0x9003;
inline constexpr std::uint16_t kExifTagDateTimeDigitized = 0x9004;
inline constexpr std::uint16_t kExifTagSubsecTime = 0x9290;
inline constexpr std::uint16_t kExifTagSubsecTimeOriginal = 0x9291;
inline constexpr std::uint16_t kExifTagSubsecTimeDigitized = 0x9292;
inline constexpr std::uint16_t kExifTagPixelXDimension = 0xa002;
inline constexpr std::uint16_t kExifTagPixelYDimension = 0xa003;
inline constexpr std::uint16_t kGpsTagLatitudeRef = 0x0001;
inline constexpr std::uint16_t kGpsTagLongitudeRef = 0x0003;
inline constexpr std::uint16_t kGpsTagDestLatitudeRef = 0x0013;
inline constexpr std::uint16_t kGpsTagDestLongitudeRef = 0x0015;
inline constexpr std::uint16_t kGpsTagDateStamp = 0x001d;

// The rows of a directory, sorted by number.
std::span<const ExifTagRow> listDirectoryRows(ExifDirectory directory);
const ExifTagRow* findDirectoryRow(ExifDirectory directory, std::uint16_t number);

// The rows of one of Exiv2's own groups (a maker note's, a Panasonic raw file's IFD0), sorted
// by number.
struct ExifGroupRows {
    std::string_view exiv2Group;
    std::span<const ExifTagRow> rows;
};

std::span<const ExifGroupRows> listGroupRows();

// The row of a tag of one of Exiv2's own groups; nullptr when the group or the tag has none.
const ExifTagRow* findGroupRow(std::string_view exiv2Group, std::uint16_t number);

// Exiv2's group of the tags of a directory in IFD0's tree, the walker's kind of that
// directory and the property dictionary its tags fill. The DNG tags stand in Exiv2's "Image"
// group too, told apart by Exiv2's section of the tag.
struct ExifDirectoryGroup {
    ExifDirectory directory;
    const char* exiv2Group;
    TiffDirectoryKind walkerKind;
    const char* dictionary;
};

std::span<const ExifDirectoryGroup> listDirectoryGroups();

// The directory of Exiv2's group ("Image" gives tiff); nothing for any other group.
std::optional<ExifDirectory> findGroupDirectory(std::string_view exiv2Group);

// Exiv2's group of the directory's tags ("Image" for the DNG tags too).
const char* findDirectoryGroup(ExifDirectory directory);

// Exiv2's group of the directory the walker met; nullptr for the kinds Exiv2 has no one
// group for (SubIFDs).
const char* findWalkerGroup(TiffDirectoryKind kind);

// The dictionary the directory's tags fill.
const char* findDirectoryDictionary(ExifDirectory directory);

// One XMP property of a row, with the tag it converts.
struct XmpListing {
    ExifTagRef tag;
    const XmpConversion* conversion;
};

// Every XMP property of the directory tables, in the order the XMP view lists them.
std::span<const XmpListing> listXmpConversions();
