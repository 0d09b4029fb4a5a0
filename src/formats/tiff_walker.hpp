// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Walks the image file directories of a TIFF-structured span (TIFF, BigTIFF and the raw
// formats built on them, Exif blocks, maker notes, the MPF index): the chain of main
// directories and the directories their entries point to (Exif, GPS, interoperability,
// SubIFDs), depth first on an explicit stack, each directory at most once, within a work
// budget. Nothing is read outside the span; an entry whose value does not lie within it is
// still shown, without its bytes.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "formats/byte_cursor.hpp"
#include "formats/walk_step.hpp"

struct TiffHeader {
    ByteOrder order;
    bool bigTiff;                // 8-byte counts and offsets, 20-byte entries
    std::uint16_t magic;         // 42, 43, or a raw maker's own number (tiff_tags.hpp)
    std::uint64_t firstDirectory;
};

// The header at the start of the span: "II" or "MM", then the magic number (classic,
// BigTIFF with its offset size 8, or a raw maker's own), then the first directory's offset.
std::optional<TiffHeader> readTiffHeader(ByteSpan bytes);

enum class TiffDirectoryKind : std::uint8_t {
    chain,            // IFD0, IFD1, … : the pages of a TIFF, the thumbnail of an Exif block
    subImage,         // a directory listed by SubIFDs
    exif,
    gps,
    interoperability,
};

struct TiffDirectory {
    std::uint64_t offset;     // of its entry count, within the span
    TiffDirectoryKind kind;
    std::size_t page;         // the chain directory it hangs from: 0 for IFD0 and its Exif, GPS, …
    std::size_t depth;        // 0 for a chain directory, one more per pointer followed
    std::uint64_t entryCount;
};

struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint64_t count;
    std::uint64_t position;    // of the entry itself
    std::uint64_t valueOffset; // of the value: inside the entry when it fits there
    // The value's bytes (count times the type's size), when the type is known and they lie
    // within the span.
    std::optional<ByteSpan> value;
};

struct TiffHandler {
    virtual ~TiffHandler() = default;
    // Before a directory's entries. skip passes over its entries and the directories they
    // point to (the chain goes on); stop ends the walk.
    virtual WalkStep enterDirectory(const TiffDirectory&) { return WalkStep::proceed; }
    // Each entry of an entered directory, in stored order; skip leaves out the directories a
    // pointer entry leads to; stop ends the walk.
    virtual WalkStep visitEntry(const TiffDirectory&, const TiffEntry&) { return WalkStep::proceed; }
};

struct TiffWalkOptions {
    bool followChain = true;          // IFD1 and after
    bool followSubDirectories = true; // Exif, GPS, interoperability, SubIFDs
    // Offsets stored in the directories count from here (a maker note whose offsets are
    // relative to its own start); directory offsets handed to the walk are absolute.
    std::uint64_t offsetBase = 0;
    std::uint64_t maxEntries = 1'000'000; // over the whole walk
    std::uint64_t maxDirectories = 20'000;
    std::size_t maxDepth = 8;
};

// Walks from the header's first directory.
void walkTiff(ByteSpan bytes, const TiffHeader& header, TiffHandler& handler, const TiffWalkOptions& options = {});

// Walks from one directory at an absolute offset, laid out as the header says (byte order,
// classic or big): a maker note's directory, the MPF index.
void walkTiffFrom(ByteSpan bytes, std::uint64_t directoryOffset, const TiffHeader& layout, TiffHandler& handler,
                  const TiffWalkOptions& options = {});

// The value of a SHORT, LONG, IFD, LONG8 or IFD8 entry's element (BYTE and the signed
// types too, sign ignored), read in the walk's byte order; nothing when the entry has no
// bytes in the span, is of another type, or has fewer elements.
std::optional<std::uint64_t> readTiffUnsigned(const TiffEntry& entry, ByteOrder order, std::uint64_t index = 0);
