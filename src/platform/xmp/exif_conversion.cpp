// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/exif_conversion.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/exif_tags.hpp"
#include "platform/exiv2/exif_elements.hpp"
#include "platform/xmp/exif_dates.hpp"
#include "platform/xmp/exif_structures.hpp"
#include "platform/xmp/exif_values.hpp"

using namespace std::string_view_literals;

namespace {

// The first datum of each tag with a row in a directory table, in one pass over the Exif
// data: per directory, one slot per row, at the row's position in its table.
struct FoundTags {
    std::array<std::vector<const Exiv2::Exifdatum*>, kExifDirectoryCount> datums;
};

std::size_t positionOf(ExifDirectory directory, const ExifTagRow& row) {
    return static_cast<std::size_t>(&row - listDirectoryRows(directory).data());
}

const Exiv2::Exifdatum* findTag(const FoundTags& found, ExifTagRef tag) {
    const ExifTagRow* row = findDirectoryRow(tag.directory, tag.number);
    if (row == nullptr) return nullptr;
    return found.datums[static_cast<std::size_t>(tag.directory)][positionOf(tag.directory, *row)];
}

FoundTags findTags(const Exiv2::ExifData& exif) {
    FoundTags found;
    for (std::size_t directory = 0; directory < kExifDirectoryCount; ++directory)
        found.datums[directory].resize(listDirectoryRows(static_cast<ExifDirectory>(directory)).size());
    for (const auto& datum : exif) {
        const std::optional<ExifDirectory> directory = findGroupDirectory(datum.groupName());
        if (!directory) continue;
        const ExifTagRow* row = findDirectoryRow(*directory, datum.tag());
        if (row == nullptr) continue;
        const Exiv2::Exifdatum*& slot = found.datums[static_cast<std::size_t>(*directory)][positionOf(*directory, *row)];
        if (slot == nullptr) slot = &datum;
    }
    return found;
}

// ---- The tags' own readers ------------------------------------------------------------------

XmpProperty makeProperty(const XmpConversion& conversion) {
    return XmpProperty{std::string(conversion.name), conversion.shape, {}, {}, {}};
}

// A text as the property's one value: itself, the x-default item, or the one item of an
// array (none when the text is empty).
XmpProperty makeTextProperty(const XmpConversion& conversion, std::string text) {
    XmpProperty property = makeProperty(conversion);
    if (conversion.shape == XmpShape::seq || conversion.shape == XmpShape::bag) {
        if (!text.empty()) property.items.push_back(std::move(text));
    } else {
        property.text = std::move(text);
    }
    return property;
}

std::optional<XmpProperty> readText(const XmpConversion& conversion, const Exiv2::Exifdatum& datum,
                                    const FoundTags&) {
    auto text = readValueText(datum);
    if (!text) return std::nullopt;
    return makeTextProperty(conversion, std::move(*text));
}

std::optional<XmpProperty> readItems(const XmpConversion& conversion,
                                     const Exiv2::Exifdatum& datum, const FoundTags&) {
    auto items = readValueItems(datum);
    if (!items || items->empty()) return std::nullopt;
    XmpProperty property = makeProperty(conversion);
    property.items.assign(std::make_move_iterator(items->begin()), std::make_move_iterator(items->end()));
    return property;
}

// ExifVersion and FlashpixVersion: four digit characters, "0230".
std::optional<XmpProperty> readVersion(const XmpConversion& conversion,
                                       const Exiv2::Exifdatum& datum, const FoundTags&) {
    if (datum.typeId() == Exiv2::asciiString)
        return makeTextProperty(conversion, readAsciiText(datum));
    const auto elements = readElements(datum);
    if (!elements || (!elements->empty() && (*elements)[0].isRational)) return std::nullopt;
    std::string text;
    for (const auto& element : *elements) {
        if (element.raw == 0) break;
        text += static_cast<char>(element.raw);
    }
    return makeTextProperty(conversion, std::move(text));
}

// GPSVersionID: the four bytes as decimals joined by periods, "2.3.0.0".
std::optional<XmpProperty> readGpsVersion(const XmpConversion& conversion,
                                          const Exiv2::Exifdatum& datum, const FoundTags&) {
    const auto elements = readElements(datum);
    if (!elements || elements->empty() || (*elements)[0].isRational) return std::nullopt;
    std::string text;
    for (const auto& element : *elements) {
        if (!text.empty()) text += '.';
        text += element.text();
    }
    return makeTextProperty(conversion, std::move(text));
}

// DateTime, DateTimeOriginal, DateTimeDigitized: "YYYY:MM:DD HH:MM:SS" as ISO 8601, with the
// partner SubSecTime as the fraction of the second.
std::optional<XmpProperty> readDate(const XmpConversion& conversion, const Exiv2::Exifdatum& datum,
                                    const FoundTags& found) {
    const auto text = readValueText(datum);
    if (!text) return std::nullopt;
    const auto numbers = readExifDateTime(*text);
    if (!numbers) return std::nullopt;
    std::string fraction;
    if (const Exiv2::Exifdatum* subSecond = findTag(found, *conversion.partner);
        subSecond != nullptr && subSecond->typeId() == Exiv2::asciiString) {
        const std::string digits = readAsciiText(*subSecond);
        if (!digits.empty() && isWholeNumberText(digits)) fraction = '.' + digits;
    }
    const auto& n = *numbers;
    return makeTextProperty(
        conversion, formatXmpDateTime({n[0], n[1], n[2]}, n[3], n[4], n[5], std::move(fraction)));
}

// Three numbers (degrees or hours, minutes, seconds), usually rationals.
std::optional<std::array<ExifElement, 3>> readTriple(const Exiv2::Exifdatum& datum) {
    const auto elements = readElements(datum);
    if (!elements || elements->size() != 3) return std::nullopt;
    return std::array<ExifElement, 3>{(*elements)[0], (*elements)[1], (*elements)[2]};
}

// GPSLatitude and the like: "DDD,MM.mmmmmmmR", whole degrees and decimal minutes, with the
// first letter of the partner Ref.
std::optional<XmpProperty> readGpsCoordinate(const XmpConversion& conversion,
                                             const Exiv2::Exifdatum& datum,
                                             const FoundTags& found) {
    const auto parts = readTriple(datum);
    const Exiv2::Exifdatum* reference = findTag(found, *conversion.partner);
    if (!parts || reference == nullptr) return std::nullopt;
    const auto letter = readValueText(*reference);
    if (!letter || letter->empty()) return std::nullopt;
    double minutes = (*parts)[0].real() * 60.0 + (*parts)[1].real() + (*parts)[2].real() / 60.0;
    if (!std::isfinite(minutes) || std::fabs(minutes / 60.0) >= 2147483647.0) return std::nullopt;
    const int degrees = static_cast<int>(minutes / 60.0);
    minutes -= degrees * 60.0;
    char text[64];
    std::snprintf(text, sizeof text, "%d,%.7f%c", degrees, minutes, letter->front());
    return makeTextProperty(conversion, text);
}

// GPSTimeStamp: the time of day with the GPS date (or, without one, the date of
// DateTimeOriginal or DateTimeDigitized), ISO 8601 with nine decimals of the second.
std::optional<XmpProperty> readGpsTimeStamp(const XmpConversion& conversion,
                                            const Exiv2::Exifdatum& datum, const FoundTags& found) {
    const auto parts = readTriple(datum);
    if (!parts) return std::nullopt;
    // Hours and minutes in single precision, seconds in double, as the values have always read.
    double seconds = (*parts)[0].singlePrecision() * 3600.0 + (*parts)[1].singlePrecision() * 60.0 +
                     (*parts)[2].real();
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds >= 2147483647.0) return std::nullopt;
    const Exiv2::Exifdatum* dateSource = nullptr;
    for (const ExifTagRef tag : {*conversion.partner, ExifTagRef{ExifDirectory::exif, kExifTagDateTimeOriginal},
                                 ExifTagRef{ExifDirectory::exif, kExifTagDateTimeDigitized}}) {
        dateSource = findTag(found, tag);
        if (dateSource != nullptr) break;
    }
    if (dateSource == nullptr) return std::nullopt;
    const auto dateText = readValueText(*dateSource);
    if (!dateText) return std::nullopt;
    const auto date = readExifDate(*dateText);
    if (!date) return std::nullopt;
    const int hour = static_cast<int>(seconds / 3600.0);
    seconds -= hour * 3600.0;
    const int minute = static_cast<int>(seconds / 60.0);
    seconds -= minute * 60.0;
    const int second = static_cast<int>(seconds);
    seconds -= second;
    char fraction[32];
    std::snprintf(fraction, sizeof fraction, "%.9f", seconds);
    fraction[1] = '.'; // the separator whatever the locale; a carry into the second is lost
    return makeTextProperty(conversion,
                            formatXmpDateTime(*date, hour, minute, second, fraction + 1));
}

