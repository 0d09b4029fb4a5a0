// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/gps_line.hpp"

#include <cmath>
#include <charconv>

#include "flatten/key_path.hpp"
#include "platform/image_source.hpp"
#include "record/record.hpp"

namespace {

// Sets the sign bit when the reference is exactly the given letter: a south or west value
// is negative whatever sign it was stored with, and 0 becomes -0.
double signedByReference(double magnitude, const MetadataValue* reference, const char* negativeLetter) {
    const std::string* letter = reference != nullptr ? asText(*reference) : nullptr;
    if (letter != nullptr && *letter == negativeLetter) return std::copysign(magnitude, -1.0);
    return magnitude;
}

// "%.8f" without the locale: std::to_chars always writes a full stop, rounds the exact
// value of the double to nearest, and keeps the minus sign of negative zero.
std::string fixedEightDecimals(double value) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 8);
    return std::string(digits, result.ptr);
}

} // namespace

void listGPSCoordinates(const std::string& keyPrefix, const MetadataValue& imageProperties) {
    const MetadataValue* gps = findKey(imageProperties, kCGImagePropertyGPSDictionary);
    if (gps == nullptr) return;
    const MetadataValue* latitudeValue = findKey(*gps, kCGImagePropertyGPSLatitude);
    const MetadataValue* longitudeValue = findKey(*gps, kCGImagePropertyGPSLongitude);
    if (latitudeValue == nullptr || longitudeValue == nullptr || !isNumber(*latitudeValue) ||
        !isNumber(*longitudeValue)) {
        return;
    }
    const double latitude = signedByReference(numberValue(*latitudeValue),
                                              findKey(*gps, kCGImagePropertyGPSLatitudeRef), "S");
    const double longitude = signedByReference(numberValue(*longitudeValue),
                                               findKey(*gps, kCGImagePropertyGPSLongitudeRef), "W");
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90.0 ||
        std::fabs(longitude) > 180.0) {
        return;
    }
    emit("Original", childPath(keyPrefix, "GPS coordinates"),
         fixedEightDecimals(latitude) + ", " + fixedEightDecimals(longitude));
}
