// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/exiv2/exif_properties.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/exiv2/exif_values.hpp"
#include "platform/exiv2/service_keys.hpp"
#include "platform/property_keys.hpp"

using namespace std::string_view_literals;

namespace {

using Dictionary = MetadataValue::Dictionary;

// The Exiv2 groups of the standard IFDs and the dictionary each fills.
struct GroupDictionary {
    std::string_view group;
    const char* dictionary;
};

constexpr GroupDictionary kGroupDictionaries[] = {
    {"Image"sv, kCGImagePropertyTIFFDictionary},
    {"PanasonicRaw"sv, kCGImagePropertyTIFFDictionary}, // IFD0 of a Panasonic RW2 file
    {"Photo"sv, kCGImagePropertyExifDictionary},
    {"Iop"sv, kCGImagePropertyExifDictionary},
    {"GPSInfo"sv, kCGImagePropertyGPSDictionary},
};

// Exiv2's maker-note groups by the prefix their names share (Canon, CanonCs, CanonSi, …),
// and the one dictionary of each maker: the service's own where it has one, else a name of
// the same form. Exiv2's own "MakerNote" group (the note's offset and byte order) matches
// none.
constexpr GroupDictionary kMakerDictionaries[] = {
    {"Canon"sv, kCGImagePropertyMakerCanonDictionary},
    {"Fujifilm"sv, kCGImagePropertyMakerFujiDictionary},
    {"Minolta"sv, kCGImagePropertyMakerMinoltaDictionary},
    {"Nikon"sv, kCGImagePropertyMakerNikonDictionary},
    {"Olympus"sv, kCGImagePropertyMakerOlympusDictionary},
    {"Pentax"sv, kCGImagePropertyMakerPentaxDictionary},
    {"Casio"sv, "{MakerCasio}"},
    {"Panasonic"sv, "{MakerPanasonic}"},
    {"Samsung"sv, "{MakerSamsung}"},
    {"Sigma"sv, "{MakerSigma}"},
    {"Sony"sv, "{MakerSony}"},
};

// Tags that describe the file's layout rather than the image, or carry a block that is
// reported in its own right: the maker note, pointers to other IFDs, where strips, tiles
// and thumbnails lie, and embedded XMP, IPTC, Photoshop and ICC data.
constexpr std::string_view kOmittedTags[] = {
    "MakerNote"sv,
    "ExifTag"sv,
    "GPSTag"sv,
    "InteroperabilityTag"sv,
    "SubIFDs"sv,
    "StripOffsets"sv,
    "StripByteCounts"sv,
    "TileOffsets"sv,
    "TileByteCounts"sv,
    "JPEGInterchangeFormat"sv,
    "JPEGInterchangeFormatLength"sv,
    "XMLPacket"sv,
    "IPTCNAA"sv,
    "ImageResources"sv,
    "InterColorProfile"sv,
};

// TIFF PhotometricInterpretation values and the colour model each stands for.
struct PhotometricColorModel {
    std::int64_t photometric;
    const char* colorModel;
};

constexpr PhotometricColorModel kPhotometricColorModels[] = {
    {0, "Gray"},    // white is zero
    {1, "Gray"},    // black is zero
    {2, "RGB"},     // RGB
    {3, "RGB"},     // palette colours are RGB
    {5, "CMYK"},    // separated
    {6, "RGB"},     // YCbCr
    {8, "Lab"},     // CIE L*a*b*
    {9, "Lab"},     // ICC L*a*b*
    {10, "Lab"},    // ITU L*a*b*
    {32803, "RGB"}, // colour filter array of a raw file
    {34892, "RGB"}, // linear raw
};

bool isDNGTag(const Exiv2::Exifdatum& datum) {
    return Exiv2::ExifTags::sectionName(Exiv2::ExifKey(datum.tag(), datum.groupName())) ==
           "DngTags"sv;
}

// The groups of IFDs that hold a main image (NewSubfileType 0), whose DNG tags describe
// the raw image: the IFD of a DNG's raw data, not its previews.
std::set<std::string> findMainImageGroups(const Exiv2::ExifData& exif) {
    std::set<std::string> groups;
    for (const auto& datum : exif) {
        if (datum.tagName() == "NewSubfileType" && datum.count() > 0 && datum.toLong() == 0) {
            groups.insert(datum.groupName());
        }
    }
    return groups;
}

const char* findDictionary(const Exiv2::Exifdatum& datum, const std::string& group,
                           const std::set<std::string>& mainImageGroups) {
    for (const auto& entry : kGroupDictionaries) {
        if (entry.group != group) continue;
        if (entry.dictionary == std::string_view(kCGImagePropertyTIFFDictionary) &&
            isDNGTag(datum)) {
            return kCGImagePropertyDNGDictionary;
        }
        return entry.dictionary;
    }
    if (mainImageGroups.contains(group))
        return isDNGTag(datum) ? kCGImagePropertyDNGDictionary : nullptr;
    if (!Exiv2::ExifTags::isMakerGroup(group)) return nullptr;
    for (const auto& entry : kMakerDictionaries) {
        if (group.starts_with(entry.group)) return entry.dictionary;
    }
    return nullptr;
}

// The service's key for the tag where it documents one, else Exiv2's name. DNG tags are
// named alike in every IFD that holds them.
std::string findKeyName(const Exiv2::Exifdatum& datum, const std::string& group, const char* dictionary) {
    const std::string_view table = dictionary == std::string_view(kCGImagePropertyDNGDictionary) ? "Image"sv : group;
    if (const std::optional<std::string_view> key = findServiceKey(table, datum.tag())) return std::string(*key);
    return datum.tagName();
}

bool isOmitted(std::string_view tag) {
    // Exiv2 names a tag it does not know by its number, "0x…".
    if (tag.starts_with("0x"sv)) return true;
    for (const auto& omitted : kOmittedTags) {
        if (omitted == tag) return true;
    }
    return false;
}

Dictionary& dictionaryAt(Dictionary& properties, const char* key) {
    MetadataValue& slot = properties[key];
    if (asDictionary(slot) == nullptr) slot = Dictionary{};
    return std::get<Dictionary>(slot.content);
}

const Exiv2::Exifdatum* findDatum(const Exiv2::ExifData& exif, const std::string& key) {
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? nullptr : &*found;
}

std::optional<std::int64_t> findInteger(const Exiv2::ExifData& exif, const std::string& key) {
    const Exiv2::Exifdatum* datum = findDatum(exif, key);
    if (datum == nullptr || datum->count() == 0) return std::nullopt;
    const std::vector<MetadataValue> elements = readExifNumbers(*datum);
    if (elements.empty() || !std::holds_alternative<std::int64_t>(elements.front().content))
        return std::nullopt;
    return std::get<std::int64_t>(elements.front().content);
}

} // namespace

