// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/exif_conversion.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/xmp/exif_dates.hpp"
#include "platform/xmp/exif_structures.hpp"
#include "platform/xmp/exif_values.hpp"

using namespace std::string_view_literals;

namespace {

// The IFDs whose tags have XMP properties, by Exiv2's group names.
enum class ExifGroup : std::uint8_t { ifd0, exif, gps, interoperability };

struct GroupName {
    std::string_view name;
    ExifGroup group;
};

constexpr GroupName kGroupNames[] = {
    {"Image"sv, ExifGroup::ifd0},
    {"Photo"sv, ExifGroup::exif},
    {"GPSInfo"sv, ExifGroup::gps},
    {"Iop"sv, ExifGroup::interoperability},
};

struct ExifTag {
    ExifGroup group = ExifGroup::ifd0;
    std::uint16_t number = 0;
    constexpr auto operator<=>(const ExifTag&) const = default;
};

constexpr ExifTag inIfd0(std::uint16_t number) {
    return {ExifGroup::ifd0, number};
}
constexpr ExifTag inExifIfd(std::uint16_t number) {
    return {ExifGroup::exif, number};
}
constexpr ExifTag inGpsIfd(std::uint16_t number) {
    return {ExifGroup::gps, number};
}
constexpr ExifTag inInteropIfd(std::uint16_t number) {
    return {ExifGroup::interoperability, number};
}

constexpr ExifTag kGPSDateStamp = inGpsIfd(0x001d);
constexpr ExifTag kDateTimeOriginal = inExifIfd(0x9003);
constexpr ExifTag kDateTimeDigitized = inExifIfd(0x9004);

struct FoundTags;
struct ExifConversion;

// Makes the property from the tag's datum; nothing when the value cannot be read.
using PropertyReader = std::optional<XmpProperty> (*)(const ExifConversion& conversion,
                                                      const Exiv2::Exifdatum& datum,
                                                      const FoundTags& found);

struct ExifConversion {
    ExifTag tag;
    std::string_view property;
    XmpShape shape;
    PropertyReader read;
    ExifTag partner{}; // the tag that completes this one's value: a date's SubSecTime, a
                       // coordinate's Ref; only the readers that need one look at it
};

// ---- The tags' own readers ------------------------------------------------------------------

const Exiv2::Exifdatum* findTag(const FoundTags& found, ExifTag tag);

XmpProperty makeProperty(const ExifConversion& conversion) {
    return XmpProperty{std::string(conversion.property), conversion.shape, {}, {}, {}};
}

// A text as the property's one value: itself, the x-default item, or the one item of an
// array (none when the text is empty).
XmpProperty makeTextProperty(const ExifConversion& conversion, std::string text) {
    XmpProperty property = makeProperty(conversion);
    if (conversion.shape == XmpShape::seq || conversion.shape == XmpShape::bag) {
        if (!text.empty()) property.items.push_back(std::move(text));
    } else {
        property.text = std::move(text);
    }
    return property;
}

std::optional<XmpProperty> readText(const ExifConversion& conversion, const Exiv2::Exifdatum& datum,
                                    const FoundTags&) {
    auto text = readValueText(datum);
    if (!text) return std::nullopt;
    return makeTextProperty(conversion, std::move(*text));
}

std::optional<XmpProperty> readItems(const ExifConversion& conversion,
                                     const Exiv2::Exifdatum& datum, const FoundTags&) {
    auto items = readValueItems(datum);
    if (!items || items->empty()) return std::nullopt;
    XmpProperty property = makeProperty(conversion);
    property.items = std::move(*items);
    return property;
}

// ExifVersion and FlashpixVersion: four digit characters, "0230".
std::optional<XmpProperty> readVersion(const ExifConversion& conversion,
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
std::optional<XmpProperty> readGpsVersion(const ExifConversion& conversion,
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
std::optional<XmpProperty> readDate(const ExifConversion& conversion, const Exiv2::Exifdatum& datum,
                                    const FoundTags& found) {
    const auto text = readValueText(datum);
    if (!text) return std::nullopt;
    const auto numbers = readExifDateTime(*text);
    if (!numbers) return std::nullopt;
    std::string fraction;
    if (const Exiv2::Exifdatum* subSecond = findTag(found, conversion.partner);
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
std::optional<XmpProperty> readGpsCoordinate(const ExifConversion& conversion,
                                             const Exiv2::Exifdatum& datum,
                                             const FoundTags& found) {
    const auto parts = readTriple(datum);
    const Exiv2::Exifdatum* reference = findTag(found, conversion.partner);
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
std::optional<XmpProperty> readGpsTimeStamp(const ExifConversion& conversion,
                                            const Exiv2::Exifdatum& datum, const FoundTags& found) {
    const auto parts = readTriple(datum);
    if (!parts) return std::nullopt;
    // Hours and minutes in single precision, seconds in double, as the values have always read.
    double seconds = (*parts)[0].singlePrecision() * 3600.0 + (*parts)[1].singlePrecision() * 60.0 +
                     (*parts)[2].real();
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds >= 2147483647.0) return std::nullopt;
    const Exiv2::Exifdatum* dateSource = nullptr;
    for (const ExifTag tag : {kGPSDateStamp, kDateTimeOriginal, kDateTimeDigitized}) {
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

// UserComment: the text after its character code, as Exiv2 decodes it.
std::optional<XmpProperty> readComment(const ExifConversion& conversion,
                                       const Exiv2::Exifdatum& datum, const FoundTags&) {
    const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&datum.value());
    if (comment == nullptr) return std::nullopt;
    std::optional<std::string> text = readExiv2Comment(*comment);
    if (!text) return std::nullopt;
    return makeTextProperty(conversion, std::move(*text));
}

XmpProperty makeField(std::string_view name, std::string text) {
    return XmpProperty{std::string(name), XmpShape::text, std::move(text), {}, {}};
}

// An array field; none when it has no item.
void addItemsField(XmpProperty& property, std::string_view name, std::vector<std::string> items) {
    if (items.empty()) return;
    property.fields.push_back(
        XmpProperty{std::string(name), XmpShape::seq, {}, std::move(items), {}});
}

const char* booleanText(bool value) {
    return value ? "True" : "False";
}

// Flash: the bits of the value as the fields of the Flash structure.
std::optional<XmpProperty> readFlash(const ExifConversion& conversion,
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
XmpProperty makeTableProperty(const ExifConversion& conversion, std::uint16_t columns,
                              std::uint16_t rows) {
    XmpProperty property = makeProperty(conversion);
    property.fields.push_back(makeField("exif:Columns"sv, decimalText(columns)));
    property.fields.push_back(makeField("exif:Rows"sv, decimalText(rows)));
    return property;
}

std::optional<XmpProperty> readCfaPatternProperty(const ExifConversion& conversion,
                                                  const Exiv2::Exifdatum& datum, const FoundTags&) {
    const std::vector<std::uint8_t> bytes = copyValueBytes(datum);
    const auto pattern = readCFAPattern(bytes);
    if (!pattern) return std::nullopt;
    XmpProperty property = makeTableProperty(conversion, pattern->columns, pattern->rows);
    std::vector<std::string> values;
    values.reserve(pattern->colors.size());
    for (std::uint8_t color : pattern->colors)
        values.push_back(decimalText(color));
    addItemsField(property, "exif:Values"sv, std::move(values));
    return property;
}

// OECF (SRATIONAL values) and SpatialFrequencyResponse (RATIONAL values).
std::optional<XmpProperty> readMeasuredTableProperty(const ExifConversion& conversion,
                                                     const Exiv2::Exifdatum& datum,
                                                     bool signedValues) {
    const std::vector<std::uint8_t> bytes = copyValueBytes(datum);
    auto table = readMeasuredTable(bytes);
    if (!table) return std::nullopt;
    XmpProperty property = makeTableProperty(conversion, table->columns, table->rows);
    std::vector<std::string> values;
    values.reserve(table->values.size());
    for (const auto& value : table->values) {
        if (value.denominator == 0) return std::nullopt;
        values.push_back(
            ExifElement{value.numerator, value.denominator, signedValues, true, false, 4}.text());
    }
    addItemsField(property, "exif:Names"sv, std::move(table->names));
    addItemsField(property, "exif:Values"sv, std::move(values));
    return property;
}

std::optional<XmpProperty> readOecfProperty(const ExifConversion& conversion,
                                            const Exiv2::Exifdatum& datum, const FoundTags&) {
    return readMeasuredTableProperty(conversion, datum, true);
}

std::optional<XmpProperty> readSpatialFrequencyProperty(const ExifConversion& conversion,
                                                        const Exiv2::Exifdatum& datum,
                                                        const FoundTags&) {
    return readMeasuredTableProperty(conversion, datum, false);
}

std::optional<XmpProperty> readDeviceSettingsProperty(const ExifConversion& conversion,
                                                      const Exiv2::Exifdatum& datum,
                                                      const FoundTags&) {
    const std::vector<std::uint8_t> bytes = copyValueBytes(datum);
    auto settings = readDeviceSettings(bytes);
    if (!settings) return std::nullopt;
    XmpProperty property = makeTableProperty(conversion, settings->columns, settings->rows);
    addItemsField(property, "exif:Values"sv, std::move(settings->settings));
    return property;
}

// ---- The table -----------------------------------------------------------------------------

using enum XmpShape;

// In the order the properties are listed. The TIFF, Exif and GPS rows keep the names and the
// order they have always had in the XMP view; the Exif 2.3 and later tags follow with their
// exifEX: names (CIPA DC-010 and DC-X010). StandardOutputSensitivity is CIPA's spelling:
// Exiv2's own XMP tables write it with a hyphen, a known typo.
constexpr ExifConversion kConversions[] = {
    {inIfd0(0x0100), "tiff:ImageWidth"sv, text, readText},
    {inIfd0(0x0101), "tiff:ImageLength"sv, text, readText},
    {inIfd0(0x0102), "tiff:BitsPerSample"sv, seq, readItems},
    {inIfd0(0x0103), "tiff:Compression"sv, text, readText},
    {inIfd0(0x0106), "tiff:PhotometricInterpretation"sv, text, readText},
    {inIfd0(0x0112), "tiff:Orientation"sv, text, readText},
    {inIfd0(0x0115), "tiff:SamplesPerPixel"sv, text, readText},
    {inIfd0(0x011c), "tiff:PlanarConfiguration"sv, text, readText},
    {inIfd0(0x0212), "tiff:YCbCrSubSampling"sv, seq, readItems},
    {inIfd0(0x0213), "tiff:YCbCrPositioning"sv, text, readText},
    {inIfd0(0x011a), "tiff:XResolution"sv, text, readText},
    {inIfd0(0x011b), "tiff:YResolution"sv, text, readText},
    {inIfd0(0x0128), "tiff:ResolutionUnit"sv, text, readText},
    {inIfd0(0x012d), "tiff:TransferFunction"sv, seq, readItems},
    {inIfd0(0x013e), "tiff:WhitePoint"sv, seq, readItems},
    {inIfd0(0x013f), "tiff:PrimaryChromaticities"sv, seq, readItems},
    {inIfd0(0x0211), "tiff:YCbCrCoefficients"sv, seq, readItems},
    {inIfd0(0x0214), "tiff:ReferenceBlackWhite"sv, seq, readItems},
    {inIfd0(0x0132), "xmp:ModifyDate"sv, text, readDate, inExifIfd(0x9290)},
    {inIfd0(0x010e), "dc:description"sv, langAlt, readText},
    {inIfd0(0x010f), "tiff:Make"sv, text, readText},
    {inIfd0(0x0110), "tiff:Model"sv, text, readText},
    {inIfd0(0x0131), "tiff:Software"sv, text, readText},
    {inIfd0(0x013b), "dc:creator"sv, seq, readText},
    {inIfd0(0x4746), "xmp:Rating"sv, text, readText},
    {inIfd0(0x8298), "dc:rights"sv, langAlt, readText},

    {inExifIfd(0x9000), "exif:ExifVersion"sv, text, readVersion},
    {inExifIfd(0xa000), "exif:FlashpixVersion"sv, text, readVersion},
    {inExifIfd(0xa001), "exif:ColorSpace"sv, text, readText},
    {inExifIfd(0x9101), "exif:ComponentsConfiguration"sv, seq, readItems},
    {inExifIfd(0x9102), "exif:CompressedBitsPerPixel"sv, text, readText},
    {inExifIfd(0xa002), "exif:PixelXDimension"sv, text, readText},
    {inExifIfd(0xa003), "exif:PixelYDimension"sv, text, readText},
    {inExifIfd(0x9286), "exif:UserComment"sv, langAlt, readComment},
    {inExifIfd(0xa004), "exif:RelatedSoundFile"sv, text, readText},
    {kDateTimeOriginal, "photoshop:DateCreated"sv, text, readDate, inExifIfd(0x9291)},
    {kDateTimeDigitized, "xmp:CreateDate"sv, text, readDate, inExifIfd(0x9292)},
    {inExifIfd(0x829a), "exif:ExposureTime"sv, text, readText},
    {inExifIfd(0x829d), "exif:FNumber"sv, text, readText},
    {inExifIfd(0x8822), "exif:ExposureProgram"sv, text, readText},
    {inExifIfd(0x8824), "exif:SpectralSensitivity"sv, text, readText},
    {inExifIfd(0x8827), "exif:ISOSpeedRatings"sv, seq, readItems},
    {inExifIfd(0x8828), "exif:OECF"sv, structure, readOecfProperty},
    {inExifIfd(0x9201), "exif:ShutterSpeedValue"sv, text, readText},
    {inExifIfd(0x9202), "exif:ApertureValue"sv, text, readText},
    {inExifIfd(0x9203), "exif:BrightnessValue"sv, text, readText},
    {inExifIfd(0x9204), "exif:ExposureBiasValue"sv, text, readText},
    {inExifIfd(0x9205), "exif:MaxApertureValue"sv, text, readText},
    {inExifIfd(0x9206), "exif:SubjectDistance"sv, text, readText},
    {inExifIfd(0x9207), "exif:MeteringMode"sv, text, readText},
    {inExifIfd(0x9208), "exif:LightSource"sv, text, readText},
    {inExifIfd(0x9209), "exif:Flash"sv, structure, readFlash},
    {inExifIfd(0x920a), "exif:FocalLength"sv, text, readText},
    {inExifIfd(0x9214), "exif:SubjectArea"sv, seq, readItems},
    {inExifIfd(0xa20b), "exif:FlashEnergy"sv, text, readText},
    {inExifIfd(0xa20c), "exif:SpatialFrequencyResponse"sv, structure, readSpatialFrequencyProperty},
    {inExifIfd(0xa20e), "exif:FocalPlaneXResolution"sv, text, readText},
    {inExifIfd(0xa20f), "exif:FocalPlaneYResolution"sv, text, readText},
    {inExifIfd(0xa210), "exif:FocalPlaneResolutionUnit"sv, text, readText},
    {inExifIfd(0xa214), "exif:SubjectLocation"sv, seq, readItems},
    {inExifIfd(0xa215), "exif:ExposureIndex"sv, text, readText},
    {inExifIfd(0xa217), "exif:SensingMethod"sv, text, readText},
    {inExifIfd(0xa300), "exif:FileSource"sv, text, readText},
    {inExifIfd(0xa301), "exif:SceneType"sv, text, readText},
    {inExifIfd(0xa302), "exif:CFAPattern"sv, structure, readCfaPatternProperty},
    {inExifIfd(0xa401), "exif:CustomRendered"sv, text, readText},
    {inExifIfd(0xa402), "exif:ExposureMode"sv, text, readText},
    {inExifIfd(0xa403), "exif:WhiteBalance"sv, text, readText},
    {inExifIfd(0xa404), "exif:DigitalZoomRatio"sv, text, readText},
    {inExifIfd(0xa405), "exif:FocalLengthIn35mmFilm"sv, text, readText},
    {inExifIfd(0xa406), "exif:SceneCaptureType"sv, text, readText},
    {inExifIfd(0xa407), "exif:GainControl"sv, text, readText},
    {inExifIfd(0xa408), "exif:Contrast"sv, text, readText},
    {inExifIfd(0xa409), "exif:Saturation"sv, text, readText},
    {inExifIfd(0xa40a), "exif:Sharpness"sv, text, readText},
    {inExifIfd(0xa40b), "exif:DeviceSettingDescription"sv, structure, readDeviceSettingsProperty},
    {inExifIfd(0xa40c), "exif:SubjectDistanceRange"sv, text, readText},
    {inExifIfd(0xa420), "exif:ImageUniqueID"sv, text, readText},

    {inGpsIfd(0x0000), "exif:GPSVersionID"sv, text, readGpsVersion},
    {inGpsIfd(0x0002), "exif:GPSLatitude"sv, text, readGpsCoordinate, inGpsIfd(0x0001)},
    {inGpsIfd(0x0004), "exif:GPSLongitude"sv, text, readGpsCoordinate, inGpsIfd(0x0003)},
    {inGpsIfd(0x0005), "exif:GPSAltitudeRef"sv, text, readText},
    {inGpsIfd(0x0006), "exif:GPSAltitude"sv, text, readText},
    {inGpsIfd(0x0007), "exif:GPSTimeStamp"sv, text, readGpsTimeStamp},
    {inGpsIfd(0x0008), "exif:GPSSatellites"sv, text, readText},
    {inGpsIfd(0x0009), "exif:GPSStatus"sv, text, readText},
    {inGpsIfd(0x000a), "exif:GPSMeasureMode"sv, text, readText},
    {inGpsIfd(0x000b), "exif:GPSDOP"sv, text, readText},
    {inGpsIfd(0x000c), "exif:GPSSpeedRef"sv, text, readText},
    {inGpsIfd(0x000d), "exif:GPSSpeed"sv, text, readText},
    {inGpsIfd(0x000e), "exif:GPSTrackRef"sv, text, readText},
    {inGpsIfd(0x000f), "exif:GPSTrack"sv, text, readText},
    {inGpsIfd(0x0010), "exif:GPSImgDirectionRef"sv, text, readText},
    {inGpsIfd(0x0011), "exif:GPSImgDirection"sv, text, readText},
    {inGpsIfd(0x0012), "exif:GPSMapDatum"sv, text, readText},
    {inGpsIfd(0x0014), "exif:GPSDestLatitude"sv, text, readGpsCoordinate, inGpsIfd(0x0013)},
    {inGpsIfd(0x0016), "exif:GPSDestLongitude"sv, text, readGpsCoordinate, inGpsIfd(0x0015)},
    {inGpsIfd(0x0017), "exif:GPSDestBearingRef"sv, text, readText},
    {inGpsIfd(0x0018), "exif:GPSDestBearing"sv, text, readText},
    {inGpsIfd(0x0019), "exif:GPSDestDistanceRef"sv, text, readText},
    {inGpsIfd(0x001a), "exif:GPSDestDistance"sv, text, readText},
    {inGpsIfd(0x001b), "exif:GPSProcessingMethod"sv, text, readText},
    {inGpsIfd(0x001c), "exif:GPSAreaInformation"sv, text, readText},
    {inGpsIfd(0x001e), "exif:GPSDifferential"sv, text, readText},

    {inExifIfd(0x8827), "exifEX:PhotographicSensitivity"sv, text, readText},
    {inExifIfd(0x8830), "exifEX:SensitivityType"sv, text, readText},
    {inExifIfd(0x8831), "exifEX:StandardOutputSensitivity"sv, text, readText},
    {inExifIfd(0x8832), "exifEX:RecommendedExposureIndex"sv, text, readText},
    {inExifIfd(0x8833), "exifEX:ISOSpeed"sv, text, readText},
    {inExifIfd(0x8834), "exifEX:ISOSpeedLatitudeyyy"sv, text, readText},
    {inExifIfd(0x8835), "exifEX:ISOSpeedLatitudezzz"sv, text, readText},
    {inExifIfd(0x9010), "exifEX:OffsetTime"sv, text, readText},
    {inExifIfd(0x9011), "exifEX:OffsetTimeOriginal"sv, text, readText},
    {inExifIfd(0x9012), "exifEX:OffsetTimeDigitized"sv, text, readText},
    {inExifIfd(0xa430), "exifEX:CameraOwnerName"sv, text, readText},
    {inExifIfd(0xa431), "exifEX:BodySerialNumber"sv, text, readText},
    {inExifIfd(0xa432), "exifEX:LensSpecification"sv, seq, readItems},
    {inExifIfd(0xa433), "exifEX:LensMake"sv, text, readText},
    {inExifIfd(0xa434), "exifEX:LensModel"sv, text, readText},
    {inExifIfd(0xa435), "exifEX:LensSerialNumber"sv, text, readText},
    {inExifIfd(0xa460), "exifEX:CompositeImage"sv, text, readText},
    {inExifIfd(0xa461), "exifEX:SourceImageNumberOfCompositeImage"sv, seq, readItems},
    {inExifIfd(0xa462), "exifEX:SourceExposureTimesOfCompositeImage"sv, text, readText},
    {inExifIfd(0xa500), "exifEX:Gamma"sv, text, readText},
    {inInteropIfd(0x0001), "exifEX:InteroperabilityIndex"sv, text, readText},
};

// Tags read only to complete the value of another: SubSecTime, SubSecTimeOriginal,
// SubSecTimeDigitized, the four coordinate Refs and GPSDateStamp.
constexpr ExifTag kPartnerTags[] = {
    inExifIfd(0x9290), inExifIfd(0x9291), inExifIfd(0x9292), inGpsIfd(0x0001),
    inGpsIfd(0x0003),  inGpsIfd(0x0013),  inGpsIfd(0x0015),  kGPSDateStamp,
};

// Every tag the conversion reads, sorted for searching (a tag read twice stands twice).
constexpr auto kWantedTags = [] {
    std::array<ExifTag, std::size(kConversions) + std::size(kPartnerTags)> tags{};
    std::size_t next = 0;
    for (const auto& conversion : kConversions)
        tags[next++] = conversion.tag;
    for (const auto& tag : kPartnerTags)
        tags[next++] = tag;
    std::sort(tags.begin(), tags.end());
    return tags;
}();

// The first datum of each wanted tag, in one pass over the Exif data.
struct FoundTags {
    std::array<const Exiv2::Exifdatum*, kWantedTags.size()> datums{};
};

const ExifTag* findWantedTag(ExifTag tag) {
    const auto at = std::lower_bound(kWantedTags.begin(), kWantedTags.end(), tag);
    return at != kWantedTags.end() && *at == tag ? &*at : nullptr;
}

const Exiv2::Exifdatum* findTag(const FoundTags& found, ExifTag tag) {
    const ExifTag* wanted = findWantedTag(tag);
    return wanted == nullptr ? nullptr
                             : found.datums[static_cast<std::size_t>(wanted - kWantedTags.data())];
}

std::optional<ExifGroup> findGroup(std::string_view name) {
    for (const auto& entry : kGroupNames) {
        if (entry.name == name) return entry.group;
    }
    return std::nullopt;
}

FoundTags findWantedTags(const Exiv2::ExifData& exif) {
    FoundTags found;
    for (const auto& datum : exif) {
        const auto group = findGroup(datum.groupName());
        if (!group) continue;
        const ExifTag* wanted = findWantedTag({*group, datum.tag()});
        if (wanted == nullptr) continue;
        const Exiv2::Exifdatum*& slot =
            found.datums[static_cast<std::size_t>(wanted - kWantedTags.data())];
        if (slot == nullptr) slot = &datum;
    }
    return found;
}

} // namespace

std::vector<XmpProperty> xmpPropertiesFromExif(const Exiv2::ExifData& exif) {
    if (exif.empty()) return {};
    const FoundTags found = findWantedTags(exif);
    std::vector<XmpProperty> properties;
    for (const auto& conversion : kConversions) {
        const Exiv2::Exifdatum* datum = findTag(found, conversion.tag);
        if (datum == nullptr) continue;
        if (auto property = conversion.read(conversion, *datum, found))
            properties.push_back(std::move(*property));
    }
    return properties;
}
