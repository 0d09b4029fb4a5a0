// SPDX-License-Identifier: GPL-2.0-or-later
#include "makernote/sony_shutter_count.hpp"

#include <array>
#include <string_view>

#include "formats/tiff_tags.hpp"
#include "io/mapped_file.hpp"
#include "makernote/tiff_view.hpp"

namespace {

// The Sony maker-note entry that holds the enciphered count.
constexpr std::uint16_t kShutterCountEntryTag = 0x9050;
// The count's three enciphered bytes sit at 58, 59 and 60 of the 0x9050 data. The data must
// hold at least 62 bytes: one more than the last byte read needs, on purpose.
constexpr std::uint64_t kCountBytesStart = 58;
constexpr std::uint64_t kMinimumDataCount = 62;

// Cubing modulo 249 is one-to-one on 0..248 (249 = 3 * 83, and 3 is prime to both 2 and 82),
// so inverting it fills every slot below 249; 249..255 stand for themselves.
constexpr std::array<std::uint8_t, 256> makeDecipherTable() {
    std::array<std::uint8_t, 256> table{};
    for (std::uint32_t x = 0; x < 249; ++x) table[(x * x * x) % 249] = static_cast<std::uint8_t>(x);
    for (std::uint32_t b = 249; b < 256; ++b) table[b] = static_cast<std::uint8_t>(b);
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecipherTable = makeDecipherTable();

// Every slot below 249 holds a cube root, so no slot was left unfilled or filled twice.
constexpr bool invertsCubing(const std::array<std::uint8_t, 256>& table) {
    for (std::uint32_t b = 0; b < 249; ++b) {
        const std::uint32_t x = table[b];
        if ((x * x * x) % 249 != b) return false;
    }
    return true;
}
static_assert(invertsCubing(kDecipherTable));

bool hasArwExtension(const std::string& fileLocation) {
    const std::size_t slash = fileLocation.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = fileLocation.rfind('.');
    // A period that opens the name marks a hidden file, not an extension.
    if (dot == std::string::npos || dot <= nameStart) return false;
    const std::string_view extension = std::string_view(fileLocation).substr(dot + 1);
    if (extension.size() != 3) return false;
    constexpr std::string_view wanted = "arw";
    for (std::size_t k = 0; k < 3; ++k) {
        char c = extension[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != wanted[k]) return false;
    }
    return true;
}

}  // namespace

std::uint8_t decipherSonyByte(std::uint8_t stored) { return kDecipherTable[stored]; }

std::optional<std::uint32_t> readSonyARWShutterCountFromBytes(std::span<const std::uint8_t> file) {
    if (file.size() < 8) return {};
    bool littleEndian = false;
    if (file[0] == 'I' && file[1] == 'I') {
        littleEndian = true;
    } else if (!(file[0] == 'M' && file[1] == 'M')) {
        return {};
    }
    const TiffView whole{file.data(), file.size(), littleEndian};
    if (readUInt16(whole, 2) != kTiffMagicClassic) return {};
    const std::uint64_t ifd0Offset = readUInt32(whole, 4);

    // Only the first Exif pointer counts; a malformed one is not passed over for a later one.
    const std::uint64_t pointer = findEntry(ifd0Offset, kTiffTagExifIfd, whole);
    if (pointer == kEntryNotFound) return {};
    if (readUInt16(whole, pointer + 2) != kTiffTypeLong || readUInt32(whole, pointer + 4) != 1) return {};
    const std::uint64_t exifOffset = readUInt32(whole, pointer + 8);

    std::uint64_t makerNoteOffset = 0;
    std::uint64_t makerNoteCount = 0;
    if (!readUndefinedRange(findEntry(exifOffset, kTiffTagMakerNote, whole), makerNoteOffset, makerNoteCount, whole))
        return {};

    // The maker note's entries hold absolute offsets; only the bound narrows to its end.
    const TiffView makerNote{file.data(), makerNoteOffset + makerNoteCount, littleEndian};
    std::uint64_t dataOffset = 0;
    std::uint64_t dataCount = 0;
    if (!readUndefinedRange(findEntry(makerNoteOffset, kShutterCountEntryTag, makerNote), dataOffset, dataCount,
                            makerNote))
        return {};
    if (dataOffset < makerNoteOffset || dataCount < kMinimumDataCount) return {};

    // Least significant byte first in either byte order.
    const std::uint8_t* count = file.data() + dataOffset + kCountBytesStart;
    return static_cast<std::uint32_t>(decipherSonyByte(count[0])) +
           (static_cast<std::uint32_t>(decipherSonyByte(count[1])) << 8) +
           (static_cast<std::uint32_t>(decipherSonyByte(count[2])) << 16);
}

std::optional<std::uint32_t> readSonyARWShutterCount(const std::string& fileLocation,
                                                     const std::optional<std::string>& model) {
    // Both gates come before any file access.
    if (!model || *model != "ILCE-7RM5") return {};
    if (!hasArwExtension(fileLocation)) return {};
    // An unreadable file counts as empty; the mapping is released when this call returns.
    const std::optional<MappedFile> file = mapWholeFile(fileLocation);
    return readSonyARWShutterCountFromBytes(file ? file->bytes() : std::span<const std::uint8_t>{});
}