void addExifProperties(const Exiv2::ExifData& exif, MetadataValue::Dictionary& properties) {
    const std::set<std::string> mainImageGroups = findMainImageGroups(exif);
    for (const auto& datum : exif) {
        const std::string tag = datum.tagName();
        if (isOmitted(tag)) continue;
        const std::string group = datum.groupName();
        const char* dictionary = findDictionary(datum, group, mainImageGroups);
        if (dictionary == nullptr) continue;
        MetadataValue value = readExifValue(datum);
        if (isAbsent(value)) continue;
        // The first of two tags with one name wins, as maker notes repeat names across
        // their sub-records.
        dictionaryAt(properties, dictionary)
            .emplace(findKeyName(datum, group, dictionary), std::move(value));
    }
}

void addTiffImageProperties(const Exiv2::ExifData& exif, std::int64_t pixelWidth,
                            std::int64_t pixelHeight, MetadataValue::Dictionary& properties) {
    // The IFDs that state a size, in file order; the thumbnail IFD never holds the image.
    std::vector<std::string> groups;
    for (const auto& datum : exif) {
        if (datum.tagName() != "ImageWidth") continue;
        const std::string group = datum.groupName();
        if (group != "Thumbnail" && !Exiv2::ExifTags::isMakerGroup(group)) groups.push_back(group);
    }
    for (const auto& group : groups) {
        const std::string prefix = "Exif." + group + ".";
        if (findInteger(exif, prefix + "ImageWidth") != pixelWidth ||
            findInteger(exif, prefix + "ImageLength") != pixelHeight) {
            continue;
        }
        if (auto depth = findInteger(exif, prefix + "BitsPerSample"))
            properties.emplace(kCGImagePropertyDepth, *depth);
        if (auto photometric = findInteger(exif, prefix + "PhotometricInterpretation")) {
            for (const auto& entry : kPhotometricColorModels) {
                if (entry.photometric == *photometric)
                    properties.emplace(kCGImagePropertyColorModel, entry.colorModel);
            }
        }
        // ExtraSamples 1 and 2 are associated and unassociated alpha.
        bool hasAlpha = false;
        if (const Exiv2::Exifdatum* extra = findDatum(exif, prefix + "ExtraSamples")) {
            for (const auto& sample : readExifNumbers(*extra)) {
                const double kind = numberValue(sample);
                hasAlpha = hasAlpha || kind == 1 || kind == 2;
            }
        }
        properties.emplace(kCGImagePropertyHasAlpha, hasAlpha);
        return;
    }
}

bool hasExifTag(const Exiv2::ExifData& exif, const char* key) {
    return findDatum(exif, key) != nullptr;
}

std::string findExifText(const Exiv2::ExifData& exif, const char* key) {
    const Exiv2::Exifdatum* datum = findDatum(exif, key);
    if (datum == nullptr) return {};
    const MetadataValue value = readExifValue(*datum);
    const std::string* text = asText(value);
    return text != nullptr ? *text : std::string();
}