// UserComment, GPSProcessingMethod, GPSAreaInformation: the text after the character code,
// as the property dictionaries have it; none when the code is unknown or the text cannot be
// decoded.
std::optional<XmpProperty> readCodedText(const XmpConversion& conversion, const Exiv2::Exifdatum& datum,
                                         const FoundTags&) {
    CodedText coded = readCharacterCodeText(datum);
    if (!coded.text) return std::nullopt;
    return makeTextProperty(conversion, std::move(*coded.text));
}

XmpProperty makeField(std::string_view name, std::string text) {
    return XmpProperty{std::string(name), XmpShape::text, std::move(text), {}, {}};
}

// An array field; none when it has no item.
void addItemsField(XmpProperty& property, std::string_view name, XmpItems items) {
    if (items.empty()) return;
    property.fields.push_back(
        XmpProperty{std::string(name), XmpShape::seq, {}, std::move(items), {}});
}

const char* booleanText(bool value) {
    return value ? "True" : "False";
}

// Flash: the bits of the value as the fields of the Flash structure.
std::optional<XmpProperty> readFlash(const XmpConversion& conversion,
                                     const Exiv2::Exifdatum& datum, const FoundTags&) {
    const auto elements = readElements(datum);
    if (!elements || elements->empty() || (*elements)[0].isRational) return std::nullopt;
    const std::uint64_t bits = (*elements)[0].raw;
    XmpProperty property = makeProperty(conversion);
    property.fields.push_back(makeField("exif:Fired"sv, booleanText(bits & 1)));
    property.fields.push_back(makeField("exif:Return"sv, decimalText(bits >> 1 & 3)));
    property.fields.push_back(makeField("exif:Mode"sv, decimalText(bits >> 3 & 3)));
    property.fields.push_back(makeField("exif:Function"sv, booleanText(bits >> 5 & 1)));
    property.fields.push_back(makeField("exif:RedEyeMode"sv, booleanText(bits >> 6 & 1)));
    return property;
}

