// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

// Bounded, read-only access to the image file directories of a TIFF-structured file.
// Offsets are absolute from the file's first byte; every read is preceded by a bound test.

struct TiffView {
    const std::uint8_t* bytes; // the whole file; not owned
    std::uint64_t limit;       // exclusive upper bound of what may be read, as an absolute offset
    bool littleEndian;         // "II" when true, "MM" when false
};

// Marks "no entry" where an entry position is expected.
inline constexpr std::uint64_t kEntryNotFound = 0x7FFFFFFFFFFFFFFFull;

// Unchecked reads in the view's byte order: the caller has tested the bound.
std::uint16_t readUInt16(TiffView view, std::uint64_t offset);
std::uint32_t readUInt32(TiffView view, std::uint64_t offset);

// The position of the first entry of the directory with the tag, or kEntryNotFound.
// The whole directory (count and entries) must end at or before the view's limit.
std::uint64_t findEntry(std::uint64_t directoryOffset, std::uint16_t tag, TiffView view);

// For an UNDEFINED entry of more than 4 bytes whose data lies within the view's limit:
// true, with the data's absolute offset and byte count. Accepts kEntryNotFound (false).
bool readUndefinedRange(std::uint64_t entryPosition, std::uint64_t& dataOffset,
                        std::uint64_t& dataCount, TiffView view);
