// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/maker_note_blocks.hpp"

#include <string_view>

#include "formats/tiff_tags.hpp"
#include "formats/tiff_walker.hpp"

namespace {

// Locates maker notes and the offsets they are placed at, through three independent entry points.
// The Exif one drives walkTiff with a handler that gathers the make on the way to the note, so one
// walk serves both. The DNG one reads a fixed layout and takes the byte order from the record
// itself, and the Canon one looks only at a note's last eight bytes.
constexpr std::string_view kAdobePrivateData{"Adobe\0MakN", 10};
// After the identifier: the record's length (big-endian, counting what follows it), the
// byte-order mark, the original offset (big-endian), then the note.
constexpr std::uint64_t kMakNLengthAt = 10;
constexpr std::uint64_t kMakNOrderAt = 14;
constexpr std::uint64_t kMakNOffsetAt = 16;
constexpr std::uint64_t kMakNNoteAt = 20;
// 20 - 14 = 6 bytes that the record's length counts besides the note.
constexpr std::uint64_t kMakNRecordHeader = kMakNNoteAt - kMakNOrderAt; // mark and offset

constexpr std::uint64_t kCanonFooterSize = 8;

std::optional<ByteOrder> readByteOrderMark(ByteSpan bytes, std::uint64_t at) {
    if (matchesAt(bytes, at, "II")) return ByteOrder::littleEndian;
    if (matchesAt(bytes, at, "MM")) return ByteOrder::bigEndian;
    return std::nullopt;
}

// IFD0's Make and the Exif IFD's MakerNote; the walk stops once the note is found.
struct MakerNoteFinder : TiffHandler {
    std::string make;
    std::optional<TiffEntry> note;

    WalkStep enterDirectory(const TiffDirectory& directory) override {
        // Skipping the other directories keeps the Make or MakerNote of another page from being
        // taken.
        const bool wanted = directory.page == 0 && (directory.kind == TiffDirectoryKind::chain ||
                                                    directory.kind == TiffDirectoryKind::exif);
        return wanted ? WalkStep::proceed : WalkStep::skip;
    }

    WalkStep visitEntry(const TiffDirectory& directory, const TiffEntry& entry) override {
        if (directory.kind == TiffDirectoryKind::chain && entry.tag == kTiffTagMake &&
            entry.type == kTiffTypeAscii && entry.value) {
            const std::string_view text = asChars(*entry.value);
            // Without a NUL, find gives npos and substr keeps the whole value.
            make = text.substr(0, text.find('\0'));
        }
        if (directory.kind == TiffDirectoryKind::exif && entry.tag == kTiffTagMakerNote &&
            entry.value) {
            note = entry;
            // Once the walk stops, make holds only what was visited before the note.
            return WalkStep::stop;
        }
        return WalkStep::proceed;
    }
};

} // namespace

std::optional<ExifMakerNote> findExifMakerNote(ByteSpan tiff) {
    const std::optional<TiffHeader> header = readTiffHeader(tiff);
    if (!header || header->bigTiff) return std::nullopt;
    MakerNoteFinder finder;
    TiffWalkOptions options;
    options.followChain = false;
    walkTiff(tiff, *header, finder, options);
    if (!finder.note) return std::nullopt;
    // visitEntry keeps a note only when it has a value, so the dereference holds.
    return ExifMakerNote{{*finder.note->value, finder.note->valueOffset, header->order},
                         finder.make};
}

std::optional<MakerNoteBlock> readDngPrivateMakerNote(ByteSpan privateData) {
    if (!matchesAt(privateData, 0, kAdobePrivateData)) return std::nullopt;
    const auto length = readU32(privateData, kMakNLengthAt, ByteOrder::bigEndian);
    const auto order = readByteOrderMark(privateData, kMakNOrderAt);
    const auto offset = readU32(privateData, kMakNOffsetAt, ByteOrder::bigEndian);
    // A length below 6 would wrap the unsigned subtraction that follows; a length of 106 leaves a
    // note of 100 bytes.
    if (!length || !order || !offset || *length < kMakNRecordHeader) return std::nullopt;
    const auto note = readSpan(privateData, kMakNNoteAt, *length - kMakNRecordHeader);
    if (!note || note->empty()) return std::nullopt;
    return MakerNoteBlock{*note, *offset, *order};
}

std::optional<std::uint32_t> readCanonFooterOffset(ByteSpan note, ByteOrder order) {
    if (note.size() < kCanonFooterSize) return std::nullopt;
    const std::uint64_t at = note.size() - kCanonFooterSize;
    // In a 100-byte note the mark stands at 92, the magic number at 94 and the offset at 96. A
    // missing mark compares unequal to any order, so it ends here too.
    if (readByteOrderMark(note, at) != order || readU16(note, at + 2, order) != kTiffMagicClassic)
        return std::nullopt;
    return readU32(note, at + 4, order);
}
