// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/exiv2/exif_elements.hpp"

#include <algorithm>
#include <bit>
#include <exception>

#include "formats/byte_cursor.hpp"
#include "record/report_budget.hpp"
#include "text/text_decoding.hpp"

namespace {

struct ElementType {
    Exiv2::TypeId type;
    unsigned size; // of the element, or of each half of a rational
    bool isSigned;
    bool isRational;
    bool isReal;
};

constexpr ElementType kElementTypes[] = {
    {Exiv2::unsignedByte, 1, false, false, false},      {Exiv2::signedByte, 1, true, false, false},
    {Exiv2::unsignedShort, 2, false, false, false},     {Exiv2::signedShort, 2, true, false, false},
    {Exiv2::unsignedLong, 4, false, false, false},      {Exiv2::tiffIfd, 4, false, false, false},
    {Exiv2::signedLong, 4, true, false, false},         {Exiv2::unsignedLongLong, 8, false, false, false},
    {Exiv2::tiffIfd8, 8, false, false, false},          {Exiv2::signedLongLong, 8, true, false, false},
    {Exiv2::unsignedRational, 4, false, true, false},   {Exiv2::signedRational, 4, true, true, false},
    {Exiv2::tiffFloat, 4, false, false, true},          {Exiv2::tiffDouble, 8, false, false, true},
};

const ElementType* findElementType(Exiv2::TypeId type) {
    for (const auto& entry : kElementTypes) {
        if (entry.type == type) return &entry;
    }
    return nullptr;
}

std::optional<std::uint64_t> takeWidth(ByteCursor& cursor, unsigned size) {
    const std::optional<ByteSpan> bytes = takeSpan(cursor, size);
    if (!bytes) return std::nullopt;
    return loadUnsigned(bytes->data(), size, cursor.order);
}

} // namespace

std::int64_t ExifElement::integer() const {
    if (isReal) return static_cast<std::int64_t>(real());
    if (isRational) return denominator == 0 ? 0 : static_cast<std::int64_t>(real());
    return isSigned ? signExtend(raw, size) : static_cast<std::int64_t>(raw);
}

double ExifElement::real() const {
    if (isReal) {
        if (size == 4) return double(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
        return std::bit_cast<double>(raw);
    }
    if (!isRational) return double(integer());
    const auto numerator = static_cast<std::uint32_t>(raw);
    if (!isSigned) return double(numerator) / double(denominator);
    return double(static_cast<std::int32_t>(numerator)) / double(static_cast<std::int32_t>(denominator));
}

double ExifElement::singlePrecision() const {
    if (!isRational) return double(float(real()));
    const auto numerator = static_cast<std::uint32_t>(raw);
    if (!isSigned) return double(float(numerator) / float(denominator));
    return double(float(static_cast<std::int32_t>(numerator)) / float(static_cast<std::int32_t>(denominator)));
}

std::string ExifElement::text() const {
    if (isReal) {
        char buffer[64];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, real()).ptr);
    }
    if (!isRational) return isSigned ? decimalText(integer()) : decimalText(raw);
    const auto numerator = static_cast<std::uint32_t>(raw);
    if (!isSigned) return decimalText(numerator) + '/' + decimalText(denominator);
    return decimalText(static_cast<std::int32_t>(numerator)) + '/' +
           decimalText(static_cast<std::int32_t>(denominator));
}

std::vector<std::uint8_t> copyValueBytes(const Exiv2::Metadatum& datum) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(datum.size(), 0L)));
    if (!bytes.empty()) datum.copy(bytes.data(), Exiv2::littleEndian);
    return bytes;
}

// About what an element takes held as a value of the report (MetadataValue) and as an XMP
// item with its path.
constexpr std::uint64_t kHeldBytesPerElement = 64;

bool chargeHeldElements(std::uint64_t count) {
    return count <= UINT64_MAX / kHeldBytesPerElement && chargeReport(count * kHeldBytesPerElement);
}

std::optional<std::vector<ExifElement>> readExifElements(const Exiv2::Metadatum& datum, Exiv2::TypeId readAs) {
    const ElementType* stored = findElementType(datum.typeId());
    const ElementType* type = findElementType(readAs);
    if (stored == nullptr || type == nullptr || stored->size != type->size || stored->isRational != type->isRational)
        return std::nullopt;
    const std::vector<std::uint8_t> bytes = copyValueBytes(datum);
    ByteCursor cursor{bytes, 0, ByteOrder::littleEndian};
    const unsigned elementSize = type->isRational ? 2 * type->size : type->size;
    // Each element becomes a number of the report's, and its items in XMP, at many times its
    // stored size: a long array of small numbers is charged for what it becomes.
    if (!chargeHeldElements(bytes.size() / elementSize)) return std::nullopt;
    std::vector<ExifElement> elements;
    elements.reserve(bytes.size() / elementSize);
    while (remaining(cursor) >= elementSize) {
        ExifElement element{0, 1, type->isSigned, type->isRational, type->isReal, type->size};
        element.raw = *takeWidth(cursor, type->size);
        if (type->isRational) element.denominator = static_cast<std::uint32_t>(*takeWidth(cursor, 4));
        elements.push_back(element);
    }
    return elements;
}

std::optional<std::string> readExiv2Text(const Exiv2::Metadatum& datum) {
    try {
        return datum.toString();
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<std::string> readExiv2Text(const Exiv2::Metadatum& datum, long index) {
    try {
        return datum.toString(index);
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

CodedText readCharacterCodeText(const Exiv2::Exifdatum& datum) {
    // Exiv2 keeps the value of a tag it reads as a comment with its code and its byte order.
    std::string stored;
    bool littleEndian = true;
    if (const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&datum.value())) {
        stored = comment->value_;
        littleEndian = comment->byteOrder_ == Exiv2::littleEndian;
    } else {
        const std::vector<std::uint8_t> bytes = copyValueBytes(datum);
        stored.assign(bytes.begin(), bytes.end());
    }
    const std::string_view bytes = stored;
    constexpr std::size_t kCodeSize = 8;
    // The code alone decodes, to empty text, exactly when the decoder knows it.
    const bool knownCode =
        bytes.size() >= kCodeSize && decodeCharacterCodeText(bytes.substr(0, kCodeSize), littleEndian).has_value();
    if (!knownCode) return {};
    return {true, decodeCharacterCodeText(bytes, littleEndian)};
}
