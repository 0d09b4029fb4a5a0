// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/exiv2/exif_properties.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/exif_tags.hpp"
#include "platform/exiv2/exif_values.hpp"
#include "platform/property_keys.hpp"

using namespace std::string_view_literals;

namespace {

using Dictionary = MetadataValue::Dictionary;

// The one dictionary of each maker whose maker note Exiv2 decodes, by the prefix its groups'
// names share (Canon, CanonCs, CanonSi, …): the service's own where it has one, else a name
// of the same form. Exiv2's own "MakerNote" group (the note's offset and byte order) matches
// none.
struct GroupDictionary {
    std::string_view group;
    const char* dictionary;
};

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

// IFD0 of a Panasonic RW2, which Exiv2 reads with a tag table of its own.
constexpr std::string_view kPanasonicRawGroup = "PanasonicRaw"sv;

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

// The groups (by Exiv2's number for each) of IFDs that hold a main image (NewSubfileType 0),
// whose DNG tags describe the raw image: the IFD of a DNG's raw data, not its previews.
std::set<int> findMainImageGroups(const Exiv2::ExifData& exif) {
    std::set<int> groups;
    for (const auto& datum : exif) {
        if (datum.tag() == kTiffTagNewSubfileType && datum.count() > 0 && datum.toLong() == 0 &&
            findTagDirectory(datum) == ExifDirectory::tiff) {
            groups.insert(datum.ifdId());
        }
    }
    return groups;
}

// What a group's name alone tells of the dictionary its data fill.
struct GroupFilling {
    bool directory = false;           // the group is a directory's own
    const char* dictionary = nullptr; // else the TIFF one of Panasonic's raw IFD, or the maker's
};

GroupFilling findGroupFilling(const std::string& group) {
    if (findGroupDirectory(group)) return {true, nullptr};
    if (group == kPanasonicRawGroup) return {false, kCGImagePropertyTIFFDictionary};
    if (!Exiv2::ExifTags::isMakerGroup(group)) return {};
    for (const auto& entry : kMakerDictionaries) {
        if (group.starts_with(entry.group)) return {false, entry.dictionary};
    }
    return {};
}

// The dictionary the datum fills: its directory's, where its group is that directory's; the
// DNG dictionary for the DNG tags of a main image's IFD; the maker's for a maker-note group.
// What the group's name tells is found once per group.
const char* findDictionary(const Exiv2::Exifdatum& datum, std::optional<ExifDirectory> directory,
                           const std::set<int>& mainImageGroups) {
    static std::unordered_map<int, GroupFilling> groupFillings;
    auto [known, added] = groupFillings.try_emplace(datum.ifdId());
    if (added) known->second = findGroupFilling(datum.groupName());
    if (known->second.directory) return findDirectoryDictionary(*directory);
    if (known->second.dictionary == kCGImagePropertyTIFFDictionary) return known->second.dictionary;
    if (mainImageGroups.contains(datum.ifdId()))
        return directory == ExifDirectory::dng ? kCGImagePropertyDNGDictionary : nullptr;
    return known->second.dictionary;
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

std::optional<std::int64_t> findInteger(const Exiv2::ExifData& exif, std::string_view group, std::uint16_t tag) {
    const Exiv2::Exifdatum* datum = findExifDatum(exif, group, tag);
    if (datum == nullptr || datum->count() == 0) return std::nullopt;
    const std::vector<MetadataValue> elements = readExifNumbers(*datum);
    if (elements.empty() || !std::holds_alternative<std::int64_t>(elements.front().content))
        return std::nullopt;
    return std::get<std::int64_t>(elements.front().content);
}

} // namespace

void addExifProperties(const Exiv2::ExifData& exif, MetadataValue::Dictionary& properties) {
    const std::set<int> mainImageGroups = findMainImageGroups(exif);
    for (const auto& datum : exif) {
        std::string name = datum.tagName();
        // Exiv2 names a tag it does not know by its number, "0x…".
        if (name.starts_with("0x"sv)) continue;
        const std::optional<ExifDirectory> directory = findTagDirectory(datum);
        const ExifTagRow* row = findExifTagRow(datum, directory);
        if (row != nullptr && row->omitted) continue;
        const char* dictionary = findDictionary(datum, directory, mainImageGroups);
        if (dictionary == nullptr) continue;
        MetadataValue value = readExifValue(datum, row);
        if (isAbsent(value)) continue;
        // A row's key is the tag's key in its directory's dictionary or its maker's; a tag
        // of a maker note's preview IFD, laid out as IFD0, keeps Exiv2's name.
        const bool keyed = row != nullptr && !row->key.empty() &&
                           (!directory || std::string_view(dictionary) == findDirectoryDictionary(*directory));
        // The first of two tags with one name wins, as maker notes repeat names across
        // their sub-records.
        dictionaryAt(properties, dictionary).emplace(keyed ? std::string(row->key) : std::move(name), std::move(value));
    }
}

void addTiffImageProperties(const Exiv2::ExifData& exif, std::int64_t pixelWidth,
                            std::int64_t pixelHeight, MetadataValue::Dictionary& properties) {
    // The IFDs laid out as IFD0 that state a size, in file order; the thumbnail IFD never
    // holds the image, nor does a maker note's preview IFD.
    std::vector<std::string> groups;
    for (const auto& datum : exif) {
        if (datum.tag() != kTiffTagImageWidth || findTagDirectory(datum) != ExifDirectory::tiff) continue;
        const std::string group = datum.groupName();
        if (group != "Thumbnail" && !Exiv2::ExifTags::isMakerGroup(group)) groups.push_back(group);
    }
    for (const auto& group : groups) {
        if (findInteger(exif, group, kTiffTagImageWidth) != pixelWidth ||
            findInteger(exif, group, kTiffTagImageLength) != pixelHeight) {
            continue;
        }
        if (auto depth = findInteger(exif, group, kTiffTagBitsPerSample))
            properties.emplace(kCGImagePropertyDepth, *depth);
        if (auto photometric = findInteger(exif, group, kTiffTagPhotometricInterpretation)) {
            for (const auto& entry : kPhotometricColorModels) {
                if (entry.photometric == *photometric)
                    properties.emplace(kCGImagePropertyColorModel, entry.colorModel);
            }
        }
        // ExtraSamples 1 and 2 are associated and unassociated alpha.
        bool hasAlpha = false;
        if (const Exiv2::Exifdatum* extra = findExifDatum(exif, group, kTiffTagExtraSamples)) {
            for (const auto& sample : readExifNumbers(*extra)) {
                const double kind = numberValue(sample);
                hasAlpha = hasAlpha || kind == 1 || kind == 2;
            }
        }
        properties.emplace(kCGImagePropertyHasAlpha, hasAlpha);
        return;
    }
}

const Exiv2::Exifdatum* findExifDatum(const Exiv2::ExifData& exif, std::string_view group, std::uint16_t tag) {
    for (const auto& datum : exif) {
        if (datum.tag() == tag && datum.groupName() == group) return &datum;
    }
    return nullptr;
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
