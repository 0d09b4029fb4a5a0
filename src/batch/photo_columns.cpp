// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/photo_columns.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

namespace {

struct Key {
    std::string_view section;
    std::string_view keyPath;
    auto operator<=>(const Key&) const = default;
};

// Every record the columns are taken from, in order, so that a report's records are looked
// up once each, by a binary search among these few.
constexpr std::array kWantedKeys = std::to_array<Key>({
    {"Catalog", "Lens"},
    {"Original", "Exif / DateTimeOriginal"},
    {"Original", "Exif / ExposureTime"},
    {"Original", "Exif / FNumber"},
    {"Original", "Exif / FocalLenIn35mmFilm"},
    {"Original", "Exif / FocalLength"},
    {"Original", "Exif / ISOSpeedRatings[1]"},
    {"Original", "Exif / LensModel"},
    {"Original", "Exif / OffsetTimeOriginal"},
    {"Original", "Exif / SubsecTimeOriginal"},
    {"Original", "GPS / Altitude"},
    {"Original", "GPS / AltitudeRef"},
    {"Original", "GPS coordinates"},
    {"Original", "MakerNikon / ISOSetting[2]"},
    {"Original", "MakerNikon / ISOSpeed[2]"},
    {"Original", "Metadata tags / aux:Lens"},
    {"Original", "Metadata tags / exif:DateTimeOriginal"},
    {"Original", "Metadata tags / exifEX:LensModel"},
    {"Original", "Metadata tags / photoshop:DateCreated"},
    {"Original", "Metadata tags / xmp:Rating"},
    {"Original", "Orientation"},
    {"Original", "PixelHeight"},
    {"Original", "PixelWidth"},
    {"Original", "TIFF / Make"},
    {"Original", "TIFF / Model"},
    {"Original", "TIFF / Orientation"},
    {"XMP sidecar", "aux:Lens"},
    {"XMP sidecar", "exif:DateTimeOriginal"},
    {"XMP sidecar", "exifEX:LensModel"},
    {"XMP sidecar", "photoshop:DateCreated"},
    {"XMP sidecar", "tiff:Make"},
    {"XMP sidecar", "tiff:Model"},
    {"XMP sidecar", "xmp:Rating"},
});

static_assert(std::is_sorted(kWantedKeys.begin(), kWantedKeys.end()));

std::size_t findWantedKey(const Key& key) {
    const auto found = std::lower_bound(kWantedKeys.begin(), kWantedKeys.end(), key);
    return found != kWantedKeys.end() && *found == key ? static_cast<std::size_t>(found - kWantedKeys.begin())
                                                       : kWantedKeys.size();
}

// The first value of each wanted key, with the first image's "Image 1 / " prefix taken off
// and the other images left out; absent keys have no value.
using RecordIndex = std::array<std::optional<std::string_view>, kWantedKeys.size()>;

RecordIndex indexRecords(const std::vector<CatalogRecord>& records) {
    RecordIndex index;
    for (const CatalogRecord& record : records) {
        std::string_view key = record.keyPath;
        if (key.starts_with("Image ")) {
            if (!key.starts_with("Image 1 / ")) continue;
            key.remove_prefix(10);
        }
        const std::size_t at = findWantedKey({record.section, key});
        if (at < index.size() && !index[at]) index[at] = record.value;
    }
    return index;
}

// The first of the keys present with a value other than blanks.
std::string_view findFirst(const RecordIndex& index, std::initializer_list<Key> keys) {
    for (const Key& key : keys) {
        const std::size_t at = findWantedKey(key);
        if (at < index.size() && index[at] && index[at]->find_first_not_of(' ') != std::string_view::npos)
            return *index[at];
    }
    return {};
}

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool readNumber(std::string_view text, double& number) {
    text = trimmed(text);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(number);
}

PhotoValue realValue(std::string_view text) {
    double number = 0;
    if (!readNumber(text, number)) return {};
    return number;
}

PhotoValue integerValue(std::string_view text) {
    double number = 0;
    if (!readNumber(text, number) || number != std::floor(number) || std::fabs(number) > 9e15) return {};
    return static_cast<std::int64_t>(number);
}

// A count that a camera writes as 0 when it does not know it.
PhotoValue positiveIntegerValue(std::string_view text) {
    PhotoValue value = integerValue(text);
    if (const auto* count = std::get_if<std::int64_t>(&value); count != nullptr && *count <= 0) return {};
    return value;
}

PhotoValue textValue(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return {};
    return std::string(text);
}

PhotoValue findIso(const RecordIndex& index) {
    for (const Key& key : {Key{"Original", "Exif / ISOSpeedRatings[1]"},
                           Key{"Original", "MakerNikon / ISOSetting[2]"},
                           Key{"Original", "MakerNikon / ISOSpeed[2]"}}) {
        PhotoValue value = positiveIntegerValue(findFirst(index, {key}));
        if (!std::holds_alternative<std::monostate>(value)) return value;
    }
    return {};
}

PhotoValue findTaken(const RecordIndex& index) {
    std::string taken = formatExifDate(findFirst(index, {{"Original", "Exif / DateTimeOriginal"}}),
                                       findFirst(index, {{"Original", "Exif / SubsecTimeOriginal"}}),
                                       findFirst(index, {{"Original", "Exif / OffsetTimeOriginal"}}));
    if (!taken.empty()) return taken;
    // XMP writes its dates in ISO 8601 already.
    return textValue(findFirst(index, {{"XMP sidecar", "exif:DateTimeOriginal"},
                                       {"XMP sidecar", "photoshop:DateCreated"},
                                       {"Original", "Metadata tags / exif:DateTimeOriginal"},
                                       {"Original", "Metadata tags / photoshop:DateCreated"}}));
}

// The GPS line: "latitude, longitude" in signed decimal degrees.
std::pair<PhotoValue, PhotoValue> findPosition(const RecordIndex& index) {
    const std::string_view line = findFirst(index, {{"Original", "GPS coordinates"}});
    const std::size_t comma = line.find(", ");
    if (comma == std::string_view::npos) return {};
    return {realValue(line.substr(0, comma)), realValue(line.substr(comma + 2))};
}

PhotoValue findAltitude(const RecordIndex& index) {
    PhotoValue altitude = realValue(findFirst(index, {{"Original", "GPS / Altitude"}}));
    double* metres = std::get_if<double>(&altitude);
    if (metres != nullptr && trimmed(findFirst(index, {{"Original", "GPS / AltitudeRef"}})) == "1")
        *metres = -*metres;
    return altitude;
}

bool isDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

std::string formatExifDate(std::string_view date, std::string_view subseconds, std::string_view offset) {
    // "YYYY:MM:DD HH:MM:SS"; cameras that do not know the date write zeros or blanks.
    if (date.size() != 19 || date[4] != ':' || date[7] != ':' || date[10] != ' ' || date[13] != ':' ||
        date[16] != ':')
        return {};
    for (const std::size_t at : {0, 5, 8, 11, 14, 17}) {
        if (!isDigits(date.substr(at, at == 0 ? 4 : 2))) return {};
    }
    if (date.substr(0, 10) == "0000:00:00") return {};
    std::string text(date);
    text[4] = '-';
    text[7] = '-';
    text[10] = 'T';
    subseconds = trimmed(subseconds);
    if (isDigits(subseconds)) text += "." + std::string(subseconds);
    offset = trimmed(offset);
    if (offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && isDigits(offset.substr(1, 2)) &&
        offset[3] == ':' && isDigits(offset.substr(4, 2)))
        text += offset;
    return text;
}

PhotoColumns findPhotoColumns(const std::vector<CatalogRecord>& records) {
    const RecordIndex index = indexRecords(records);
    const auto [latitude, longitude] = findPosition(index);
    return {
        positiveIntegerValue(findFirst(index, {{"Original", "PixelWidth"}})),
        positiveIntegerValue(findFirst(index, {{"Original", "PixelHeight"}})),
        textValue(findFirst(index, {{"Original", "TIFF / Make"}, {"XMP sidecar", "tiff:Make"}})),
        textValue(findFirst(index, {{"Original", "TIFF / Model"}, {"XMP sidecar", "tiff:Model"}})),
        textValue(findFirst(index, {{"Original", "Exif / LensModel"},
                                    {"XMP sidecar", "exifEX:LensModel"},
                                    {"XMP sidecar", "aux:Lens"},
                                    {"Original", "Metadata tags / exifEX:LensModel"},
                                    {"Original", "Metadata tags / aux:Lens"},
                                    {kCatalogSection, "Lens"}})),
        findTaken(index),
        realValue(findFirst(index, {{"Original", "Exif / ExposureTime"}})),
        realValue(findFirst(index, {{"Original", "Exif / FNumber"}})),
        findIso(index),
        realValue(findFirst(index, {{"Original", "Exif / FocalLength"}})),
        positiveIntegerValue(findFirst(index, {{"Original", "Exif / FocalLenIn35mmFilm"}})),
        integerValue(findFirst(index, {{"Original", "Orientation"}, {"Original", "TIFF / Orientation"}})),
        latitude,
        longitude,
        findAltitude(index),
        integerValue(findFirst(index, {{"XMP sidecar", "xmp:Rating"}, {"Original", "Metadata tags / xmp:Rating"}})),
    };
}
