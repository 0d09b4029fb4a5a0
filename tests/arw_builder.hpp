// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Synthetic ARW files for the tests: a TIFF header, IFD0 (ImageWidth, ImageLength, Make,
// Model and the 0x8769 Exif pointer), an Exif directory holding the 0x927C maker note, and the
// maker note: a directory with one 0x9050 entry followed by that entry's data, in which the
// enciphered shutter count sits at bytes 58..60.
//
// With the defaults the file is a well-formed little-endian TIFF (ASCII values longer than 4
// bytes stored at word-aligned offsets, every next-directory offset 0) that Exiv2 reads with
// Make "SONY" and Model "ILCE-7RM5", and whose shutter count is 2 + 3 * 256 + 4 * 65536.
// Each knob changes one field so that a malformed variant is one line of a test table.
//
// Layout, in file order (offsets absolute, all word-aligned):
//   0                header
//   8                IFD0, then its ASCII values that do not fit in an entry
//   exif             Exif directory: one entry, 0x927C
//   makerNote        maker-note directory: one entry, 0x9050, and a next offset (18 bytes)
//   makerNote + 18   the 0x9050 data: max(dataCount, 61) bytes, so bytes 58..60 always exist
//                    (a 61-byte count still leaves byte 60 inside the maker note)
//   then             one pad byte when needed for even length, then trailingPadding zero bytes

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tiff_writer.hpp"

struct ArwLayout {
    bool littleEndian = true;                                     // "II" when true, "MM" when false
    std::optional<std::array<std::uint8_t, 2>> byteOrderMark{};    // replaces "II"/"MM" in bytes 0..1
    std::uint16_t magic = 42;                                     // bytes 2..3
    std::optional<std::uint32_t> ifd0Offset{};                      // bytes 4..7; default where IFD0 lies (8)
    std::optional<std::uint16_t> ifd0EntryCount{};                  // stored count; default the entries laid out

    std::string make = "SONY";
    std::string model = "ILCE-7RM5";
    std::uint32_t imageWidth = 9504;
    std::uint32_t imageLength = 6336;

    std::uint16_t pointerType = 4;                                // the first 0x8769 entry
    std::uint32_t pointerCount = 1;
    bool extraPointerEntry = false;                               // adds a valid 0x8769 entry after it

    std::uint16_t makerNoteType = 7;                              // the 0x927C entry
    std::optional<std::uint32_t> makerNoteCount{};                  // default the maker note's laid-out size
    std::optional<std::uint16_t> makerNoteEntryCount{};             // stored count; default 1

    std::uint16_t dataType = 7;                                   // the 0x9050 entry
    std::uint32_t dataCount = 62;
    std::uint32_t dataStartsBeforeMakerNote = 0;                  // nonzero: data offset is the maker
                                                                  // note's offset minus this (keep < 40)
    std::array<std::uint8_t, 3> storedCount = {8, 27, 64};       // enciphered bytes 58, 59, 60

    std::uint32_t trailingPadding = 0;                            // zero bytes after the maker note
    std::optional<std::size_t> truncateTo{};                        // cuts the finished file to this length
};

// The tag of each IFD0 entry the builder lays out, in order.
inline constexpr std::uint16_t kImageWidthTag = 0x0100;
inline constexpr std::uint16_t kImageLengthTag = 0x0101;
inline constexpr std::uint16_t kMakeTag = 0x010F;
inline constexpr std::uint16_t kModelTag = 0x0110;
inline constexpr std::uint16_t kExifPointerTag = 0x8769;
inline constexpr std::uint16_t kMakerNoteTag = 0x927C;
inline constexpr std::uint16_t kShutterCountEntryTag = 0x9050;

inline std::size_t roundUpToEven(std::size_t n) { return n + (n & 1); }

