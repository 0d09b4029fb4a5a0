// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/iptc_conversion.hpp"

#include "platform/exiv2/exif_elements.hpp"

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text/utf8.hpp"

using namespace std::string_view_literals;

namespace {

struct IptcConversion {
    std::uint16_t dataset; // in the application record
    std::string_view property;
    XmpShape shape;
};

using enum XmpShape;

// In the order the properties are listed, as they have always been.
constexpr IptcConversion kConversions[] = {
    {5, "dc:title"sv, langAlt},                       // ObjectName
    {10, "photoshop:Urgency"sv, text},                // Urgency
    {15, "photoshop:Category"sv, text},               // Category
    {20, "photoshop:SupplementalCategories"sv, bag},  // SuppCategory
    {25, "dc:subject"sv, bag},                        // Keywords
    {92, "Iptc4xmpCore:Location"sv, text},            // SubLocation
    {40, "photoshop:Instructions"sv, text},           // SpecialInstructions
    {80, "dc:creator"sv, seq},                        // Byline
    {85, "photoshop:AuthorsPosition"sv, text},        // BylineTitle
    {90, "photoshop:City"sv, text},                   // City
    {95, "photoshop:State"sv, text},                  // ProvinceState
    {100, "Iptc4xmpCore:CountryCode"sv, text},        // CountryCode
    {101, "photoshop:Country"sv, text},               // CountryName
    {103, "photoshop:TransmissionReference"sv, text}, // TransmissionReference
    {105, "photoshop:Headline"sv, text},              // Headline
    {110, "photoshop:Credit"sv, text},                // Credit
    {115, "photoshop:Source"sv, text},                // Source
    {116, "dc:rights"sv, langAlt},                    // Copyright
    {120, "dc:description"sv, langAlt},               // Caption
    {122, "photoshop:CaptionWriter"sv, text},         // Writer
};

const IptcConversion* findConversion(std::uint16_t dataset) {
    for (const auto& conversion : kConversions) {
        if (conversion.dataset == dataset) return &conversion;
    }
    return nullptr;
}

// Adds one dataset's text to its property, made at its first dataset.
void addDatasetText(std::optional<XmpProperty>& slot, const IptcConversion& conversion,
                    std::string text) {
    const bool first = !slot;
    if (first) slot = XmpProperty{std::string(conversion.property), conversion.shape, {}, {}, {}};
    switch (conversion.shape) {
    case seq:
    case bag:
        if (!text.empty()) slot->items.push_back(std::move(text));
        break;
    case langAlt:
        if (first) slot->text = std::move(text);
        break;
    case XmpShape::text:
    case structure:
        slot->text = std::move(text);
        break;
    }
}

} // namespace

std::vector<XmpProperty> xmpPropertiesFromIptc(const Exiv2::IptcData& iptc) {
    if (iptc.empty()) return {};
    const bool latin1 = iptc.detectCharset() == nullptr;
    std::array<std::optional<XmpProperty>, std::size(kConversions)> slots;
    for (const auto& datum : iptc) {
        if (datum.record() != Exiv2::IptcDataSets::application2) continue;
        const IptcConversion* conversion = findConversion(datum.tag());
        if (conversion == nullptr) continue;
        std::optional<std::string> text = readExiv2Text(datum);
        if (!text) continue;
        if (latin1) text = decodeLatin1(*text);
        addDatasetText(slots[static_cast<std::size_t>(conversion - kConversions)], *conversion,
                       std::move(*text));
    }
    std::vector<XmpProperty> properties;
    for (auto& slot : slots) {
        if (slot) properties.push_back(std::move(*slot));
    }
    return properties;
}
