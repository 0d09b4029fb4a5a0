// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/tiff_walker.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "formats/tiff_tags.hpp"

namespace {

// The widths that differ between classic TIFF and BigTIFF.
struct TiffWidths {
    unsigned countWidth; // entry count at a directory's start
    std::uint64_t entrySize;
    unsigned entryCountWidth; // count field inside an entry
    unsigned fieldWidth;      // an entry's value field, and the next-directory offset
};

constexpr TiffWidths kClassicWidths{2, kTiffEntrySize, 4, 4};
constexpr TiffWidths kBigWidths{8, kBigTiffEntrySize, 8, 8};

const TiffWidths& widthsOf(const TiffHeader& header) {
    return header.bigTiff ? kBigWidths : kClassicWidths;
}

// An offset no span reaches: where a value lies whose stored offset plus the base passes
// the largest 64-bit value.
constexpr std::uint64_t kOffsetBeyondAnySpan = UINT64_MAX;

std::optional<std::uint64_t> readWidth(ByteSpan bytes, std::uint64_t at, unsigned width, ByteOrder order) {
    switch (width) {
    case 1: return readU8(bytes, at);
    case 2: return readU16(bytes, at, order);
    case 4: return readU32(bytes, at, order);
    case 8: return readU64(bytes, at, order);
    default: return std::nullopt;
    }
}

std::optional<std::uint64_t> takeWidth(ByteCursor& cursor, unsigned width) {
    const auto value = readWidth(cursor.bytes, cursor.at, width, cursor.order);
    if (value) cursor.at += width;
    return value;
}

// The header fields after the byte-order mark that tell where the first directory lies.
std::optional<TiffHeader> readHeaderAfterMark(ByteCursor& cursor) {
    const auto magic = takeU16(cursor);
    if (!magic) return std::nullopt;
    switch (*magic) {
    case kTiffMagicClassic:
    case kTiffMagicOlympusRO:
    case kTiffMagicOlympusRS:
    case kTiffMagicPanasonic: {
        const auto first = takeU32(cursor);
        if (!first) return std::nullopt;
        return TiffHeader{cursor.order, false, *magic, *first};
    }
    case kTiffMagicBig: {
        const auto offsetSize = takeU16(cursor);
        const auto reserved = takeU16(cursor);
        const auto first = takeU64(cursor);
        if (!first || offsetSize != 8 || reserved != 0) return std::nullopt;
        return TiffHeader{cursor.order, true, *magic, *first};
    }
    default: return std::nullopt;
    }
}

// The pointer tags the walk follows, the kind of directory each leads to, and the kinds
// of directory it is followed from. Interoperability belongs to the Exif directory alone.
struct PointerTag {
    std::uint16_t tag;
    TiffDirectoryKind leadsTo;
    bool everyElement;   // SubIFDs lists several directories; the others name one
    bool fromMainImages; // followed from chain and SubIFDs directories
    bool fromExif;
};

constexpr PointerTag kPointerTags[] = {
    {kTiffTagExifIfd, TiffDirectoryKind::exif, false, true, false},
    {kTiffTagGpsIfd, TiffDirectoryKind::gps, false, true, false},
    {kTiffTagSubIfds, TiffDirectoryKind::subImage, true, true, false},
    {kTiffTagInteroperabilityIfd, TiffDirectoryKind::interoperability, false, false, true},
};

const PointerTag* findPointerTag(std::uint16_t tag, TiffDirectoryKind in) {
    const bool mainImage = in == TiffDirectoryKind::chain || in == TiffDirectoryKind::subImage;
    for (const PointerTag& pointer : kPointerTags) {
        if (pointer.tag != tag) continue;
        if ((mainImage && pointer.fromMainImages) || (in == TiffDirectoryKind::exif && pointer.fromExif))
            return &pointer;
        return nullptr;
    }
    return nullptr;
}

bool isPointerType(std::uint16_t type, bool bigTiff) {
    if (type == kTiffTypeLong || type == kTiffTypeIfd) return true;
    return bigTiff && (type == kTiffTypeLong8 || type == kTiffTypeIfd8);
}

// An entry whose directories are still to be walked: the next element to follow.
struct PendingPointer {
    TiffEntry entry;
    TiffDirectoryKind leadsTo;
    std::uint64_t elements;
    std::uint64_t nextElement = 0;
};

// A directory whose entries have been shown, with the pointers among them not yet followed.
struct OpenDirectory {
    TiffDirectory directory;
    std::vector<PendingPointer> pointers;
    std::size_t nextPointer = 0;
};

struct TiffWalk {
    ByteSpan bytes;
    TiffHeader header;
    const TiffWidths& widths;
    TiffHandler& handler;
    const TiffWalkOptions& options;
    std::unordered_set<std::uint64_t> visited;
    std::vector<OpenDirectory> open; // the explicit stack of the depth-first walk
    std::uint64_t entriesShown = 0;
    std::uint64_t directoriesEntered = 0;
    // Every directory offset the walk tries costs work even when it leads nowhere (a file
    // can name one directory from thousands of pointer elements), so the tries have a
    // budget of their own, as large as the entries'.
    std::uint64_t offsetsTried = 0;
};

enum class Entered : std::uint8_t { no, yes, endWalk };

struct EnterResult {
    Entered entered;
    std::optional<std::uint64_t> next; // the stored next-directory offset made absolute
};

std::optional<std::uint64_t> absoluteOffset(const TiffWalk& walk, std::uint64_t stored) {
    return addOffsets(stored, walk.options.offsetBase);
}

TiffEntry readEntry(const TiffWalk& walk, std::uint64_t position) {
    // The caller has tested that the whole entry lies within the span.
    ByteCursor cursor{walk.bytes, position, walk.header.order};
    TiffEntry entry{};
    entry.tag = takeU16(cursor).value_or(0);
    entry.type = takeU16(cursor).value_or(0);
    entry.count = takeWidth(cursor, walk.widths.entryCountWidth).value_or(0);
    entry.position = position;
    const std::uint64_t field = cursor.at;
    const std::uint64_t typeSize = tiffTypeSize(entry.type);
    const auto size = multiplyCounts(entry.count, typeSize);
    // A type TIFF does not define has no known size, so nothing tells whether the field
    // holds the value or its offset: the field itself is given as where the value lies.
    if (typeSize == 0) {
        entry.valueOffset = field;
        return entry;
    }
    if (size && *size <= walk.widths.fieldWidth) {
        entry.valueOffset = field;
        entry.value = readSpan(walk.bytes, field, *size);
        return entry;
    }
    const auto stored = takeWidth(cursor, walk.widths.fieldWidth);
    const auto at = stored ? absoluteOffset(walk, *stored) : std::nullopt;
    entry.valueOffset = at.value_or(kOffsetBeyondAnySpan);
    if (at && size) entry.value = readSpan(walk.bytes, *at, *size);
    return entry;
}

std::optional<PendingPointer> readPointer(const TiffWalk& walk, const TiffDirectory& in, const TiffEntry& entry) {
    const PointerTag* pointer = findPointerTag(entry.tag, in.kind);
    if (pointer == nullptr || !isPointerType(entry.type, walk.header.bigTiff) || !entry.value) return std::nullopt;
    const std::uint64_t elements = pointer->everyElement ? entry.count : std::min<std::uint64_t>(entry.count, 1);
    if (elements == 0) return std::nullopt;
    return PendingPointer{entry, pointer->leadsTo, elements};
}

// Shows the directory and its entries when it lies within the span, has not been seen and
// fits the budgets; the pointers among its entries are left on the stack.
EnterResult enterDirectory(TiffWalk& walk, const TiffDirectory& candidate) {
    const TiffWalkOptions& options = walk.options;
    if (walk.offsetsTried >= options.maxEntries) return {Entered::endWalk, {}};
    ++walk.offsetsTried;
    if (walk.visited.contains(candidate.offset)) return {Entered::no, {}};

    ByteCursor cursor{walk.bytes, candidate.offset, walk.header.order};
    const auto count = takeWidth(cursor, walk.widths.countWidth);
    if (!count) return {Entered::no, {}};
    const std::uint64_t firstEntry = cursor.at;
    const auto entriesSize = multiplyCounts(*count, walk.widths.entrySize);
    if (!entriesSize || !skip(cursor, *entriesSize)) return {Entered::no, {}};

    // A directory beyond the budgets ends the walk: none after it could be entered either,
    // and one whose entries could not be shown is not shown at all.
    if (walk.directoriesEntered >= options.maxDirectories) return {Entered::endWalk, {}};
    if (*count > 0 && walk.entriesShown >= options.maxEntries) return {Entered::endWalk, {}};
    walk.visited.insert(candidate.offset);
    ++walk.directoriesEntered;

    TiffDirectory directory = candidate;
    directory.entryCount = *count;
    // The next-directory offset may be missing at the span's end: the chain ends there.
    EnterResult result{Entered::yes, std::nullopt};
    if (const auto next = takeWidth(cursor, walk.widths.fieldWidth); next && *next != 0)
        result.next = absoluteOffset(walk, *next);

    const WalkStep step = walk.handler.enterDirectory(directory);
    if (step == WalkStep::stop) return {Entered::endWalk, {}};
    if (step == WalkStep::skip) return result;

    // The directories a pointer leads to lie one level deeper: beyond maxDepth they are left out.
    const bool followPointers = options.followSubDirectories && directory.depth < options.maxDepth;
    OpenDirectory opened{directory, {}};
    for (std::uint64_t k = 0; k < *count; ++k) {
        if (walk.entriesShown >= options.maxEntries) return {Entered::endWalk, {}};
        ++walk.entriesShown;
        const TiffEntry entry = readEntry(walk, firstEntry + k * walk.widths.entrySize);
        const WalkStep entryStep = walk.handler.visitEntry(directory, entry);
        if (entryStep == WalkStep::stop) return {Entered::endWalk, {}};
        if (entryStep == WalkStep::skip || !followPointers) continue;
        if (auto pointer = readPointer(walk, directory, entry)) opened.pointers.push_back(*pointer);
    }
    if (!opened.pointers.empty()) walk.open.push_back(std::move(opened));
    return result;
}

// The next directory offset named by the innermost open directory's pointers, with the
// directory it would be; nothing when that directory has no pointer element left.
std::optional<TiffDirectory> takeNextPointed(TiffWalk& walk) {
    OpenDirectory& top = walk.open.back();
    while (top.nextPointer < top.pointers.size()) {
        PendingPointer& pointer = top.pointers[top.nextPointer];
        if (pointer.nextElement == pointer.elements) {
            ++top.nextPointer;
            continue;
        }
        const auto stored = readTiffUnsigned(pointer.entry, walk.header.order, pointer.nextElement++);
        // Offset 0 names no directory.
        const auto at = stored && *stored != 0 ? absoluteOffset(walk, *stored) : std::nullopt;
        if (!at) continue;
        return TiffDirectory{*at, pointer.leadsTo, top.directory.page, top.directory.depth + 1, 0};
    }
    return std::nullopt;
}

// Walks every directory the open directories lead to, depth first; false when the walk ends.
bool walkPointed(TiffWalk& walk) {
    while (!walk.open.empty()) {
        const auto next = takeNextPointed(walk);
        if (!next) {
            walk.open.pop_back();
            continue;
        }
        if (enterDirectory(walk, *next).entered == Entered::endWalk) return false;
    }
    return true;
}

} // namespace