inline std::vector<std::uint8_t> buildSyntheticARW(const ArwLayout& layout) {
    constexpr std::uint16_t kLong = 4;
    constexpr std::uint16_t kAscii = 2;
    constexpr std::size_t kIfd0 = 8;
    constexpr std::size_t kOneEntryDirectory = 2 + 12 + 4;

    const bool le = layout.littleEndian;
    std::vector<std::uint8_t> file;
    const ByteOrder order = byteOrderOf(le);
    auto put16 = [&](std::size_t offset, std::uint16_t value) {
        patchU16(file, offset, value, order);
    };
    auto put32 = [&](std::size_t offset, std::uint32_t value) {
        patchU32(file, offset, value, order);
    };
    auto putEntry = [&](std::size_t position, std::uint16_t tag, std::uint16_t type,
                        std::uint32_t count, std::uint32_t value) {
        patchTiffEntry(file, position, tag, type, count, value, order);
    };

    const std::uint16_t ifd0Entries = layout.extraPointerEntry ? 6 : 5;
    std::size_t cursor = kIfd0 + 2 + 12 * std::size_t{ifd0Entries} + 4;

    // An ASCII value with its terminating NUL: in the entry when it fits in 4 bytes, else at
    // the next word-aligned offset.
    auto placeAscii = [&](const std::string& text) -> std::uint32_t {
        const std::size_t length = text.size() + 1;
        if (length <= 4) {
            std::uint32_t inPlace = 0;
            for (std::size_t k = 0; k < text.size(); ++k) {
                const int shift = 8 * (le ? static_cast<int>(k) : 3 - static_cast<int>(k));
                inPlace |= std::uint32_t{static_cast<std::uint8_t>(text[k])} << shift;
            }
            return inPlace;
        }
        const std::size_t at = cursor;
        file.resize(std::max(file.size(), at + roundUpToEven(length)));
        std::copy(text.begin(), text.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        cursor = at + roundUpToEven(length);
        return static_cast<std::uint32_t>(at);
    };
    const std::uint32_t makeValue = placeAscii(layout.make);
    const std::uint32_t modelValue = placeAscii(layout.model);

    const std::size_t exif = cursor;
    const std::size_t makerNote = exif + kOneEntryDirectory;
    const std::size_t naturalData = makerNote + kOneEntryDirectory;
    const std::size_t dataSpace = std::max<std::size_t>(layout.dataCount, 61);
    const std::size_t makerNoteSize = kOneEntryDirectory + dataSpace;
    const std::size_t dataOffset = layout.dataStartsBeforeMakerNote != 0
                                       ? makerNote - layout.dataStartsBeforeMakerNote
                                       : naturalData;
    file.resize(roundUpToEven(makerNote + makerNoteSize) + layout.trailingPadding);

    // Header.
    const std::array<std::uint8_t, 2> mark =
        layout.byteOrderMark.value_or(layout.littleEndian ? std::array<std::uint8_t, 2>{'I', 'I'}
                                                          : std::array<std::uint8_t, 2>{'M', 'M'});
    file[0] = mark[0];
    file[1] = mark[1];
    put16(2, layout.magic);
    put32(4, layout.ifd0Offset.value_or(kIfd0));

    // IFD0, tags ascending (the extra pointer, when asked for, repeats the last tag).
    put16(kIfd0, layout.ifd0EntryCount.value_or(ifd0Entries));
    std::size_t entry = kIfd0 + 2;
    putEntry(entry, kImageWidthTag, kLong, 1, layout.imageWidth);
    putEntry(entry += 12, kImageLengthTag, kLong, 1, layout.imageLength);
    putEntry(entry += 12, kMakeTag, kAscii, static_cast<std::uint32_t>(layout.make.size() + 1), makeValue);
    putEntry(entry += 12, kModelTag, kAscii, static_cast<std::uint32_t>(layout.model.size() + 1), modelValue);
    putEntry(entry += 12, kExifPointerTag, layout.pointerType, layout.pointerCount,
                 static_cast<std::uint32_t>(exif));
    if (layout.extraPointerEntry)
        putEntry(entry += 12, kExifPointerTag, kLong, 1, static_cast<std::uint32_t>(exif));
    put32(entry + 12, 0);

    // Exif directory.
    put16(exif, 1);
    putEntry(exif + 2, kMakerNoteTag, layout.makerNoteType,
                 layout.makerNoteCount.value_or(static_cast<std::uint32_t>(makerNoteSize)),
                 static_cast<std::uint32_t>(makerNote));
    put32(exif + 14, 0);

    // Maker note: its directory, then the 0x9050 data, filled with a pattern so that a read of
    // the wrong bytes shows.
    put16(makerNote, layout.makerNoteEntryCount.value_or(1));
    putEntry(makerNote + 2, kShutterCountEntryTag, layout.dataType, layout.dataCount,
                 static_cast<std::uint32_t>(dataOffset));
    put32(makerNote + 14, 0);
    for (std::size_t k = 0; k < dataSpace; ++k) file[naturalData + k] = static_cast<std::uint8_t>(0x90 + k);
    for (std::size_t k = 0; k < 3; ++k) file[dataOffset + 58 + k] = layout.storedCount[k];

    if (layout.truncateTo && *layout.truncateTo < file.size()) file.resize(*layout.truncateTo);
    return file;
}

// Writes the bytes as the whole content of the file at the path; false on any failure.
inline bool writeBytesToFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    // fwrite must not be handed the null data of an empty span.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
