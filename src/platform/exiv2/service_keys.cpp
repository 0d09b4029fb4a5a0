// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/exiv2/service_keys.hpp"

using namespace std::string_view_literals;

namespace {

struct DatasetKey {
    std::uint8_t dataset;
    std::string_view key;
};

// {IPTC}: the kCGImagePropertyIPTC… constants, by their dataset of the application record.
constexpr DatasetKey kIptcKeys[] = {
    {3, "ObjectTypeReference"sv},
    {4, "ObjectAttributeReference"sv},
    {5, "ObjectName"sv},
    {7, "EditStatus"sv},
    {8, "EditorialUpdate"sv},
    {10, "Urgency"sv},
    {12, "SubjectReference"sv},
    {15, "Category"sv},
    {20, "SupplementalCategory"sv},
    {22, "FixtureIdentifier"sv},
    {25, "Keywords"sv},
    {26, "ContentLocationCode"sv},
    {27, "ContentLocationName"sv},
    {30, "ReleaseDate"sv},
    {35, "ReleaseTime"sv},
    {37, "ExpirationDate"sv},
    {38, "ExpirationTime"sv},
    {40, "SpecialInstructions"sv},
    {42, "ActionAdvised"sv},
    {45, "ReferenceService"sv},
    {47, "ReferenceDate"sv},
    {50, "ReferenceNumber"sv},
    {55, "DateCreated"sv},
    {60, "TimeCreated"sv},
    {62, "DigitalCreationDate"sv},
    {63, "DigitalCreationTime"sv},
    {65, "OriginatingProgram"sv},
    {70, "ProgramVersion"sv},
    {75, "ObjectCycle"sv},
    {80, "Byline"sv},
    {85, "BylineTitle"sv},
    {90, "City"sv},
    {92, "SubLocation"sv},
    {95, "Province/State"sv},
    {100, "Country/PrimaryLocationCode"sv},
    {101, "Country/PrimaryLocationName"sv},
    {103, "OriginalTransmissionReference"sv},
    {105, "Headline"sv},
    {110, "Credit"sv},
    {115, "Source"sv},
    {116, "CopyrightNotice"sv},
    {118, "Contact"sv},
    {120, "Caption/Abstract"sv},
    {122, "Writer/Editor"sv},
    {130, "ImageType"sv},
    {131, "ImageOrientation"sv},
    {135, "LanguageIdentifier"sv},
};

} // namespace

std::optional<std::string_view> findIptcServiceKey(std::uint8_t dataset) {
    for (const auto& entry : kIptcKeys) {
        if (entry.dataset == dataset) return entry.key;
    }
    return std::nullopt;
}