std::optional<TiffHeader> readTiffHeader(ByteSpan bytes) {
    ByteCursor cursor{bytes, 0, ByteOrder::bigEndian};
    if (matchesAt(bytes, 0, "II")) {
        cursor.order = ByteOrder::littleEndian;
    } else if (!matchesAt(bytes, 0, "MM")) {
        return std::nullopt;
    }
    cursor.at = 2;
    return readHeaderAfterMark(cursor);
}

// The header's first-directory offset counts from the span's start, where the header lies,
// so it is taken as absolute like any offset handed to the walk.
void walkTiff(ByteSpan bytes, const TiffHeader& header, TiffHandler& handler, const TiffWalkOptions& options) {
    walkTiffFrom(bytes, header.firstDirectory, header, handler, options);
}

void walkTiffFrom(ByteSpan bytes, std::uint64_t directoryOffset, const TiffHeader& layout, TiffHandler& handler,
                  const TiffWalkOptions& options) {
    TiffWalk walk{bytes, layout, widthsOf(layout), handler, options, {}, {}};
    std::optional<std::uint64_t> chainAt = directoryOffset;
    for (std::size_t page = 0; chainAt; ++page) {
        const EnterResult chain = enterDirectory(walk, TiffDirectory{*chainAt, TiffDirectoryKind::chain, page, 0, 0});
        if (chain.entered != Entered::yes || !walkPointed(walk) || !options.followChain) return;
        chainAt = chain.next;
    }
}

std::optional<std::uint64_t> readTiffUnsigned(const TiffEntry& entry, ByteOrder order, std::uint64_t index) {
    switch (entry.type) {
    case kTiffTypeByte:
    case kTiffTypeSignedByte:
    case kTiffTypeShort:
    case kTiffTypeSignedShort:
    case kTiffTypeLong:
    case kTiffTypeSignedLong:
    case kTiffTypeIfd:
    case kTiffTypeLong8:
    case kTiffTypeSignedLong8:
    case kTiffTypeIfd8: break;
    default: return std::nullopt;
    }
    if (!entry.value || index >= entry.count) return std::nullopt;
    const std::uint64_t width = tiffTypeSize(entry.type);
    const auto at = multiplyCounts(index, width);
    if (!at) return std::nullopt;
    return readWidth(*entry.value, *at, static_cast<unsigned>(width), order);
}
