// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/exiv2/exif_values.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/byte_cursor.hpp"
#include "platform/exiv2/exif_elements.hpp"
#include "text/text_decoding.hpp"
#include "text/utf8.hpp"

using namespace std::string_view_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Unsigned types and the signed type of the same size. Cameras store signed values (Canon's
// camera settings, for one) under the unsigned type; Exiv2's tables declare them signed.
struct SignedType {
    Exiv2::TypeId stored;
    Exiv2::TypeId declared;
};

constexpr SignedType kSignedTypes[] = {
    {Exiv2::unsignedByte, Exiv2::signedByte},
    {Exiv2::unsignedShort, Exiv2::signedShort},
    {Exiv2::unsignedLong, Exiv2::signedLong},
    {Exiv2::unsignedRational, Exiv2::signedRational},
};

// What Exiv2's tag tables say of a tag.
struct TagDeclaration {
    Exiv2::TypeId type; // invalidTypeId for a tag Exiv2 does not know
    bool multiple;      // the tag's definition allows more than one value
};

const Exiv2::TagInfo* findTagInfo(const Exiv2::TagInfo* list, std::uint16_t tag) {
    if (list == nullptr) return nullptr;
    // Exiv2 ends each table with the tag 0xffff.
    for (; list->tag_ != 0xffff; ++list) {
        if (list->tag_ == tag) return list;
    }
    return nullptr;
}

// Exiv2's tag table of IFD0, which every directory laid out as IFD0 shares (IFD1, the
// SubIFDs of raw files, a maker note's preview IFD).
const Exiv2::TagInfo* imageTagList() {
    static const Exiv2::TagInfo* const kList = Exiv2::ExifTags::tagList(findDirectoryGroup(ExifDirectory::tiff));
    return kList;
}

// Exiv2's tag tables of the directories of IFD0's tree.
bool isDirectoryTagList(const Exiv2::TagInfo* list) {
    static const std::vector<const Exiv2::TagInfo*> kLists = [] {
        std::vector<const Exiv2::TagInfo*> lists;
        for (const auto& entry : listDirectoryGroups()) lists.push_back(Exiv2::ExifTags::tagList(entry.exiv2Group));
        return lists;
    }();
    return list != nullptr && std::find(kLists.begin(), kLists.end(), list) != kLists.end();
}

// Exiv2's tag table of the datum's group, found once per group.
const Exiv2::TagInfo* findGroupTagList(const Exiv2::Exifdatum& datum) {
    static std::unordered_map<int, const Exiv2::TagInfo*> lists;
    auto [known, added] = lists.try_emplace(datum.ifdId());
    if (added) known->second = Exiv2::ExifTags::tagList(datum.groupName());
    return known->second;
}

constexpr std::size_t kMostKnownTags = 1 << 16;

// What Exiv2's table declares of one tag of one group, and whether it is one of its DNG tags;
// found once per group and tag, since the tables are searched one row after another.
struct TagFacts {
    TagDeclaration declaration;
    std::optional<bool> dng; // asked only of the tags of directories laid out as IFD0
};

TagFacts& findTagFacts(const Exiv2::Exifdatum& datum) {
    static std::unordered_map<std::uint64_t, TagFacts> known;
    // Files that name many tags no table knows would grow it without end over a batch.
    if (known.size() >= kMostKnownTags) known.clear();
    const std::uint64_t key = std::uint64_t{static_cast<std::uint32_t>(datum.ifdId())} << 16 | datum.tag();
    auto [found, added] = known.try_emplace(key);
    if (!added) return found->second;
    const Exiv2::TagInfo* list = findGroupTagList(datum);
    const Exiv2::TagInfo* info = findTagInfo(list, datum.tag());
    TagFacts& facts = found->second;
    facts.declaration = {info != nullptr ? info->typeId_ : Exiv2::invalidTypeId, false};
    // Exiv2 counts 0 for "any number" and -1 for "not known"; the tags of the standard IFDs
    // it leaves unknown are arrays by their definitions, but for those whose row says single.
    if (info != nullptr && isDirectoryTagList(list))
        facts.declaration.multiple = info->count_ == 0 || info->count_ == -1 || info->count_ > 1;
    return facts;
}

TagDeclaration findTagDeclaration(const Exiv2::Exifdatum& datum) { return findTagFacts(datum).declaration; }

bool isDngTag(const Exiv2::Exifdatum& datum) {
    TagFacts& facts = findTagFacts(datum);
    if (!facts.dng)
        facts.dng = Exiv2::ExifTags::sectionName(Exiv2::ExifKey(datum.tag(), datum.groupName())) == "DngTags"sv;
    return *facts.dng;
}

// The type to read the stored elements as: the declared signed type where the file stores
// the unsigned type of the same size, else the stored type.
Exiv2::TypeId findReadingType(Exiv2::TypeId stored, Exiv2::TypeId declared) {
    for (const auto& pair : kSignedTypes) {
        if (pair.stored == stored && pair.declared == declared) return declared;
    }
    return stored;
}

// Each element as a number; a rational with a zero denominator as absent.
std::vector<MetadataValue> toNumbers(const std::vector<ExifElement>& elements) {
    std::vector<MetadataValue> numbers;
    numbers.reserve(elements.size());
    for (const ExifElement& element : elements) {
        if (!element.hasValue()) {
            numbers.emplace_back();
        } else if (element.isRational || element.isReal) {
            numbers.emplace_back(element.real());
        } else {
            numbers.emplace_back(element.integer());
        }
    }
    return numbers;
}

// Numbers as one value or an array. One element without a value leaves the whole tag
// without one, so that the positions of the others never shift or gap.
MetadataValue shapeNumbers(std::vector<MetadataValue> elements, bool multiple) {
    if (elements.empty() || std::any_of(elements.begin(), elements.end(), isAbsent)) return {};
    if (elements.size() == 1 && !multiple) return std::move(elements.front());
    return MetadataValue::Array(std::move(elements));
}

// Undefined or byte data that holds text: printable characters, then nothing but NULs.
std::optional<std::string> readPaddedText(const Bytes& bytes) {
    const std::string_view stored = asChars(bytes);
    const std::string_view text = stored.substr(0, stored.find('\0'));
    if (stored.find_first_not_of('\0', text.size()) != std::string_view::npos) return std::nullopt;
    const bool printable = std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    if (!printable) return std::nullopt;
    return utf8OrLatin1(text);
}

bool isTextType(Exiv2::TypeId type) { return type == Exiv2::asciiString || type == Exiv2::string; }

// The value by its stored type and the tag's declaration.
MetadataValue readByType(const Exiv2::Exifdatum& datum, const TagDeclaration& declaration) {
    const Exiv2::TypeId stored = datum.typeId();
    if (isTextType(stored)) {
        // The text ends at its first NUL: cameras fill fixed-size fields with whatever
        // follows it (Canon's OwnerName, for one).
        const Bytes bytes = copyValueBytes(datum);
        const std::string_view text = asChars(bytes);
        return utf8OrLatin1(text.substr(0, text.find('\0')));
    }
    const bool bytesOfText = stored == Exiv2::undefined || stored == Exiv2::unsignedByte;
    if (bytesOfText && isTextType(declaration.type)) {
        if (std::optional<std::string> text = readPaddedText(copyValueBytes(datum)))
            return std::move(*text);
    }
    const auto elements = readExifElements(datum, findReadingType(stored, declaration.type));
    if (!elements) return MetadataValue::Bytes(copyValueBytes(datum));
    return shapeNumbers(toNumbers(*elements), declaration.multiple);
}

// Four ASCII digits "ABCD": [AB, C], then D where it is not 0 ("0232" → [2, 3, 2], "0220" →
// [2, 2], "0100" → [1, 0]).
MetadataValue readVersion(const Exiv2::Exifdatum& datum, const TagDeclaration& declaration) {
    const Bytes bytes = copyValueBytes(datum);
    const auto isDigit = [](std::uint8_t byte) { return byte >= '0' && byte <= '9'; };
    if (bytes.size() != 4 || !std::all_of(bytes.begin(), bytes.end(), isDigit))
        return readByType(datum, declaration);
    const auto digit = [&](std::size_t i) { return static_cast<std::int64_t>(bytes[i] - '0'); };
    MetadataValue::Array version{digit(0) * 10 + digit(1), digit(2)};
    if (bytes[3] != '0') version.emplace_back(digit(3));
    return version;
}

// Undefined bytes that are small numeric codes: each byte a number.
MetadataValue readByteCodes(const Exiv2::Exifdatum& datum, const TagDeclaration& declaration) {
    std::vector<MetadataValue> codes;
    for (std::uint8_t byte : copyValueBytes(datum))
        codes.emplace_back(static_cast<std::int64_t>(byte));
    return shapeNumbers(std::move(codes), declaration.multiple);
}

// A known text field stored as undefined or byte data: its text, where the bytes are text.
MetadataValue readStoredText(const Exiv2::Exifdatum& datum, const TagDeclaration& declaration) {
    if (std::optional<std::string> text = readPaddedText(copyValueBytes(datum)))
        return std::move(*text);
    return readByType(datum, declaration);
}

// UserComment and its kind: the text after the character code; byte data when the code is
// unknown, nothing when the text cannot be decoded.
MetadataValue readCodedText(const Exiv2::Exifdatum& datum, const TagDeclaration& declaration) {
    CodedText coded = readCharacterCodeText(datum);
    if (!coded.knownCode) return readByType(datum, declaration);
    if (!coded.text) return {};
    return std::move(*coded.text);
}

// The numbers of a rational tag, if every one has a value.
std::optional<std::vector<double>> readRationals(const Exiv2::Exifdatum& datum) {
    std::vector<double> numbers;
    for (const auto& element : readExifNumbers(datum)) {
        if (!isNumber(element)) return std::nullopt;
        numbers.push_back(numberValue(element));
    }
    return numbers;
}

// A GPS coordinate as degrees, minutes and seconds: decimal degrees.
MetadataValue readDegrees(const Exiv2::Exifdatum& datum, const TagDeclaration&) {
    const std::optional<std::vector<double>> parts = readRationals(datum);
    if (!parts || parts->empty() || parts->size() > 3) return {};
    double degrees = 0.0;
    double scale = 1.0;
    for (double part : *parts) {
        degrees += part / scale;
        scale *= 60.0;
    }
    return degrees;
}

// GPSTimeStamp: hours, minutes and seconds as the text "HH:MM:SS.ss".
MetadataValue readTimeOfDay(const Exiv2::Exifdatum& datum, const TagDeclaration&) {
    const std::optional<std::vector<double>> parts = readRationals(datum);
    if (!parts || parts->size() != 3) return {};
    const double seconds = (*parts)[0] * 3600.0 + (*parts)[1] * 60.0 + (*parts)[2];
    if (!std::isfinite(seconds) || seconds < 0.0 || seconds >= 1e9) return {};
    // Rounded to hundredths first, so that 59.999 seconds carry into the next minute.
    const long long hundredths = std::llround(seconds * 100.0);
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", hundredths / 360000,
                  hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
    return text;
}

// The Windows XP tags: UCS-2 text, little-endian, stored as BYTE values.
MetadataValue readWindowsText(const Exiv2::Exifdatum& datum, const TagDeclaration&) {
    return textOrAbsent(decodeUTF16(asChars(copyValueBytes(datum)), true));
}

// Coefficients that cameras store as SHORT though they are signed, where Exiv2's tables
// declare them unsigned: Olympus's colour matrices hold negative values.
MetadataValue readSignedShorts(const Exiv2::Exifdatum& datum, const TagDeclaration& declaration) {
    if (datum.typeId() != Exiv2::unsignedShort) return readByType(datum, declaration);
    const auto elements = readExifElements(datum, Exiv2::signedShort);
    if (!elements) return readByType(datum, declaration);
    return shapeNumbers(toNumbers(*elements), declaration.multiple);
}

MetadataValue readBytes(const Exiv2::Exifdatum& datum, const TagDeclaration&) {
    return MetadataValue::Bytes(copyValueBytes(datum));
}

MetadataValue readShaped(const Exiv2::Exifdatum& datum, ValueShape shape, TagDeclaration declaration) {
    switch (shape) {
    case ValueShape::byType: break;
    case ValueShape::single: declaration.multiple = false; break;
    case ValueShape::version: return readVersion(datum, declaration);
    case ValueShape::byteCodes: return readByteCodes(datum, declaration);
    case ValueShape::characterCodeText: return readCodedText(datum, declaration);
    case ValueShape::degrees: return readDegrees(datum, declaration);
    case ValueShape::timeOfDay: return readTimeOfDay(datum, declaration);
    case ValueShape::windowsText: return readWindowsText(datum, declaration);
    case ValueShape::storedText: return readStoredText(datum, declaration);
    case ValueShape::signedShorts: return readSignedShorts(datum, declaration);
    case ValueShape::bytes: return readBytes(datum, declaration);
    }
    return readByType(datum, declaration);
}

} // namespace

