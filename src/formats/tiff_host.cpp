// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/tiff_host.hpp"

#include <initializer_list>

#include "formats/tiff_tags.hpp"
#include "formats/tiff_walker.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kTiffHeaderSize = 8;
constexpr std::uint64_t kFirstDirectoryAt = 4; // in the header

struct HostEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t field; // the value when it fits, else its offset
};

void appendUnsigned(Bytes& bytes, std::uint64_t value, unsigned width, ByteOrder order) {
    for (unsigned k = 0; k < width; ++k) {
        const unsigned shift = 8 * (order == ByteOrder::littleEndian ? k : width - 1 - k);
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void patchUnsigned(Bytes& bytes, std::uint64_t at, std::uint64_t value, unsigned width,
                   ByteOrder order) {
    for (unsigned k = 0; k < width; ++k) {
        const unsigned shift = 8 * (order == ByteOrder::littleEndian ? k : width - 1 - k);
        bytes[static_cast<std::size_t>(at + k)] = static_cast<std::uint8_t>(value >> shift);
    }
}

void appendHeader(Bytes& bytes, ByteOrder order) {
    const std::uint8_t mark = order == ByteOrder::littleEndian ? 'I' : 'M';
    bytes.push_back(mark);
    bytes.push_back(mark);
    appendUnsigned(bytes, kTiffMagicClassic, 2, order);
    appendUnsigned(bytes, 0, 4, order); // the first directory, patched once it is placed
}

// A directory of the entries, in tag order, with no next directory.
void appendDirectory(Bytes& bytes, std::initializer_list<HostEntry> entries, ByteOrder order) {
    appendUnsigned(bytes, entries.size(), 2, order);
    for (const HostEntry& entry : entries) {
        appendUnsigned(bytes, entry.tag, 2, order);
        appendUnsigned(bytes, entry.type, 2, order);
        appendUnsigned(bytes, entry.count, 4, order);
        appendUnsigned(bytes, entry.field, 4, order);
    }
    appendUnsigned(bytes, 0, 4, order);
}

constexpr std::uint64_t directorySize(std::uint64_t entries) {
    return 2 + entries * kTiffEntrySize + 4;
}

// TIFF directories begin on a word boundary.
void alignToWord(Bytes& bytes) {
    if (bytes.size() % 2 != 0) bytes.push_back(0);
}

// The field of an entry whose value is inline: the bytes left-aligned in the file's order.
std::uint32_t inlineField(std::string_view text, ByteOrder order) {
    std::uint32_t field = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint8_t byte = k < text.size() ? static_cast<std::uint8_t>(text[k]) : 0;
        const unsigned shift =
            8 * static_cast<unsigned>(order == ByteOrder::littleEndian ? k : 3 - k);
        field |= std::uint32_t{byte} << shift;
    }
    return field;
}

} // namespace

std::optional<Bytes> writeDirectoryHost(ByteSpan block, std::uint16_t pointerTag) {
    const std::optional<TiffHeader> header = readTiffHeader(block);
    if (!header || header->bigTiff || header->magic != kTiffMagicClassic) return std::nullopt;
    if (block.size() + 1 + directorySize(1) > kTiffHostMaxBytes) return std::nullopt;
    Bytes host(block.begin(), block.end());
    alignToWord(host);
    const std::uint64_t first = host.size();
    appendDirectory(
        host, {{pointerTag, kTiffTypeLong, 1, static_cast<std::uint32_t>(header->firstDirectory)}},
        header->order);
    patchUnsigned(host, kFirstDirectoryAt, first, 4, header->order);
    return host;
}

std::optional<Bytes> writeMakerNoteHost(ByteSpan note, std::uint64_t noteOffset, ByteOrder order,
                                        std::string_view make) {
    // What follows the note: a fill byte at most, the two directories and the make.
    const std::uint64_t tail = 1 + directorySize(2) + directorySize(1) + make.size() + 1;
    if (note.size() > kTiffHostMaxBytes || make.size() > kTiffHostMaxBytes) return std::nullopt;
    const std::uint64_t noteAndTail = note.size() + tail;
    if (noteOffset < kTiffHeaderSize || noteAndTail > kTiffHostMaxBytes ||
        noteOffset > kTiffHostMaxBytes - noteAndTail)
        return std::nullopt;

    Bytes host;
    appendHeader(host, order);
    host.resize(static_cast<std::size_t>(noteOffset), 0);
    host.insert(host.end(), note.begin(), note.end());
    alignToWord(host);
    const std::uint64_t ifd0 = host.size();
    const std::uint64_t exifIfd = ifd0 + directorySize(2);
    const std::uint64_t makeAt = exifIfd + directorySize(1);
    const auto makeCount = static_cast<std::uint32_t>(make.size() + 1); // with its NUL
    const std::uint32_t makeField =
        makeCount <= 4 ? inlineField(make, order) : static_cast<std::uint32_t>(makeAt);
    appendDirectory(host,
                    {{kTiffTagMake, kTiffTypeAscii, makeCount, makeField},
                     {kTiffTagExifIfd, kTiffTypeLong, 1, static_cast<std::uint32_t>(exifIfd)}},
                    order);
    appendDirectory(
        host,
        {{kTiffTagMakerNote, kTiffTypeUndefined, static_cast<std::uint32_t>(note.size()),
          static_cast<std::uint32_t>(noteOffset)}},
        order);
    if (makeCount > 4) {
        host.insert(host.end(), make.begin(), make.end());
        host.push_back(0);
    }
    patchUnsigned(host, kFirstDirectoryAt, ifd0, 4, order);
    return host;
}
