// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/image_properties.hpp"

#include <optional>

#include "platform/exiv2/exif_properties.hpp"
#include "platform/exiv2/iptc_properties.hpp"
#include "platform/icc_profile.hpp"
#include "platform/makernotes/apple_maker_note.hpp"
#include "platform/property_keys.hpp"

namespace {

using Dictionary = MetadataValue::Dictionary;

// TIFF ResolutionUnit values and the factor from that unit's resolution to dots per inch.
struct ResolutionUnit {
    std::int64_t unit;
    double toDotsPerInch;
};

constexpr ResolutionUnit kResolutionUnits[] = {{2, 1.0}, {3, 2.54}}; // inch, centimetre

// What animation frames take from the first frame when they state nothing of their own.
constexpr const char* kFirstImageBasics[] = {
    kCGImagePropertyPixelWidth, kCGImagePropertyPixelHeight, kCGImagePropertyDepth,
    kCGImagePropertyColorModel, kCGImagePropertyHasAlpha,    kCGImagePropertyDPIWidth,
    kCGImagePropertyDPIHeight,  kCGImagePropertyProfileName, kCGImagePropertyOrientation,
};

std::optional<double> findNumber(const MetadataValue* dictionary, std::string_view key) {
    const MetadataValue* value = dictionary != nullptr ? findKey(*dictionary, key) : nullptr;
    if (value == nullptr || !isNumber(*value)) return std::nullopt;
    return numberValue(*value);
}

// Formats whose structure gives no size still state it in Exif.
void addExifPixelSize(Dictionary& properties) {
    const MetadataValue* exif = findKey(properties, kCGImagePropertyExifDictionary);
    const auto width = findNumber(exif, kCGImagePropertyExifPixelXDimension);
    const auto height = findNumber(exif, kCGImagePropertyExifPixelYDimension);
    if (!width || !height || *width <= 0 || *height <= 0) return;
    properties.emplace(kCGImagePropertyPixelWidth, static_cast<std::int64_t>(*width));
    properties.emplace(kCGImagePropertyPixelHeight, static_cast<std::int64_t>(*height));
}

// Depth, colour model and alpha of a TIFF-structured image, from the IFD that holds an
// image of its size.
void addImageIfdProperties(const Exiv2::ExifData& exif, Dictionary& properties) {
    const MetadataValue* width = findKey(properties, kCGImagePropertyPixelWidth);
    const MetadataValue* height = findKey(properties, kCGImagePropertyPixelHeight);
    if (width == nullptr || height == nullptr || !isNumber(*width) || !isNumber(*height)) return;
    addTiffImageProperties(exif, static_cast<std::int64_t>(numberValue(*width)),
                           static_cast<std::int64_t>(numberValue(*height)), properties);
}

// Orientation and resolution as IFD0 states them: XResolution and YResolution per
// ResolutionUnit, inches when it is missing.
void addTiffDictionaryProperties(Dictionary& properties) {
    const MetadataValue* tiff = findKey(properties, kCGImagePropertyTIFFDictionary);
    if (tiff == nullptr) return;
    if (const auto orientation = findNumber(tiff, kCGImagePropertyTIFFOrientation)) {
        if (*orientation >= 1 && *orientation <= 8)
            properties.emplace(kCGImagePropertyOrientation, static_cast<std::int64_t>(*orientation));
    }
    const auto x = findNumber(tiff, kCGImagePropertyTIFFXResolution);
    const auto y = findNumber(tiff, kCGImagePropertyTIFFYResolution);
    if (!x || !y || *x <= 0 || *y <= 0) return;
    const double unit = findNumber(tiff, kCGImagePropertyTIFFResolutionUnit).value_or(2);
    for (const auto& entry : kResolutionUnits) {
        if (entry.unit != unit) continue;
        properties.emplace(kCGImagePropertyDPIWidth, *x * entry.toDotsPerInch);
        properties.emplace(kCGImagePropertyDPIHeight, *y * entry.toDotsPerInch);
    }
}

void addProfileProperties(const std::vector<std::uint8_t>& profile, Dictionary& properties) {
    const std::optional<IccProfileSummary> summary = readIccProfile(profile);
    if (!summary) return;
    if (summary->description) properties.emplace(kCGImagePropertyProfileName, *summary->description);
    if (summary->colorModel != nullptr) properties.emplace(kCGImagePropertyColorModel, summary->colorModel);
}

} // namespace

// Each step adds only what is not there yet, so the earlier source of a fact wins:
// 1. the file's structure (its frame header, IHDR, logical screen, ispe …), which describes
//    the image as it is stored;
// 2. the Exif and IPTC data, each in dictionaries of its own (Apple's maker note, which
//    Exiv2 leaves undecoded, in "{MakerApple}");
// 3. the size Exif states, for formats whose structure gave none;
// 4. depth, colour model and alpha from the TIFF IFD that holds an image of that size
//    (never a preview's or thumbnail's);
// 5. orientation and resolution from IFD0, where the structure stated none;
// 6. the profile's name and, where still missing, its colour model.
MetadataValue::Dictionary mergeImageProperties(const ImageReading& reading) {
    Dictionary properties = reading.properties;
    addExifProperties(reading.exif, properties);
    addAppleMakerNote(reading.exif, properties);
    addIptcProperties(reading, properties);
    addExifPixelSize(properties);
    addImageIfdProperties(reading.exif, properties);
    addTiffDictionaryProperties(properties);
    addProfileProperties(reading.iccProfile, properties);
    return properties;
}

void shareFirstImageBasics(FileReading& reading) {
    if (reading.images.size() < 2) return;
    const Dictionary first = mergeImageProperties(reading.images.front());
    for (std::size_t i = 1; i < reading.images.size(); ++i) {
        for (const char* key : kFirstImageBasics) {
            if (const MetadataValue* value = findKey(first, key)) reading.images[i].properties.emplace(key, *value);
        }
    }
}
