// SPDX-License-Identifier: GPL-2.0-or-later
// The maker notes Exiv2 decodes only once it is handed the right bytes under the right base:
// the TIFF hosts written around them, where the notes are found (DNGPrivateData, a Canon
// note's footer, the Exif IFD's entry, an MRW's TTW block), and the notes of DNG, JPEG and
// MRW files read through them.

#include <gtest/gtest.h>

#include "byte_writer.hpp"
#include "formats/maker_note_blocks.hpp"
#include "formats/mrw_blocks.hpp"
#include "formats/tiff_host.hpp"
#include "formats/tiff_tags.hpp"
#include "formats/tiff_walker.hpp"
#include "maker_note_fixtures.hpp"
#include "platform/image_properties.hpp"
#include "platform/readers/file_readers.hpp"
#include "tool_runner.hpp"

namespace {

// Every entry a walk shows, as "kind tag count@offset".
struct EntryList : TiffHandler {
    std::vector<std::string> entries;
    // Kept in the order of the visits, so a test can pick an entry by its index.
    std::vector<TiffEntry> shown;
    WalkStep visitEntry(const TiffDirectory& directory, const TiffEntry& entry) override {
        // Directories of other kinds share one word, which makes an unexpected one show up in a
        // comparison instead of being dropped.
        const char* kind = directory.kind == TiffDirectoryKind::chain  ? "ifd0"
                           : directory.kind == TiffDirectoryKind::exif ? "exif"
                           : directory.kind == TiffDirectoryKind::gps  ? "gps"
                                                                       : "other";
        // The entry's type and value are left out; the tests that need the value take it from the
        // list of shown entries.
        entries.push_back(std::string(kind) + " " + std::to_string(entry.tag) + " " +
                          std::to_string(entry.count) + "@" + std::to_string(entry.valueOffset));
        shown.push_back(entry);
        return WalkStep::proceed;
    }
};

// Walks the host with the same reader and walker the tool's formats use, so a host passes by being
// readable as TIFF and not by matching fixed bytes. A header that can't be read fails the test
// here and gives an empty list; the check doesn't stop the function, hence the guard before the
// header is dereferenced.
EntryList walkHost(const std::vector<std::uint8_t>& host) {
    EntryList list;
    const std::optional<TiffHeader> header = readTiffHeader(host);
    EXPECT_TRUE(header);
    if (header) walkTiff(host, *header, list);
    return list;
}

// The Exif data the reader of the format makes of the bytes, merged into properties.
MetadataValue::Dictionary readProperties(FileReading (*read)(ByteSpan), const FixtureBytes& bytes) {
    // The copy is declared before the reading, so it outlives it.
    const ExactCopy exact(bytes);
    const FileReading file = read(exact.span());
    // A reading without images gives an empty dictionary, which the lookups below then report as
    // "absent" instead of crashing on front().
    return file.images.empty() ? MetadataValue::Dictionary{}
                               : mergeImageProperties(file.images.front());
}

// A missing dictionary and a missing key both give "absent". Values come back with their kind, as
// in "int 2", and text comes back in quotes, so a stored text "absent" can't be mistaken for a
// missing one.
std::string findRendered(const MetadataValue::Dictionary& properties, const char* dictionary,
                         const char* key) {
    const auto found = properties.find(dictionary);
    const MetadataValue* value = found != properties.end() ? findKey(found->second, key) : nullptr;
    return value != nullptr ? renderValue(*value) : "absent";
}

TEST(TiffHost, PointsANewIfd0AtTheBlocksOwnDirectory) {
    for (const bool littleEndian : {true, false}) {
        // The directory starts at 8 and takes 2 + 2 × 12 + 4 = 30 bytes, so the rational lies at
        // 38 and, 8 bytes on, the 11 bytes of text (the NUL included) lie at 46. The expected
        // entries below rest on these numbers.
        const FixtureBytes block =
            makeTiffStructure(littleEndian, tiffHeader(littleEndian),
                              {{{{0x829a, 5, {1, 200}}, asciiField(0x9003, "2024:01:01")}}});
        const auto host = writeDirectoryHost(block, kTiffTagExifIfd);
        ASSERT_TRUE(host);
        // The block is kept byte for byte but for its first-directory offset.
        EXPECT_TRUE(std::equal(block.begin() + 8, block.end(), host->begin() + 8));
        const EntryList list = walkHost(*host);
        // The new IFD0 starts where the block ends. Its one entry keeps its value in place, after
        // the 2-byte entry count and the entry's tag, type and count (8 bytes), hence size + 10.
        // The block's own offsets must come out unchanged, since its values haven't moved.
        EXPECT_EQ(list.entries,
                  (std::vector<std::string>{"ifd0 34665 1@" + std::to_string(block.size() + 10),
                                            "exif 33434 1@38", "exif 36867 11@46"}))
            << littleEndian;
    }
    // A BigTIFF header: version 43 where TIFF has 42, and 8-byte offsets. A classic IFD0 can't be
    // put in front of its directory, so no host is made.
    const FixtureBytes bigTiff = {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(writeDirectoryHost(bigTiff, kTiffTagGpsIfd));
    EXPECT_FALSE(writeDirectoryHost(FixtureBytes{'X', 'X', 42, 0, 8, 0, 0, 0}, kTiffTagGpsIfd));
}

TEST(TiffHost, PlacesAMakerNoteAtItsOffsetUnderTheMake) {
    const FixtureBytes note = {1, 2, 3, 4, 5, 6, 7};
    // The makes cover both ways a TIFF entry stores text: "Canon" with its NUL is 6 bytes and lies
    // outside the entry, while "AB" with its NUL is 3 and fits the 4-byte value field.
    const struct {
        const char* name;
        std::uint64_t offset;
        ByteOrder order;
        std::string make;
    } cases[] = {
        {"right after the header", 8, ByteOrder::littleEndian, "Canon"},
        {"further on, big-endian", 700, ByteOrder::bigEndian, "Minolta Co., Ltd."},
        {"a make that fits its entry", 8, ByteOrder::bigEndian, "AB"},
    };
    for (const auto& c : cases) {
        const auto host = writeMakerNoteHost(note, c.offset, c.order, c.make);
        ASSERT_TRUE(host) << c.name;
        const EntryList list = walkHost(*host);
        // The Make must come first and the maker note last; what stands between them isn't
        // checked. The assertion also guards the indexing below.
        ASSERT_EQ(list.shown.size(), 3u) << c.name;
        const TiffEntry& make = list.shown[0];
        ASSERT_TRUE(make.value) << c.name;
        // Adding the character '\0' appends a real NUL, which the entry's count includes; adding
        // the literal "\0" would append nothing.
        EXPECT_EQ(asChars(*make.value), c.make + '\0') << c.name;
        const TiffEntry& maker = list.shown[2];
        EXPECT_EQ(maker.tag, kTiffTagMakerNote) << c.name;
        EXPECT_EQ(maker.valueOffset, c.offset) << c.name;
        ASSERT_TRUE(maker.value) << c.name;
        // With both ends given, the comparison also fails when the lengths differ.
        EXPECT_TRUE(std::equal(maker.value->begin(), maker.value->end(), note.begin(), note.end()))
            << c.name;
    }
    EXPECT_FALSE(writeMakerNoteHost(note, 4, ByteOrder::bigEndian, "Canon")); // over the header
    // Starting at the limit, the note's 7 bytes would end past it.
    EXPECT_FALSE(writeMakerNoteHost(note, kTiffHostMaxBytes, ByteOrder::bigEndian, "Canon"));
    // Offset plus size wraps round here: UINT64_MAX - 2 + 7 is 4 in 64 bits, which a plain check
    // of the sum against the limit would let through.
    EXPECT_FALSE(writeMakerNoteHost(note, UINT64_MAX - 2, ByteOrder::bigEndian, "Canon"));
}

// The record's length and offset are big-endian whichever order the note is in; the "II" or "MM"
// mark between them speaks for the note alone. Running both orders keeps the two from being mixed
// up.
TEST(MakerNoteBlocks, ReadsAdobesPrivateDataRecord) {
    for (const bool littleEndian : {true, false}) {
        const CanonExif original = makeCanonExif(littleEndian);
        const FixtureBytes data = makeDngPrivateData(original, littleEndian);
        const ExactCopy exact(data);
        const auto block = readDngPrivateMakerNote(exact.span());
        ASSERT_TRUE(block);
        // This is where the note lay in the original file, not where it lies in the private data;
        // the note's value offsets count from that older base.
        EXPECT_EQ(block->offset, original.noteOffset);
        EXPECT_EQ(block->order, littleEndian ? ByteOrder::littleEndian : ByteOrder::bigEndian);
        // The record's length also counts the 2-byte mark and the 4-byte offset, so the note is 6
        // bytes shorter than it.
        EXPECT_EQ(block->note.size(), original.noteSize);
        EXPECT_EQ(readCanonFooterOffset(block->note, block->order), original.noteOffset);
    }
    const FixtureBytes data = makeDngPrivateData(makeCanonExif(true), true);
    // Positions in the record: "Adobe" and its NUL at 0, "MakN" at 6, the length at 10, the mark
    // at 14, the offset at 16 and the note from 20. A cut at 18 therefore falls inside the offset.
    const struct {
        const char* name;
        FixtureBytes bytes;
    } cases[] = {
        {"another identifier", withByteAt(data, 6, 'X')},
        {"a length past the data", withByteAt(data, 10, 0x7F)},
        {"a length shorter than its header",
         [&] {
             FixtureBytes bytes = data;
             // Less than the 6 bytes of mark and offset: taking 6 from it without a check would
             // wrap to a huge note size.
             patchBig32(bytes, 10, 5);
             return bytes;
         }()},
        {"no note",
         [&] {
             FixtureBytes bytes = data;
             // Just the mark and the offset, which leaves a note of zero bytes; that counts as no
             // note.
             patchBig32(bytes, 10, 6);
             return bytes;
         }()},
        {"no byte-order mark", withByteAt(data, 14, 'X')},
        {"cut inside its header", FixtureBytes(data.begin(), data.begin() + 18)},
    };
    for (const auto& c : cases) {
        const ExactCopy exact(c.bytes);
        EXPECT_FALSE(readDngPrivateMakerNote(exact.span())) << c.name;
    }
}

TEST(MakerNoteBlocks, FindsTheExifMakerNoteAndItsCanonFooter) {
    for (const bool littleEndian : {true, false}) {
        for (const std::uint32_t shift : {0u, 24u}) {
            const CanonExif exif = makeCanonExif(littleEndian, shift);
            const ExactCopy exact(exif.tiff);
            const auto found = findExifMakerNote(exact.span());
            ASSERT_TRUE(found);
            EXPECT_EQ(found->make, "Canon");
            EXPECT_EQ(found->block.offset, exif.noteOffset);
            EXPECT_EQ(found->block.note.size(), exif.noteSize);
            // The entry follows a moved note but the footer doesn't, so the two differ by exactly
            // the shift, and that difference is what tells a reader the note was moved.
            EXPECT_EQ(readCanonFooterOffset(found->block.note, found->block.order),
                      exif.noteOffset - shift);
            // The other byte order's mark is no footer of this note.
            const ByteOrder other = littleEndian ? ByteOrder::bigEndian : ByteOrder::littleEndian;
            EXPECT_FALSE(readCanonFooterOffset(found->block.note, other));
        }
    }
    const CanonExif noFooter = makeCanonExif(true, 0, false);
    const ExactCopy exact(noFooter.tiff);
    ASSERT_TRUE(findExifMakerNote(exact.span()));
    EXPECT_FALSE(readCanonFooterOffset(findExifMakerNote(exact.span())->block.note,
                                       ByteOrder::littleEndian));
    // Five bytes can't hold the 8-byte footer, even though they start with its mark and 42.
    EXPECT_FALSE(readCanonFooterOffset(FixtureBytes{'I', 'I', 42, 0, 1}, ByteOrder::littleEndian));
}

TEST(MakerNoteDecoding, DngGivesTheMakerDictionaryOfItsPrivateNote) {
    for (const bool littleEndian : {true, false}) {
        for (const bool noteLittleEndian : {true, false}) {
            // The file and the note it keeps each have their own byte order, so all four pairings
            // are tried; a reader that applied the file's order to the note would fail on the
            // mixed ones.
            const FixtureBytes dng = makeDngWithPrivateNote(littleEndian, noteLittleEndian);
            const MetadataValue::Dictionary properties =
                readProperties([](ByteSpan bytes) { return readTiffFile(bytes, "dng"); }, dng);
            // A single LONG sits inside its entry, so this value shows that the note's directory
            // was read, whatever base was used.
            EXPECT_EQ(findRendered(properties, "{MakerCanon}", "CameraSerialNumber"),
                      "int 123456789")
                << littleEndian << noteLittleEndian;
            // This text is too long for its entry and is reached through an offset, so it comes
            // out right only under the right base.
            EXPECT_EQ(findRendered(properties, "{MakerCanon}", "Firmware"),
                      "\"Firmware Version 1.0.0\"")
                << littleEndian << noteLittleEndian;
        }
    }
}

// A Canon note moved without its offsets fixed is read where its footer says it lay; one in
// place is read as Exiv2 reads it.
TEST(MakerNoteDecoding, CanonNoteMovedInAJpegIsReadAtTheBaseItsFooterStates) {
    for (const bool littleEndian : {true, false}) {
        // With a shift of 16, say, the texts lie 16 bytes past where their entries point, so the
        // base has to move on by 16 too. Zero is the note still in place, where no correction may
        // be made.
        for (const std::uint32_t shift : {0u, 16u, 100u}) {
            const FixtureBytes jpeg = makeJpegWithCanonExif(makeCanonExif(littleEndian, shift));
            const MetadataValue::Dictionary properties = readProperties(readJpegFile, jpeg);
            EXPECT_EQ(findRendered(properties, "{MakerCanon}", "Firmware"),
                      "\"Firmware Version 1.0.0\"")
                << littleEndian << " " << shift;
            EXPECT_EQ(findRendered(properties, "{MakerCanon}", "ImageType"), "\"Canon EOS M50\"")
                << littleEndian << " " << shift;
            EXPECT_EQ(findRendered(properties, "{MakerCanon}", "CameraSerialNumber"),
                      "int 123456789")
                << littleEndian << " " << shift;
        }
    }
}

TEST(MakerNoteDecoding, MrwNoteIsReadWhateverTheCaseOfItsMake) {
    for (const char* make :
         {"Minolta Co., Ltd.", "KONICA MINOLTA", "MINOLTA CO.,LTD", "konica minolta camera"}) {
        const FixtureBytes mrw = makeMrw(make);
        const ExactCopy exact(mrw);
        // Checked on its own first, so that a failure to find the block isn't taken for a failure
        // to decode the note.
        ASSERT_TRUE(findMrwBlock(exact.span(), kMrwBlockTiff)) << make;
        const MetadataValue::Dictionary properties = readProperties(
            [](ByteSpan bytes) { return readMrwFile(bytes); },
            mrw);
        EXPECT_EQ(findRendered(properties, "{MakerMinolta}", "ColorMode"), "int 2") << make;
        EXPECT_EQ(findRendered(properties, "{MakerMinolta}", "Quality"), "int 3") << make;
        // The make the file states is what the report shows.
        std::string quoted = "\"";
        quoted.append(make).push_back('"');
        EXPECT_EQ(findRendered(properties, "{TIFF}", "Make"), quoted) << make;
    }
}

// The MRM header takes 8 bytes, so PRD starts at 8 with its length at 12. PRD's 24 bytes of data
// end at 40, where TTW's header starts, and TTW's data follows at 48. An MRM length of 20 ends at
// 28, inside PRD, and a cut at 60 leaves 12 bytes of TTW's data. An overlong MRM length still lets
// TTW be found, whereas an overlong PRD ends the search.
TEST(MakerNoteBlocks, MrwBlocksThatLieEndTheSearch) {
    const FixtureBytes mrw = makeMrw("Minolta Co., Ltd.");
    const auto withLength = [&](std::size_t at, std::uint32_t length) {
        FixtureBytes bytes = mrw;
        patchBig32(bytes, at, length);
        return bytes;
    };
    const struct {
        const char* name;
        FixtureBytes bytes;
        bool found;
    } cases[] = {
        {"sound", mrw, true},
        {"the PRD block claims the rest", withLength(12, 0x7FFFFFFF), false},
        {"the MRM block ends before TTW", withLength(4, 20), false},
        {"the MRM block claims more than the file", withLength(4, 0xFFFFFFFF), true},
        {"no MRM block", FixtureBytes(mrw.begin() + 8, mrw.end()), false},
        {"cut inside TTW", FixtureBytes(mrw.begin(), mrw.begin() + 60), false},
    };
    for (const auto& c : cases) {
        const ExactCopy exact(c.bytes);
        EXPECT_EQ(findMrwBlock(exact.span(), kMrwBlockTiff).has_value(), c.found) << c.name;
    }
}

TEST(MakerNoteDecoding, ReportedEndToEnd) {
    ScratchFolder folder;
    const struct {
        const char* name;
        FixtureBytes bytes;
        // In the order the report prints them, since the search for each record goes on from the
        // end of the one before. The report's values carry neither the kind nor the quotes seen in
        // the tests above.
        std::vector<std::string> records;
    } cases[] = {
        {"converted.dng",
         makeDngWithPrivateNote(true, true),
         {"File / Type\tcom.adobe.raw-image", "MakerCanon / CameraSerialNumber\t123456789",
          "MakerCanon / Firmware\tFirmware Version 1.0.0"}},
        {"edited.jpg",
         makeJpegWithCanonExif(makeCanonExif(false, 40)),
         {"File / Type\tpublic.jpeg", "MakerCanon / CameraSerialNumber\t123456789",
          "MakerCanon / Firmware\tFirmware Version 1.0.0",
          "MakerCanon / ImageType\tCanon EOS M50"}},
        {"upper.mrw",
         makeMrw("MINOLTA CO.,LTD"),
         {"File / Type\tcom.konicaminolta.raw-image", "MakerMinolta / ColorMode\t2",
          "MakerMinolta / Quality\t3"}},
    };
    for (const auto& c : cases) {
        const std::string path = folder / c.name;
        writeFile(path, c.bytes);
        const ToolRun run = runTool({path});
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        // The first missing record is named on failure, and the whole report is printed with it.
        EXPECT_EQ(findMissingRecords(run.out, c.records), "") << c.name << "\n" << run.out;
    }
}

} // namespace
