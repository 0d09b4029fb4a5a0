// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Writes TIFF structures: headers, directory entries (classic ones of 12 bytes, BigTIFF ones
// of 20), and whole files described directory by directory in either byte order (a chain
// with SubIFDs, Exif pointers and maker notes, a prefix after the header for CR2, RW2 and
// IIQ, a trailing blob for sensor data).

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "byte_writer.hpp"

// An entry's tag, type and count (8 bytes of it in BigTIFF); its value field follows.
inline void appendTiffEntryHead(FixtureBytes& bytes, std::uint16_t tag, std::uint16_t type,
                                std::uint64_t count, ByteOrder order, bool big = false) {
    appendU16(bytes, tag, order);
    appendU16(bytes, type, order);
    appendUnsigned(bytes, count, big ? 8 : 4, order);
}

// A classic entry whose value field holds the number (an offset, or a LONG in place).
inline void appendTiffEntry(FixtureBytes& bytes, std::uint16_t tag, std::uint16_t type,
                            std::uint32_t count, std::uint32_t value, ByteOrder order) {
    appendTiffEntryHead(bytes, tag, type, count, order);
    appendU32(bytes, value, order);
}

// A BigTIFF entry whose 8-byte value field holds the number.
inline void appendBigTiffEntry(FixtureBytes& bytes, std::uint16_t tag, std::uint16_t type,
                               std::uint64_t count, std::uint64_t value, ByteOrder order) {
    appendTiffEntryHead(bytes, tag, type, count, order, true);
    appendU64(bytes, value, order);
}

// A classic entry written over the 12 bytes at the position.
inline void patchTiffEntry(FixtureBytes& bytes, std::size_t position, std::uint16_t tag,
                           std::uint16_t type, std::uint32_t count, std::uint32_t value,
                           ByteOrder order) {
    patchU16(bytes, position, tag, order);
    patchU16(bytes, position + 2, type, order);
    patchU32(bytes, position + 4, count, order);
    patchU32(bytes, position + 8, value, order);
}

// One TIFF field. Numbers are the elements of SHORT and LONG fields and the numerator and
// denominator pairs of RATIONAL ones; text is the bytes of ASCII and UNDEFINED fields. A
// field that points at a directory (Exif IFD, SubIFDs) names it by its index, one that
// points at the trailing blob adds the blob's offset to its number.
struct FixtureField {
    std::uint16_t tag;
    std::uint16_t type;
    std::vector<std::uint32_t> numbers = {};
    std::string text = {};
    int directory = -1;
    bool inBlob = false;
};

struct FixtureDirectory {
    std::vector<FixtureField> fields;
    int next = -1; // the next directory of the chain, by index
};

inline std::size_t fixtureDirectorySize(const FixtureDirectory& directory);

inline int fixtureUnit(const FixtureField& field) {
    return field.type == 1 ? 1 : field.type == 3 ? 2 : 4;
}

// A field of type UNDEFINED that names a directory holds it (a maker note): its count is the
// directory's size.
inline std::uint32_t fixtureCount(const FixtureField& field,
                                  const std::vector<FixtureDirectory>& directories) {
    if (field.type == 7 && field.directory >= 0)
        return static_cast<std::uint32_t>(
            fixtureDirectorySize(directories[static_cast<std::size_t>(field.directory)]));
    if (field.type == 2 || field.type == 7) return static_cast<std::uint32_t>(field.text.size());
    return static_cast<std::uint32_t>(field.type == 5 ? field.numbers.size() / 2
                                                      : field.numbers.size());
}

inline std::size_t fixtureValueSize(const FixtureField& field) {
    if (field.type == 7 && field.directory >= 0) return 4; // the offset stands in the entry
    if (field.type == 2 || field.type == 7) return field.text.size();
    return field.type == 5 ? field.numbers.size() / 2 * 8
                           : field.numbers.size() * fixtureUnit(field);
}

inline std::size_t fixtureDirectorySize(const FixtureDirectory& directory) {
    std::size_t size = 2 + 12 * directory.fields.size() + 4;
    for (const auto& field : directory.fields) {
        const std::size_t valueSize = fixtureValueSize(field);
        if (valueSize > 4) size += valueSize + valueSize % 2;
    }
    return size;
}

// The prefix (a header whose bytes 4..7 get the first directory's offset, and whatever the
// format puts right after it), the directories in index order, each followed by its values
// that do not fit in their entries, then the blob. offsets receives where each directory
// lies.
inline FixtureBytes makeTiffStructure(bool littleEndian, FixtureBytes prefix,
                                      const std::vector<FixtureDirectory>& directories,
                                      const FixtureBytes& blob = {},
                                      std::vector<std::uint32_t>* offsets = nullptr) {
    const ByteOrder order = byteOrderOf(littleEndian);
    std::vector<std::uint32_t> at;
    std::size_t position = prefix.size() + prefix.size() % 2;
    for (const auto& directory : directories) {
        at.push_back(static_cast<std::uint32_t>(position));
        position += fixtureDirectorySize(directory);
    }
    const auto blobOffset = static_cast<std::uint32_t>(position);
    FixtureBytes bytes = std::move(prefix);
    if (bytes.size() % 2 != 0) bytes.push_back(0);
    patchU32(bytes, 4, at.empty() ? 0 : at.front(), order);
    for (std::size_t d = 0; d < directories.size(); ++d) {
        const FixtureDirectory& directory = directories[d];
        FixtureBytes values;
        std::size_t valueAt = at[d] + 2 + 12 * directory.fields.size() + 4;
        appendU16(bytes, directory.fields.size(), order);
        for (const auto& field : directory.fields) {
            FixtureBytes value;
            if (field.type == 7 && field.directory >= 0) {
                appendU32(value, at[static_cast<std::size_t>(field.directory)], order);
            } else if (field.type == 2 || field.type == 7) {
                appendText(value, field.text);
            } else {
                for (std::uint32_t number : field.numbers) {
                    if (field.directory >= 0)
                        number = at[static_cast<std::size_t>(field.directory)];
                    if (field.inBlob) number += blobOffset;
                    appendUnsigned(value, number, fixtureUnit(field), order);
                }
            }
            appendTiffEntryHead(bytes, field.tag, field.type, fixtureCount(field, directories),
                                order);
            if (value.size() <= 4) {
                value.resize(4, 0); // left-justified in the entry
                appendBytes(bytes, value);
            } else {
                appendU32(bytes, valueAt, order);
                if (value.size() % 2 != 0) value.push_back(0);
                appendBytes(values, value);
                valueAt += value.size();
            }
        }
        appendU32(bytes, directory.next >= 0 ? at[static_cast<std::size_t>(directory.next)] : 0,
                  order);
        appendBytes(bytes, values);
    }
    appendBytes(bytes, blob);
    if (offsets != nullptr) *offsets = at;
    return bytes;
}

// The byte-order mark, the magic number and the first directory's offset.
inline FixtureBytes tiffHeader(bool littleEndian, std::uint16_t magic = 42,
                               std::uint32_t firstDirectory = 0) {
    const ByteOrder order = byteOrderOf(littleEndian);
    FixtureBytes header;
    appendText(header, littleEndian ? "II" : "MM");
    appendU16(header, magic, order);
    appendU32(header, firstDirectory, order);
    return header;
}

inline FixtureField asciiField(std::uint16_t tag, std::string text) {
    return {tag, 2, {}, text + '\0'};
}
