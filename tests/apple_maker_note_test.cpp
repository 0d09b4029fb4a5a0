// SPDX-License-Identifier: GPL-2.0-or-later
// Apple's maker note as "{MakerApple}": the note read entry by entry, the notes that lie or
// break off, and the dictionary in a JPEG's report and the sample iPhone HEIC's.

#include <gtest/gtest.h>

#include <filesystem>

#include "byte_writer.hpp"
#include "maker_note_fixtures.hpp"
#include "platform/image_properties.hpp"
#include "platform/makernotes/apple_maker_note.hpp"
#include "tool_runner.hpp"

namespace {

const std::string kTypicalNote =
    "{1: int 12, 12: [real 0.46875, real -0.25], 17: \"AB-12\", 2: bytes(4), 25: bytes(3), "
    "3: {epoch: int 0, flags: int 1, timescale: int 1000000000, value: int 12607592179125}}";

std::string readRenderedNote(const FixtureBytes& note) {
    const ExactCopy exact(note);
    return renderValue(readAppleMakerNote(exact.span()));
}

TEST(AppleMakerNote, ReadsEveryKindOfEntryInEitherByteOrder) {
    for (const bool littleEndian : {false, true}) {
        EXPECT_EQ(
            readRenderedNote(makeAppleMakerNote(typicalAppleEntries(littleEndian), littleEndian)),
            kTypicalNote)
            << (littleEndian ? "II" : "MM");
    }
}

// The tables lie at namespace scope: inside a test body, GCC 12 takes their vectors'
// destruction for reads of uninitialised memory.
struct EntryCase {
    const char* name;
    std::uint16_t type;
    std::uint32_t count;
    FixtureBytes value;
    std::string expected;
};

const EntryCase kNumericEntries[] = {
    {"BYTE", 1, 1, noteNumbers({200}, 1), "int 200"},
    {"SHORT array", 3, 2, noteNumbers({7, 65535}, 2), "[int 7, int 65535]"},
    {"LONG", 4, 1, noteNumbers({4000000000}, 4), "int 4000000000"},
    {"SBYTE", 6, 1, noteNumbers({0xFE}, 1), "int -2"},
    {"SSHORT", 8, 1, noteNumbers({0xFFF6}, 2), "int -10"},
    {"SLONG pair", 9, 2, noteNumbers({282, 268435490}, 4), "[int 282, int 268435490]"},
    {"RATIONAL", 5, 1, noteNumbers({1, 8}, 4), "real 0.125"},
    {"FLOAT", 11, 1, noteNumbers({0x3FC00000}, 4), "real 1.5"},
    {"DOUBLE", 12, 1, noteNumbers({0x4004000000000000}, 8), "real 2.5"},
    {"text with bytes after its NUL", 2, 6, textBytes(std::string_view("ab\0cd\0", 6)), "\"ab\""},
    {"undefined that only looks like a property list", 7, 8, textBytes("bplist00"), "bytes(8)"},
};

TEST(AppleMakerNote, ReadsEachNumericTypeAsNumbers) {
    for (const auto& c : kNumericEntries)
        EXPECT_EQ(readRenderedNote(makeAppleMakerNote({{5, c.type, c.count, c.value}})),
                  "{5: " + c.expected + "}")
            << c.name;
}

const FixtureBytes kLoopingPlist = makeBinaryPlist({{plistArray({0})}});

const EntryCase kUnreadableEntries[] = {
    {"a rational with a zero denominator", 10, 2, noteNumbers({1, 2, 3, 0}, 4), "{1: int 12}"},
    {"a type TIFF does not define", 99, 1, noteNumbers({1}, 4), "{1: int 12}"},
    {"no values", 4, 0, FixtureBytes(), "{1: int 12}"},
    {"a count past the note", 4, 1000000, noteNumbers({1, 2}, 4), "{1: int 12}"},
    {"four gigabytes of rationals", 5, 0x20000000, noteNumbers({1, 2}, 4), "{1: int 12}"},
    {"a property list that loops: its bytes", 7, static_cast<std::uint32_t>(kLoopingPlist.size()),
     kLoopingPlist, "{1: int 12, 4: bytes(" + std::to_string(kLoopingPlist.size()) + ")}"},
};

// Entries that cannot be read are left out; the others stay.
TEST(AppleMakerNote, LeavesOutEntriesThatCannotBeRead) {
    const NoteEntry kept{1, 9, 1, noteNumbers({12}, 4)};
    for (const auto& c : kUnreadableEntries)
        EXPECT_EQ(readRenderedNote(makeAppleMakerNote({kept, {4, c.type, c.count, c.value}})),
                  c.expected)
            << c.name;
}

TEST(AppleMakerNote, RefusesNotesThatAreNotApplesOrLieAboutTheirDirectory) {
    const FixtureBytes note = makeAppleMakerNote(typicalAppleEntries());
    const struct {
        const char* name;
        FixtureBytes bytes;
        std::string expected;
    } cases[] = {
        {"another maker's header", withByteAt(note, 0, 'X'), "{}"},
        {"no byte-order mark", withByteAt(note, 12, 'X'), "{}"},
        {"a directory count past the note", withByteAt(withByteAt(note, 14, 0xFF), 15, 0xFF), "{}"},
        {"the header alone", FixtureBytes(note.begin(), note.begin() + 14), "{}"},
        {"empty", {}, "{}"},
        {"the same tag twice: the first wins",
         makeAppleMakerNote({{1, 9, 1, noteNumbers({1}, 4)}, {1, 9, 1, noteNumbers({2}, 4)}}),
         "{1: int 1}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readRenderedNote(c.bytes), c.expected) << c.name;
}

// A note cut anywhere shows only entries whose bytes are all there, each as the whole note
// shows it, and nothing is read past its end (the sanitizer build checks the exact-size copies).
TEST(AppleMakerNote, ANoteCutAnywhereKeepsOnlyWholeEntries) {
    const FixtureBytes note = makeAppleMakerNote(typicalAppleEntries());
    const ExactCopy whole(note);
    const MetadataValue::Dictionary all = readAppleMakerNote(whole.span());
    for (std::size_t length = 0; length < note.size(); ++length) {
        const ExactCopy exact(note, length);
        for (const auto& [key, value] : readAppleMakerNote(exact.span())) {
            ASSERT_TRUE(all.contains(key)) << length;
            EXPECT_EQ(renderValue(value), renderValue(all.at(key))) << length << " " << key;
        }
    }
}

TEST(AppleMakerNote, MergedIntoTheImagePropertiesFromTheExifMakerNote) {
    ImageReading reading;
    const FixtureBytes note = makeAppleMakerNote(typicalAppleEntries());
    Exiv2::DataValue value(Exiv2::undefined);
    value.read(note.data(), static_cast<long>(note.size()));
    reading.exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &value);
    const MetadataValue::Dictionary properties = mergeImageProperties(reading);
    ASSERT_TRUE(properties.contains("{MakerApple}"));
    EXPECT_EQ(renderValue(properties.at("{MakerApple}")), kTypicalNote);

    ImageReading other;
    const FixtureBytes canon = makeCanonExif(true).tiff;
    value.read(canon.data(), static_cast<long>(canon.size()));
    other.exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &value);
    EXPECT_FALSE(mergeImageProperties(other).contains("{MakerApple}"));
}

TEST(AppleMakerNote, ReportedFromAJpeg) {
    ScratchFolder folder;
    const std::string path = folder / "iphone.jpg";
    writeFile(path, makeJpegWithMakerNote("Apple", makeAppleMakerNote(typicalAppleEntries())));
    const ToolRun run = runTool({path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(findMissingRecords(
                  run.out,
                  {"MakerApple / 1\t12", "MakerApple / 12[1]\t0.46875", "MakerApple / 12[2]\t-0.25",
                   "MakerApple / 17\tAB-12", "MakerApple / 2\t<4 bytes of binary data>",
                   "MakerApple / 25\t<3 bytes of binary data>", "MakerApple / 3 / epoch\t0",
                   "MakerApple / 3 / flags\t1", "MakerApple / 3 / timescale\t1000000000",
                   "MakerApple / 3 / value\t12607592179125", "TIFF / Make\tApple"}),
              "");
}

// Every kind of property-list object is a value, and an array's elements keep their
// positions after one of any kind.
TEST(AppleMakerNote, ReportsEveryKindOfPropertyListObject) {
    const FixtureBytes plist = makeBinaryPlist(
        {{plistDictionary({{1, 5}, {2, 6}, {3, 7}, {4, 8}, {9, 10}}), plistAscii("mixed"),
          plistAscii("date"), plistAscii("u64max"), plistAscii("uid"), plistArray({11, 6, 12}),
          plistDate(730902896.25), plistInteger16(0, UINT64_MAX), FixtureBytes{0x80, 5},
          plistAscii("null"), FixtureBytes{0x00}, plistInteger(1, 0), plistAscii("after")}});
    ScratchFolder folder;
    const std::string path = folder / "iphone.jpg";
    writeFile(path, makeJpegWithMakerNote(
                        "Apple", makeAppleMakerNote(
                                     {{8, 7, static_cast<std::uint32_t>(plist.size()), plist}})));
    const ToolRun run = runTool({path});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(findMissingRecords(run.out, {"MakerApple / 8 / date\t2024-02-29 12:34:56 +0000",
                                           "MakerApple / 8 / mixed[1]\t1",
                                           "MakerApple / 8 / mixed[2]\t2024-02-29 12:34:56 +0000",
                                           "MakerApple / 8 / mixed[3]\tafter",
                                           "MakerApple / 8 / null\t<1 bytes of binary data>",
                                           "MakerApple / 8 / u64max\t18446744073709551615",
                                           "MakerApple / 8 / uid\t5"}),
              "");
}

TEST(AppleMakerNote, ReportedFromTheSampleIphoneHeic) {
    const std::filesystem::path sample =
        std::filesystem::path(IMGMETA_SAMPLES_DIR) / "camera/IMG_5195.HEIC";
    if (!std::filesystem::exists(sample)) GTEST_SKIP() << "no sample at " << sample;
    const ToolRun run = runTool({sample.string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(findMissingRecords(run.out, {"MakerApple / 1\t12",
                                           "MakerApple / 17\t570F1469-09C7-4E50-9875-05F21D5BD166",
                                           "MakerApple / 2\t<512 bytes of binary data>",
                                           "MakerApple / 3 / timescale\t1000000000",
                                           "MakerApple / 35[2]\t268435538"}),
              "");
}

} // namespace