std::optional<ExifDirectory> findTagDirectory(const Exiv2::Exifdatum& datum) {
    // Found once per Exiv2 group, which Exiv2 numbers: its name and tag list cost far more
    // to ask for than the number does.
    static std::unordered_map<int, std::optional<ExifDirectory>> groupDirectories;
    auto [known, added] = groupDirectories.try_emplace(datum.ifdId());
    if (added) {
        const std::string group = datum.groupName();
        known->second = findGroupDirectory(group);
        if (!known->second && findGroupTagList(datum) == imageTagList()) known->second = ExifDirectory::tiff;
    }
    std::optional<ExifDirectory> directory = known->second;
    if (directory == ExifDirectory::tiff && isDngTag(datum)) directory = ExifDirectory::dng;
    return directory;
}

const ExifTagRow* findExifTagRow(const Exiv2::Exifdatum& datum, std::optional<ExifDirectory> directory) {
    if (directory) return findDirectoryRow(*directory, datum.tag());
    return findGroupRow(datum.groupName(), datum.tag());
}

MetadataValue readExifValue(const Exiv2::Exifdatum& datum, const ExifTagRow* row) {
    return readShaped(datum, row != nullptr ? row->shape : ValueShape::byType, findTagDeclaration(datum));
}

MetadataValue readExifValue(const Exiv2::Exifdatum& datum) {
    return readExifValue(datum, findExifTagRow(datum, findTagDirectory(datum)));
}

std::vector<MetadataValue> readExifNumbers(const Exiv2::Exifdatum& datum) {
    const auto elements = readExifElements(datum, datum.typeId());
    if (!elements) return {};
    return toNumbers(*elements);
}
