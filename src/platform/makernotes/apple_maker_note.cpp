// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/makernotes/apple_maker_note.hpp"

#include <bit>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "formats/binary_plist.hpp"
#include "formats/byte_cursor.hpp"
#include "formats/tiff_tags.hpp"
#include "formats/tiff_walker.hpp"
#include "platform/makernotes/exif_bytes.hpp"
#include "platform/makernotes/plist_value.hpp"
#include "platform/property_keys.hpp"
#include "text/utf8.hpp"

namespace {

// Turns a maker note's bytes into a dictionary keyed by tag number. The signature and byte-order
// mark are checked first, then the shared TIFF walker reads the directory at offset 14 and hands
// its entries to AppleEntries, which converts them and drops those that yield no value. The
// handler keeps the byte order, the growing dictionary and the remaining number allowance across
// those callbacks, so a handler serves one note.
constexpr std::string_view kAppleSignature{"Apple iOS\0", 10};
constexpr std::uint64_t kByteOrderAt = 12; // after the signature and the 2-byte version
// 10 signature bytes, 2 of version and 2 of byte-order mark put the directory at 14.
constexpr std::uint64_t kDirectoryAt = 14;

// The numbers of all the note's entries together: a note cannot make the dictionary hold
// more than this many (real notes hold a few dozen).
constexpr std::uint64_t kMaxNumbers = 1 << 16;

enum class NumberKind : std::uint8_t {
    unsignedInteger,
    signedInteger,
    unsignedRational,
    signedRational,
    real
};

struct NumberType {
    std::uint16_t type;
    NumberKind kind;
};

// ASCII and undefined data are missing here because readEntry handles them before the lookup;
// another type without a row makes its entry absent.
constexpr NumberType kNumberTypes[] = {
    {kTiffTypeByte, NumberKind::unsignedInteger},
    {kTiffTypeShort, NumberKind::unsignedInteger},
    {kTiffTypeLong, NumberKind::unsignedInteger},
    {kTiffTypeSignedByte, NumberKind::signedInteger},
    {kTiffTypeSignedShort, NumberKind::signedInteger},
    {kTiffTypeSignedLong, NumberKind::signedInteger},
    {kTiffTypeRational, NumberKind::unsignedRational},
    {kTiffTypeSignedRational, NumberKind::signedRational},
    {kTiffTypeFloat, NumberKind::real},
    {kTiffTypeDouble, NumberKind::real},
};

const NumberType* findNumberType(std::uint16_t type) {
    for (const auto& entry : kNumberTypes) {
        if (entry.type == type) return &entry;
    }
    return nullptr;
}

std::optional<double> readRatio(double numerator, double denominator) {
    if (denominator == 0) return std::nullopt;
    return numerator / denominator;
}

// Appends the element at the index, which the caller has found within the value; false,
// with nothing appended, for a rational with a zero denominator or a real that is not
// finite. Elements go straight into the array, with no optional value in between.
bool appendNumber(MetadataValue::Array& numbers, ByteSpan value, std::uint64_t index,
                  std::uint16_t type, NumberKind kind, ByteOrder order) {
    const auto width = static_cast<unsigned>(tiffTypeSize(type));
    const std::uint8_t* at = value.data() + index * width;
    std::optional<double> real;
    switch (kind) {
    case NumberKind::unsignedInteger:
        // The unsigned types in the table are at most 4 bytes wide, so the cast to a signed 64-bit
        // integer loses nothing.
        numbers.emplace_back(static_cast<std::int64_t>(loadUnsigned(at, width, order)));
        return true;
    case NumberKind::signedInteger:
        // The sign bit sits at the stored width: a signed byte 0xFF has to become -1, not 255.
        numbers.emplace_back(signExtend(loadUnsigned(at, width, order), width));
        return true;
    case NumberKind::unsignedRational:
        real = readRatio(loadU32(at, order), loadU32(at + 4, order));
        break;
    case NumberKind::signedRational:
        real = readRatio(signExtend(loadU32(at, order), 4), signExtend(loadU32(at + 4, order), 4));
        break;
    case NumberKind::real:
        real = width == 4 ? std::bit_cast<float>(loadU32(at, order))
                          : std::bit_cast<double>(loadUnsigned(at, 8, order));
        break;
    }
    if (!real || !std::isfinite(*real)) return false;
    numbers.emplace_back(*real);
    return true;
}

// The entry must have a value and a nonzero count, which visitEntry checks. One unusable element
// makes the whole entry absent, so positions in an array never shift: of three rationals with a
// zero denominator in the second, none is kept.
MetadataValue readNumbers(const TiffEntry& entry, ByteOrder order, const NumberType& type) {
    const ByteSpan value = *entry.value;
    MetadataValue::Array numbers;
    for (std::uint64_t index = 0; index < entry.count; ++index) {
        if (!appendNumber(numbers, value, index, entry.type, type.kind, order)) return {};
    }
    if (numbers.size() == 1) return std::move(numbers.front());
    return numbers;
}

struct AppleEntries : TiffHandler {
    ByteOrder order;
    MetadataValue::Dictionary entries;
    // Shared by the numeric entries of one note; text and undefined data do not draw on it.
    std::uint64_t numbersLeft = kMaxNumbers;