// The Columns and Rows fields every Exif table structure opens with.
XmpProperty makeTableProperty(const XmpConversion& conversion, std::uint16_t columns,
                              std::uint16_t rows) {
    XmpProperty property = makeProperty(conversion);
    property.fields.push_back(makeField("exif:Columns"sv, decimalText(columns)));
    property.fields.push_back(makeField("exif:Rows"sv, decimalText(rows)));
    return property;
}

std::optional<XmpProperty> readCfaPatternProperty(const XmpConversion& conversion,
                                                  const Exiv2::Exifdatum& datum, const FoundTags&) {
    const std::vector<std::uint8_t> bytes = copyValueBytes(datum);
    const auto pattern = readCFAPattern(bytes);
    if (!pattern) return std::nullopt;
    XmpProperty property = makeTableProperty(conversion, pattern->columns, pattern->rows);
    XmpItems values;
    values.reserve(pattern->colors.size());
    for (std::uint8_t color : pattern->colors)
        values.push_back(decimalText(color));
    addItemsField(property, "exif:Values"sv, std::move(values));
    return property;
}

// OECF (SRATIONAL values) and SpatialFrequencyResponse (RATIONAL values).
std::optional<XmpProperty> readMeasuredTableProperty(const XmpConversion& conversion,
                                                     const Exiv2::Exifdatum& datum,
                                                     bool signedValues) {
    const std::vector<std::uint8_t> bytes = copyValueBytes(datum);
    auto table = readMeasuredTable(bytes);
    if (!table) return std::nullopt;
    XmpProperty property = makeTableProperty(conversion, table->columns, table->rows);
    XmpItems values;
    values.reserve(table->values.size());
    for (const auto& value : table->values) {
        if (value.denominator == 0) return std::nullopt;
        values.push_back(
            ExifElement{value.numerator, value.denominator, signedValues, true, false, 4}.text());
    }
    addItemsField(property, "exif:Names"sv, XmpItems(table->names.begin(), table->names.end()));
    addItemsField(property, "exif:Values"sv, std::move(values));
    return property;
}

