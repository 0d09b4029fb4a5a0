// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/makernotes/exif_bytes.hpp"

#include <exception>

namespace {

// Finds a datum by tag and group with a linear scan, first match winning, and copies its bytes out
// for the callers. A missing datum, an empty one and an exception from Exiv2 or the standard
// library all end as an empty result, which the text reader turns into an empty string.
const Exiv2::Exifdatum* findDatum(const Exiv2::ExifData& exif, std::string_view group,
                                  std::uint16_t tag) {
    for (const auto& datum : exif) {
        if (datum.tag() == tag && datum.groupName() == group) return &datum;
    }
    return nullptr;
}

} // namespace

std::vector<std::uint8_t> findExifBytes(const Exiv2::ExifData& exif, std::string_view group,
                                        std::uint16_t tag, Exiv2::ByteOrder order) {
    try {
        const Exiv2::Exifdatum* datum = findDatum(exif, group, tag);
        if (datum == nullptr || datum->size() <= 0) return {};
        // Sized before the copy, which writes through a bare pointer and cannot grow the vector.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(datum->size()));
        datum->copy(bytes.data(), order);
        return bytes;
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    return {};
}

std::string findExifAscii(const Exiv2::ExifData& exif, std::string_view group, std::uint16_t tag) {
    const std::vector<std::uint8_t> bytes = findExifBytes(exif, group, tag);
    std::string text(bytes.begin(), bytes.end());
    return text.substr(0, text.find('\0'));
}