    explicit AppleEntries(ByteOrder order) : order(order) {}

    // Proceeds whatever the entry holds, so an unusable one costs only itself. When a tag occurs
    // twice with usable values, emplace keeps the first.
    WalkStep visitEntry(const TiffDirectory&, const TiffEntry& entry) override {
        if (!entry.value || entry.count == 0) return WalkStep::proceed;
        MetadataValue value = readEntry(entry);
        if (!isAbsent(value)) entries.emplace(std::to_string(entry.tag), std::move(value));
        return WalkStep::proceed;
    }

    MetadataValue readEntry(const TiffEntry& entry) {
        const ByteSpan bytes = *entry.value;
        if (entry.type == kTiffTypeAscii) {
            const std::string_view text = asChars(bytes);
            return utf8OrLatin1(text.substr(0, text.find('\0')));
        }
        if (entry.type == kTiffTypeUndefined) {
            if (isBinaryPlist(bytes)) {
                // Data that looks like a property list but yields no value falls through and is
                // kept as raw bytes.
                MetadataValue decoded = readPlistValue(bytes);
                if (!isAbsent(decoded)) return decoded;
            }
            return MetadataValue::Bytes(bytes.begin(), bytes.end());
        }
        const NumberType* type = findNumberType(entry.type);
        // Comparing before subtracting keeps the unsigned allowance from wrapping. An entry that
        // does not fit spends nothing, so a smaller one after it can still be read: after 60000
        // numbers 5536 are left, 10000 are refused and 5000 still pass.
        if (type == nullptr || entry.count > numbersLeft) return {};
        numbersLeft -= entry.count;
        return readNumbers(entry, order, *type);
    }
};

} // namespace

MetadataValue::Dictionary readAppleMakerNote(ByteSpan note) {
    if (!matchesAt(note, 0, kAppleSignature)) return {};
    // Big-endian stands unless the mark is "II"; a mark that is neither "II" nor "MM" ends the
    // reading with an empty dictionary.
    TiffHeader layout{ByteOrder::bigEndian, false, kTiffMagicClassic, kDirectoryAt};
    if (matchesAt(note, kByteOrderAt, "II")) {
        layout.order = ByteOrder::littleEndian;
    } else if (!matchesAt(note, kByteOrderAt, "MM")) {
        return {};
    }
    AppleEntries entries(layout.order);
    TiffWalkOptions options;
    options.followChain = false;
    options.followSubDirectories = false;
    walkTiffFrom(note, kDirectoryAt, layout, entries, options);
    // A member of a local is not moved implicitly on return; without std::move the whole
    // dictionary would be copied.
    return std::move(entries.entries);
}

void addAppleMakerNote(const Exiv2::ExifData& exif, MetadataValue::Dictionary& properties) {
    const std::vector<std::uint8_t> note = findExifBytes(exif, "Photo", kTiffTagMakerNote);
    if (!matchesAt(note, 0, kAppleSignature)) return;
    MetadataValue::Dictionary entries = readAppleMakerNote(note);
    // A note that yields nothing adds no key, and a dictionary already under the key stays, since
    // emplace does not overwrite.
    if (!entries.empty())
        properties.emplace(kCGImagePropertyMakerAppleDictionary, std::move(entries));
}
