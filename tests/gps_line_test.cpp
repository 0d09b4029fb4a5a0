// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/image_source.hpp"
#include "report/gps_line.hpp"
#include "stdout_capture.hpp"

using Dictionary = MetadataValue::Dictionary;

namespace {

// An image property tree whose GPS dictionary holds what is given; absent values are left out.
MetadataValue withGPS(MetadataValue latitude, MetadataValue latitudeRef, MetadataValue longitude,
                      MetadataValue longitudeRef) {
    // Each key is set or left out on its own, so a case can give a latitude without a longitude,
    // or a coordinate without its reference.
    Dictionary gps;
    if (!isAbsent(latitude)) gps[kCGImagePropertyGPSLatitude] = latitude;
    if (!isAbsent(latitudeRef)) gps[kCGImagePropertyGPSLatitudeRef] = latitudeRef;
    if (!isAbsent(longitude)) gps[kCGImagePropertyGPSLongitude] = longitude;
    if (!isAbsent(longitudeRef)) gps[kCGImagePropertyGPSLongitudeRef] = longitudeRef;
    return Dictionary{{kCGImagePropertyGPSDictionary, gps}};
}

std::string gpsLine(const std::string& keyPrefix, const MetadataValue& properties) {
    // The function under test reports on standard output, so an empty result here means that no
    // record was written.
    return captureStdout([&] { listGPSCoordinates(keyPrefix, properties); });
}

const MetadataValue none;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

struct GPSCase {
    // Also the suffix of the generated test's name, so it must be unique among the cases and keep
    // to letters, digits and underscores.
    const char* name;
    MetadataValue latitude, latitudeRef, longitude, longitudeRef;
    const char* value; // nullptr: no record
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in GPSCase's namespace.
// Without it a failing case would be printed as raw bytes.
inline void PrintTo(const GPSCase& c, std::ostream* os) { *os << c.name; }

class GPSTable : public testing::TestWithParam<GPSCase> {};

TEST_P(GPSTable, WritesSignedDecimalDegreesOrNothing) {
    const auto& c = GetParam();
    // The cases give the coordinates alone; the rest of the line is added here. For a null value
    // the expected text is empty, so any output fails the case.
    const std::string expected = c.value ? std::string("Original\tGPS coordinates\t") + c.value + "\n" : "";
    EXPECT_EQ(gpsLine("", withGPS(c.latitude, c.latitudeRef, c.longitude, c.longitudeRef)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    GPS, GPSTable,
    testing::Values(
        GPSCase{"NorthEast", 48.8583701, none, 2.2944813, none, "48.85837010, 2.29448130"},
        GPSCase{"South", 33.8688, "S", 151.2093, none, "-33.86880000, 151.20930000"},
        GPSCase{"SouthAlreadyNegativeStaysNegative", -33.8688, "S", 151.2093, none, "-33.86880000, 151.20930000"},
        GPSCase{"NegativeWithoutReference", -33.8688, none, 151.2093, none, "-33.86880000, 151.20930000"},
        GPSCase{"ZeroSouthWestIsNegativeZero", 0.0, "S", 0.0, "W", "-0.00000000, -0.00000000"},
        GPSCase{"IntegerZeroSouthWest", 0, "S", 0, "W", "-0.00000000, -0.00000000"},
        GPSCase{"LimitsAreInclusive", 90.0, "S", 180.0, "W", "-90.00000000, -180.00000000"},
        GPSCase{"RoundsUpToTheLimitsAfterTheTest", 89.999999996, none, 179.999999996, "W",
                "90.00000000, -180.00000000"},
        GPSCase{"LatitudePastNinety", 90.000000004, none, 0.0, none, nullptr},
        GPSCase{"LongitudePastOneEighty", 0.0, none, -180.5, none, nullptr},
        GPSCase{"NaN", kNaN, none, 0.0, none, nullptr},
        GPSCase{"Infinity", 0.0, none, kInfinity, none, nullptr},
        GPSCase{"LatitudeAsText", "12.5", none, 3.0, none, nullptr},
        GPSCase{"LatitudeAsBoolean", true, none, 3.0, none, nullptr},
        GPSCase{"LongitudeAbsent", 12.5, none, none, none, nullptr},
        GPSCase{"LowerCaseReferenceKeepsSign", 10.0, "s", 20.0, "w", "10.00000000, 20.00000000"},
        GPSCase{"WordReferenceKeepsSign", 10.0, "South", 20.0, "West", "10.00000000, 20.00000000"},
        GPSCase{"NumericReferenceKeepsSign", 10.0, std::int64_t{1}, -20.0, 0.0, "10.00000000, -20.00000000"},
        GPSCase{"SwappedReferencesDoNothing", 10.0, "W", 20.0, "S", "10.00000000, 20.00000000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GPS, NoGPSDictionaryOrNoPropertiesWritesNothing) {
    // No properties at all, properties without a GPS dictionary, and a GPS key that holds text
    // must each give no output.
    EXPECT_EQ(gpsLine("", MetadataValue{}), "");
    EXPECT_EQ(gpsLine("", Dictionary{{"{TIFF}", Dictionary{}}}), "");
    EXPECT_EQ(gpsLine("", Dictionary{{kCGImagePropertyGPSDictionary, "not a dictionary"}}), "");
}

TEST(GPS, KeyPathCarriesTheImagePrefix) {
    // The prefix is joined to the key with " / ". The table above passes an empty prefix and
    // expects no separator.
    EXPECT_EQ(gpsLine("Image 2", withGPS(1.5, none, 2.5, none)),
              "Original\tImage 2 / GPS coordinates\t1.50000000, 2.50000000\n");
}