std::optional<XmpProperty> readOecfProperty(const XmpConversion& conversion,
                                            const Exiv2::Exifdatum& datum, const FoundTags&) {
    return readMeasuredTableProperty(conversion, datum, true);
}

std::optional<XmpProperty> readSpatialFrequencyProperty(const XmpConversion& conversion,
                                                        const Exiv2::Exifdatum& datum,
                                                        const FoundTags&) {
    return readMeasuredTableProperty(conversion, datum, false);
}

std::optional<XmpProperty> readDeviceSettingsProperty(const XmpConversion& conversion,
                                                      const Exiv2::Exifdatum& datum,
                                                      const FoundTags&) {
    const std::vector<std::uint8_t> bytes = copyValueBytes(datum);
    auto settings = readDeviceSettings(bytes);
    if (!settings) return std::nullopt;
    XmpProperty property = makeTableProperty(conversion, settings->columns, settings->rows);
    addItemsField(property, "exif:Values"sv, XmpItems(std::move(settings->settings)));
    return property;
}

// ---- The conversion -------------------------------------------------------------------------

std::optional<XmpProperty> readProperty(const XmpConversion& conversion, const Exiv2::Exifdatum& datum,
                                        const FoundTags& found) {
    switch (conversion.value) {
    case XmpValue::text: return readText(conversion, datum, found);
    case XmpValue::items: return readItems(conversion, datum, found);
    case XmpValue::version: return readVersion(conversion, datum, found);
    case XmpValue::gpsVersion: return readGpsVersion(conversion, datum, found);
    case XmpValue::date: return readDate(conversion, datum, found);
    case XmpValue::gpsCoordinate: return readGpsCoordinate(conversion, datum, found);
    case XmpValue::gpsTimeStamp: return readGpsTimeStamp(conversion, datum, found);
    case XmpValue::characterCodeText: return readCodedText(conversion, datum, found);
    case XmpValue::flash: return readFlash(conversion, datum, found);
    case XmpValue::cfaPattern: return readCfaPatternProperty(conversion, datum, found);
    case XmpValue::oecf: return readOecfProperty(conversion, datum, found);
    case XmpValue::spatialFrequency: return readSpatialFrequencyProperty(conversion, datum, found);
    case XmpValue::deviceSettings: return readDeviceSettingsProperty(conversion, datum, found);
    }
    return std::nullopt;
}

} // namespace

std::vector<XmpProperty> xmpPropertiesFromExif(const Exiv2::ExifData& exif) {
    if (exif.empty()) return {};
    const FoundTags found = findTags(exif);
    std::vector<XmpProperty> properties;
    for (const auto& listing : listXmpConversions()) {
        const Exiv2::Exifdatum* datum = findTag(found, listing.tag);
        if (datum == nullptr) continue;
        if (auto property = readProperty(*listing.conversion, *datum, found))
            properties.push_back(std::move(*property));
    }
    return properties;
}
