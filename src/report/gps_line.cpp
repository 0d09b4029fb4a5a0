#include "report/gps_line.hpp"

#include <cmath>
#include <cstdio>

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
    // printf's %f takes its decimal point from LC_NUMERIC, which the program never changes
    // from the "C" locale, so the full stop is fixed.
    char value[64];
    std::snprintf(value, sizeof value, "%.8f, %.8f", latitude, longitude);
    emit("Original", childPath(keyPrefix, "GPS coordinates"), value);
}
