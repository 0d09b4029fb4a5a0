// SPDX-License-Identifier: GPL-2.0-or-later
#include "makernote/sony_shutter_count.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "arw_builder.hpp"
#include "tool_runner.hpp"
#include "unprivileged.hpp"

namespace {

constexpr std::uint32_t kDefaultCount = 2 + 3 * 256 + 4 * 65536;  // stored bytes 8, 27, 64

// The core on an allocation of exactly the file's size, so that the sanitizer build reports
// any read past the end.
std::optional<std::uint32_t> countFromExactBytes(const std::vector<std::uint8_t>& file) {
    const auto exact = std::make_unique<std::uint8_t[]>(file.size());
    std::copy(file.begin(), file.end(), exact.get());
    return readSonyARWShutterCountFromBytes({exact.get(), file.size()});
}

std::string orderName(bool littleEndian) { return littleEndian ? "II" : "MM"; }

// decipherSonyByte

TEST(DecipherSonyByte, KnownValues) {
    const std::pair<int, int> table[] = {{0, 0},     {1, 1},     {2, 50},    {8, 2},     {27, 3},    {64, 4},
                                         {18, 240},  {235, 241}, {155, 242}, {33, 243},  {124, 244}, {185, 245},
                                         {222, 246}, {241, 247}, {248, 248}, {249, 249}, {250, 250}, {251, 251},
                                         {252, 252}, {253, 253}, {254, 254}, {255, 255}};
    for (const auto& [stored, plain] : table)
        EXPECT_EQ(decipherSonyByte(static_cast<std::uint8_t>(stored)), plain) << "stored " << stored;
}

TEST(DecipherSonyByte, FixedPoints) {
    for (const int stored : {0, 1, 82, 83, 84, 165, 166, 167, 248, 249, 250, 251, 252, 253, 254, 255})
        EXPECT_EQ(decipherSonyByte(static_cast<std::uint8_t>(stored)), stored) << "stored " << stored;
}

TEST(DecipherSonyByte, InvertsCubingModulo249) {
    // Every stored byte below 249 gives a value below 249 whose cube is that byte, so the map
    // is a bijection on 0..248.
    for (std::uint32_t stored = 0; stored < 249; ++stored) {
        const std::uint32_t plain = decipherSonyByte(static_cast<std::uint8_t>(stored));
        EXPECT_LT(plain, 249u);
        EXPECT_EQ(plain * plain * plain % 249, stored) << "stored " << stored;
    }
}

// readSonyARWShutterCount on files written by the test

struct CountCase {
    const char* name;
    const char* fileName;  // relative to a fresh folder; parent folders are made
    std::optional<std::string> model;
    ArwLayout layout;      // littleEndian is set by the byte order under test
    std::optional<std::uint32_t> expected;
};

// Names the row in test listings.
void PrintTo(const CountCase& row, std::ostream* out) { *out << row.name; }

const std::string kModel = "ILCE-7RM5";

// Default layout: an 18-byte maker-note directory followed by 62 data bytes, 80 bytes in all;
// the file ends with the maker note.
const CountCase kCountCases[] = {
    // Gates: checked before the file is read, so a valid file still gives nothing.
    {"ValidFile", "photo.ARW", kModel, {}, kDefaultCount},
    {"LowerCaseExtension", "photo.arw", kModel, {}, kDefaultCount},
    {"MixedCaseExtension", "photo.Arw", kModel, {}, kDefaultCount},
    {"PeriodsBeforeTheExtension", "my.photo.v2.ARW", kModel, {}, kDefaultCount},
    {"FolderWithPeriodAndArwFile", "shots.d/photo.arw", kModel, {}, kDefaultCount},
    {"ModelInOtherLetterCase", "photo.ARW", "ilce-7rm5", {}, std::nullopt},
    {"ModelWithTrailingSpace", "photo.ARW", "ILCE-7RM5 ", {}, std::nullopt},
    {"OtherModel", "photo.ARW", "ILCE-7RM4", {}, std::nullopt},
    {"ModelAbsent", "photo.ARW", std::nullopt, {}, std::nullopt},
    {"ModelEmpty", "photo.ARW", "", {}, std::nullopt},
    {"LaterExtension", "photo.arw.bak", kModel, {}, std::nullopt},
    {"OtherExtension", "photo.jpg", kModel, {}, std::nullopt},
    {"LongerExtension", "photo.arwx", kModel, {}, std::nullopt},
    {"NoExtension", "photo", kModel, {}, std::nullopt},
    {"EmptyExtension", "photo.", kModel, {}, std::nullopt},
    {"HiddenNameOnly", ".arw", kModel, {}, std::nullopt},
    {"ExtensionOnlyOnTheFolder", "shots.arw/photo", kModel, {}, std::nullopt},

    // Header.
    {"EmptyFile", "photo.ARW", kModel, {.truncateTo = 0}, std::nullopt},
    {"SevenBytes", "photo.ARW", kModel, {.truncateTo = 7}, std::nullopt},
    {"HeaderOnly", "photo.ARW", kModel, {.truncateTo = 8}, std::nullopt},
    {"MarkIM", "photo.ARW", kModel, {.byteOrderMark = std::array<std::uint8_t, 2>{'I', 'M'}}, std::nullopt},
    {"MarkMI", "photo.ARW", kModel, {.byteOrderMark = std::array<std::uint8_t, 2>{'M', 'I'}}, std::nullopt},
    {"MarkLowerCase", "photo.ARW", kModel, {.byteOrderMark = std::array<std::uint8_t, 2>{'i', 'i'}}, std::nullopt},
    {"Magic43", "photo.ARW", kModel, {.magic = 43}, std::nullopt},
    {"MagicInTheOtherByteOrder", "photo.ARW", kModel, {.magic = 0x2A00}, std::nullopt},

    // IFD0. With 100 padding bytes and a cut at 200, the file ends at 200 in zero padding.
    {"Ifd0AtTheEnd", "photo.ARW", kModel, {.ifd0Offset = 200, .trailingPadding = 100, .truncateTo = 200}, std::nullopt},
    {"Ifd0OneByteBeforeTheEnd", "photo.ARW", kModel, {.ifd0Offset = 199, .trailingPadding = 100, .truncateTo = 200},
     std::nullopt},
    {"Ifd0WithZeroEntriesAtTheEnd", "photo.ARW", kModel,
     {.ifd0Offset = 198, .trailingPadding = 100, .truncateTo = 200}, std::nullopt},
    {"Ifd0FarBeyondTheEnd", "photo.ARW", kModel, {.ifd0Offset = 0xFFFFFFFF}, std::nullopt},
    {"Ifd0WithNoEntries", "photo.ARW", kModel, {.ifd0EntryCount = 0}, std::nullopt},
    {"Ifd0EntriesPastTheEnd", "photo.ARW", kModel, {.ifd0EntryCount = 0xFFFF}, std::nullopt},
    {"Ifd0CutInsideItsEntries", "photo.ARW", kModel, {.truncateTo = 60}, std::nullopt},

    // Exif IFD pointer: only the first 0x8769 entry counts.
    {"TwoValidPointers", "photo.ARW", kModel, {.extraPointerEntry = true}, kDefaultCount},
    {"PointerOfTypeIfdBeforeAValidOne", "photo.ARW", kModel, {.pointerType = 13, .extraPointerEntry = true},
     std::nullopt},
    {"PointerOfCount2BeforeAValidOne", "photo.ARW", kModel, {.pointerCount = 2, .extraPointerEntry = true},
     std::nullopt},
    {"PointerOfTypeShort", "photo.ARW", kModel, {.pointerType = 3}, std::nullopt},
    {"PointerOfCount0", "photo.ARW", kModel, {.pointerCount = 0}, std::nullopt},

    // Maker note.
    {"MakerNoteOfTypeAscii", "photo.ARW", kModel, {.makerNoteType = 2}, std::nullopt},
    {"MakerNoteOfCount4", "photo.ARW", kModel, {.makerNoteCount = 4}, std::nullopt},
    {"MakerNotePastTheEnd", "photo.ARW", kModel, {.makerNoteCount = 81}, std::nullopt},
    {"MakerNoteDirectoryPastTheMakerNoteButInsideTheFile", "photo.ARW", kModel,
     {.makerNoteEntryCount = 7, .trailingPadding = 200}, std::nullopt},
    {"MakerNoteOneByteShorterThanItsDirectory", "photo.ARW", kModel,
     {.makerNoteCount = 13, .trailingPadding = 200}, std::nullopt},
    {"MakerNoteHoldingOnlyItsDirectory", "photo.ARW", kModel, {.makerNoteCount = 14}, std::nullopt},
    {"MakerNoteWithZeroEntries", "photo.ARW", kModel, {.makerNoteEntryCount = 0}, std::nullopt},

    // The 0x9050 entry and its data.
    {"DataOfTypeAscii", "photo.ARW", kModel, {.dataType = 2}, std::nullopt},
    {"DataStartingOneByteBeforeTheMakerNote", "photo.ARW", kModel, {.dataStartsBeforeMakerNote = 1}, std::nullopt},
    {"DataOneBytePastTheMakerNoteButInsideTheFile", "photo.ARW", kModel,
     {.makerNoteCount = 79, .trailingPadding = 8}, std::nullopt},
    {"Data61Bytes", "photo.ARW", kModel, {.dataCount = 61}, std::nullopt},
    {"Data62Bytes", "photo.ARW", kModel, {.dataCount = 62}, kDefaultCount},
    {"Data300Bytes", "photo.ARW", kModel, {.dataCount = 300}, kDefaultCount},
    {"FileCutOneByteBeforeTheDataEnds", "photo.ARW", kModel, {.truncateTo = 187}, std::nullopt},

    // The count's bytes, least significant first in either byte order.
    {"Stored8And27And64", "photo.ARW", kModel, {.storedCount = {8, 27, 64}}, 2 + 3 * 256 + 4 * 65536},
    {"StoredAllFF", "photo.ARW", kModel, {.storedCount = {0xFF, 0xFF, 0xFF}}, 16777215},
    {"StoredAllZero", "photo.ARW", kModel, {.storedCount = {0, 0, 0}}, 0},
    {"StoredMixed", "photo.ARW", kModel, {.storedCount = {249, 2, 18}}, 249 + 50 * 256 + 240 * 65536},
    {"TrailingOddPadding", "photo.ARW", kModel, {.trailingPadding = 3}, kDefaultCount},
};

class ShutterCountTest : public testing::TestWithParam<std::tuple<CountCase, bool>> {};

TEST_P(ShutterCountTest, ReadsTheCountOnlyFromAWellFormedIlce7rm5ArwFile) {
    const auto& [c, littleEndian] = GetParam();
    ArwLayout layout = c.layout;
    layout.littleEndian = littleEndian;
    const std::vector<std::uint8_t> bytes = buildSyntheticARW(layout);

    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path path = scratch.path / c.fileName;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(writeBytesToFile(path.string(), bytes));

    EXPECT_EQ(readSonyARWShutterCount(path.string(), c.model), c.expected);
    // The core gives the same answer from the bytes whenever the gates pass.
    if (c.expected) {
        EXPECT_EQ(countFromExactBytes(bytes), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, ShutterCountTest,
                         testing::Combine(testing::ValuesIn(kCountCases), testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    orderName(std::get<1>(info.param));
                         });

TEST(ReadSonyARWShutterCount, BigEndianTwinGivesTheSameCount) {
    for (const std::array<std::uint8_t, 3> stored :
         {std::array<std::uint8_t, 3>{8, 27, 64}, {0xFF, 0, 0}, {0, 0, 0xFF}, {2, 155, 33}}) {
        const auto little = countFromExactBytes(buildSyntheticARW({.littleEndian = true, .storedCount = stored}));
        const auto big = countFromExactBytes(buildSyntheticARW({.littleEndian = false, .storedCount = stored}));
        ASSERT_TRUE(little.has_value());
        EXPECT_EQ(little, big);
    }
}

// Files that are not regular, or not there, count as empty; none may block the call.
TEST(ReadSonyARWShutterCount, NothingFromWhatIsNotAReadableRegularFile) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string fifo = (scratch / "fifo/x.ARW").string();
    const std::string folder = (scratch / "folder/x.ARW").string();
    const std::string empty = (scratch / "empty/x.ARW").string();
    const std::string missing = (scratch / "missing/x.ARW").string();
    const std::string linkToFifo = (scratch / "link/x.ARW").string();
    for (const char* sub : {"/fifo", "/folder", "/empty", "/link"})
        ASSERT_EQ(mkdir((scratch.path.string() + sub).c_str(), 0700), 0);
    // No writer ever opens the FIFO: a reader that opened it would wait forever.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_TRUE(writeBytesToFile(empty, {}));
    ASSERT_EQ(symlink(fifo.c_str(), linkToFifo.c_str()), 0);

    for (const std::string& path : {fifo, folder, empty, missing, linkToFifo})
        EXPECT_EQ(readSonyARWShutterCount(path, kModel), std::nullopt) << path;
}

// Run without privileges, so that the permission bits bind also when the suite runs as
// root.
TEST(ReadSonyARWShutterCount, NothingFromAFileThatMayNotBeRead) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    openToEveryone(scratch.path.string());
    const std::string locked = (scratch / "locked.ARW").string();
    const std::string open = (scratch / "open.ARW").string();
    ASSERT_TRUE(writeBytesToFile(locked, buildSyntheticARW({})));
    ASSERT_TRUE(writeBytesToFile(open, buildSyntheticARW({})));
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(chmod(open.c_str(), 0444), 0);
    // 1: the locked file gave a count; 2: the open one gave none.
    EXPECT_EQ(runUnprivileged([&] {
                  if (readSonyARWShutterCount(locked, kModel).has_value()) return 1;
                  return readSonyARWShutterCount(open, kModel) == kDefaultCount ? 0 : 2;
              }),
              0);
}

TEST(ReadSonyARWShutterCount, FollowsASymbolicLinkToARegularFile) {
    // The gate looks at the name given, the bytes come from the link's target.
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string target = (scratch / "target.bin").string();
    const std::string link = (scratch / "x.ARW").string();
    ASSERT_TRUE(writeBytesToFile(target, buildSyntheticARW({})));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(readSonyARWShutterCount(link, kModel), kDefaultCount);
    EXPECT_EQ(readSonyARWShutterCount(target, kModel), std::nullopt);
}

// The byte-span core on damaged files: every read stays inside the bytes.

TEST(ReadSonyARWShutterCountFromBytes, EveryShorterPrefixGivesNothing) {
    for (const bool littleEndian : {true, false}) {
        const std::vector<std::uint8_t> full = buildSyntheticARW({.littleEndian = littleEndian});
        // The maker note ends the file, so any cut removes part of what the count needs.
        for (std::size_t length = 0; length < full.size(); ++length) {
            const std::vector<std::uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
            EXPECT_EQ(countFromExactBytes(prefix), std::nullopt) << orderName(littleEndian) << " length " << length;
        }
        EXPECT_EQ(countFromExactBytes(full), kDefaultCount);
    }
}

TEST(ReadSonyARWShutterCountFromBytes, EverySingleByteDamageStaysInBoundsAndWithin24Bits) {
    for (const bool littleEndian : {true, false}) {
        const std::vector<std::uint8_t> full = buildSyntheticARW({.littleEndian = littleEndian});
        for (std::size_t at = 0; at < full.size(); ++at) {
            for (const std::uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF}) {
                std::vector<std::uint8_t> damaged = full;
                damaged[at] = value;
                const std::optional<std::uint32_t> count = countFromExactBytes(damaged);
                if (count) {
                    EXPECT_LT(*count, 1u << 24) << "byte " << at << " set to " << int{value};
                }
            }
        }
    }
}

}  // namespace
