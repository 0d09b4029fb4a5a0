// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/exif_values.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "formats/byte_cursor.hpp"

namespace {

constexpr Exiv2::TypeId kWrittenTypes[] = {Exiv2::unsignedByte,     Exiv2::unsignedShort, Exiv2::unsignedLong,
                                           Exiv2::signedShort,      Exiv2::signedLong,    Exiv2::unsignedRational,
                                           Exiv2::signedRational};

// The type whose elements a value is written with; nothing for text. Undefined data is
// written byte by byte.
std::optional<Exiv2::TypeId> findElementType(const Exiv2::Exifdatum& datum) {
    const Exiv2::TypeId type = datum.typeId();
    if (type == Exiv2::undefined) return Exiv2::unsignedByte;
    // The types written element by element; the others as Exiv2 writes them.
    for (const Exiv2::TypeId written : kWrittenTypes) {
        if (written == type) return type;
    }
    return std::nullopt;
}

std::optional<std::vector<ExifElement>> readWrittenElements(const Exiv2::Exifdatum& datum, Exiv2::TypeId type) {
    // UNDEFINED bytes are read as the unsigned bytes they are.
    if (datum.typeId() == Exiv2::undefined) {
        const std::vector<std::uint8_t> bytes = copyValueBytes(datum);
        if (!chargeHeldElements(bytes.size())) return std::nullopt;
        std::vector<ExifElement> elements;
        for (const std::uint8_t byte : bytes)
            elements.push_back(ExifElement{byte, 1, false, false, false, 1});
        return elements;
    }
    return readExifElements(datum, type);
}

} // namespace

std::optional<std::vector<ExifElement>> readElements(const Exiv2::Exifdatum& datum) {
    const std::optional<Exiv2::TypeId> type = findElementType(datum);
    if (!type) return std::nullopt;
    auto elements = readWrittenElements(datum, *type);
    if (!elements) return std::nullopt;
    for (const ExifElement& element : *elements) {
        if (!element.hasValue()) return std::nullopt;
    }
    return elements;
}

std::string readAsciiText(const Exiv2::Exifdatum& datum) {
    const std::vector<std::uint8_t> bytes = copyValueBytes(datum);
    const std::string_view text = asChars(bytes);
    return std::string(text.substr(0, text.find('\0')));
}

std::optional<std::string> readValueText(const Exiv2::Exifdatum& datum) {
    if (datum.typeId() == Exiv2::asciiString) return readAsciiText(datum);
    const std::optional<Exiv2::TypeId> type = findElementType(datum);
    if (!type || !readWrittenElements(datum, *type)) return readExiv2Text(datum);
    const auto elements = readElements(datum);
    if (!elements) return std::nullopt;
    std::string text;
    for (const auto& element : *elements) {
        if (!text.empty()) text += ' ';
        text += element.text();
    }
    return text;
}

std::optional<std::vector<std::string>> readValueItems(const Exiv2::Exifdatum& datum) {
    std::vector<std::string> items;
    const std::optional<Exiv2::TypeId> type = findElementType(datum);
    if (datum.typeId() != Exiv2::asciiString && (!type || !readWrittenElements(datum, *type))) {
        if (!chargeHeldElements(static_cast<std::uint64_t>(std::max(datum.count(), 0L)))) return std::nullopt;
        for (long i = 0; i < datum.count(); ++i) {
            std::optional<std::string> item = readExiv2Text(datum, i);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
        return items;
    }
    if (datum.typeId() == Exiv2::asciiString) {
        std::string text = readAsciiText(datum);
        if (!text.empty()) items.push_back(std::move(text));
        return items;
    }
    const auto elements = readElements(datum);
    if (!elements) return std::nullopt;
    for (const auto& element : *elements)
        items.push_back(element.text());
    return items;
}
