// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: the Exif tags whose UNDEFINED bytes hold a small table
// rather than a list of values: CFAPattern, OECF, SpatialFrequencyResponse and
// DeviceSettingDescription. Each opens with its column and row counts as SHORTs in the byte
// order of the Exif data, which Exiv2's Exif data no longer tells; each reader takes the
// order in which the counts agree with the bytes that follow (some cameras write these
// counts in the other order than the rest of their Exif data, so the agreement is the
// better witness anyway). When both orders agree, which needs counts such as 1 and 256 that
// no camera writes, big-endian wins, TIFF's order in Exif's own examples.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/byte_cursor.hpp"

// CFAPattern: columns x rows colour codes (0 red, 1 green, 2 blue, …), row by row.
struct CfaPattern {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::vector<std::uint8_t> colors;
};

// A RATIONAL or SRATIONAL as stored: the caller knows which.
struct StoredRational {
    std::uint32_t numerator = 0;
    std::uint32_t denominator = 0;
};

// OECF and SpatialFrequencyResponse: a name per column, then columns x rows values, row by
// row (SRATIONAL for OECF, RATIONAL for SFR).
struct MeasuredTable {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::vector<std::string> names; // as stored: ASCII, not checked
    std::vector<StoredRational> values;
};

// DeviceSettingDescription: the settings as UTF-8, from NUL-terminated UCS-2 strings;
// nothing in the place of a setting that has no UTF-8 form (an unpaired surrogate), which
// still counts among the cells.
struct DeviceSettings {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::vector<std::optional<std::string>> settings;
};

// Each: nothing when the counts and what follows them fit the bytes in neither byte order.
// Bytes past the table are ignored.
std::optional<CfaPattern> readCFAPattern(ByteSpan bytes);
std::optional<MeasuredTable> readMeasuredTable(ByteSpan bytes);
// The settings run to the end of the bytes; NUL units after the last setting are padding.
std::optional<DeviceSettings> readDeviceSettings(ByteSpan bytes);
