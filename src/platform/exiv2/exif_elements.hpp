// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: the numeric elements of an Exiv2 Exif or IPTC value, read from
// its bytes by type, for both the property dictionaries and the XMP view.

#include <exiv2/exiv2.hpp>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

template <class Number> std::string decimalText(Number number) {
    char buffer[24];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
}

// One element of a numeric value as stored.
struct ExifElement {
    std::uint64_t raw = 0;         // an integer's bits; a rational's numerator; a real's bits
    std::uint32_t denominator = 1; // of a rational; 0 when it has no value
    bool isSigned = false;
    bool isRational = false;
    bool isReal = false; // FLOAT or DOUBLE
    unsigned size = 0;   // of an integer or real, or of each half of a rational, in bytes

    bool hasValue() const { return denominator != 0; }
    std::int64_t integer() const;
    double real() const;
    // As Exiv2 divides a rational for its float form: in single precision.
    double singlePrecision() const;
    // Integers in decimal, rationals as stored ("n/d").
    std::string text() const;
};

// The value's bytes, multi-byte numbers little-endian.
std::vector<std::uint8_t> copyValueBytes(const Exiv2::Metadatum& datum);

// Charges the report's budget (record/report_budget.hpp) for the elements of a value as the
// report holds them, many times their stored size; false past what it has left.
bool chargeHeldElements(std::uint64_t count);

// The elements of the value read as the type readAs (the stored type, or another of the
// same element size: a signed reading of unsigned bytes). Nothing for text, undefined data
// and types without numeric elements, and for more elements than the report's budget
// (record/report_budget.hpp) has room for, each charged for what it becomes.
std::optional<std::vector<ExifElement>> readExifElements(const Exiv2::Metadatum& datum, Exiv2::TypeId readAs);

// Exiv2's own text of a value, or of its element at the index; nothing when Exiv2 fails.
std::optional<std::string> readExiv2Text(const Exiv2::Metadatum& datum);
std::optional<std::string> readExiv2Text(const Exiv2::Metadatum& datum, long index);

// The text of a value that opens with an Exif character code (UserComment,
// GPSProcessingMethod, GPSAreaInformation), decoded once for the property dictionaries and
// the XMP view alike by decodeCharacterCodeText: the text after the code, NULs inside kept,
// the NULs and spaces that pad its end trimmed; UNICODE text in the Exif data's byte order.
struct CodedText {
    bool knownCode = false;          // the value opens with a character code the decoder knows
    std::optional<std::string> text; // none when the code is unknown or the text undecodable
};

CodedText readCharacterCodeText(const Exiv2::Exifdatum& datum);
