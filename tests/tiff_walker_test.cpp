// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/tiff_walker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "formats/tiff_tags.hpp"
#include "tiff_writer.hpp"

namespace {

// The largest count, offset and index the cases store or pass; adding to it or multiplying it
// wraps.
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// TIFF layouts written by the tests.

struct EntrySpec {
    std::uint16_t tag;
    std::uint16_t type;
    std::vector<std::uint64_t> values;             // each written with the type's size
    // When not empty these replace values: buildTiff turns each index into the stored offset of
    // that directory, so a spec can point forwards, backwards or at itself.
    std::vector<int> directories = {};             // a pointer: the offsets of these directories
    // Written in place of the true number of elements. The bytes laid out still follow values, so
    // the rest of the file does not move.
    std::optional<std::uint64_t> storedCount = {}; // a count that lies
    // Written in place of the offset or the in-line value. A value too large for its entry is
    // still laid out after the directory, where nothing then points to it.
    std::optional<std::uint64_t> storedField = {}; // a value field that lies
};

struct DirectorySpec {
    std::vector<EntrySpec> entries;
    // An index into the list of directories; a negative one is written as offset 0, which ends the
    // chain.
    int next = -1; // the next chain directory
    // Replaces the entry count in the file only; the entries themselves are all written.
    std::optional<std::uint64_t> storedCount = {};
};

struct Layout {
    const char* name;
    ByteOrder order;
    bool big;
};

// Both byte orders in both formats. The tests that take a Layout run over this table, so expected
// logs name directories by index rather than by offsets, which differ between the formats.
const Layout kLayouts[] = {
    {"ClassicII", ByteOrder::littleEndian, false},
    {"ClassicMM", ByteOrder::bigEndian, false},
    {"BigII", ByteOrder::littleEndian, true},
    {"BigMM", ByteOrder::bigEndian, true},
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

// The width of the entry count that opens a directory.
unsigned countWidth(const Layout& layout) {
    return layout.big ? 8 : 2;
}
// The width of an entry's value field and also of the next-directory offset. A value up to this
// size is stored in its entry, so it decides what is in line: 6 bytes are not in classic TIFF but
// are in BigTIFF.
unsigned fieldWidth(const Layout& layout) {
    return layout.big ? 8 : 4;
}
std::uint64_t entrySize(const Layout& layout) {
    return layout.big ? kBigTiffEntrySize : kTiffEntrySize;
}

struct BuiltTiff {
    std::vector<std::uint8_t> bytes;
    // In the order of the specs, so index 3 here is the directory the logs call "d3".
    std::vector<std::uint64_t> directoryAt; // absolute
    std::uint64_t lead = 0;                 // where the header lies; stored offsets count from here
    // Read back from the finished bytes by readTiffHeader, so the walks start from what the reader
    // makes of them.
    TiffHeader header;
};

// The size of what is really laid out: the elements times the size of the type, without regard to
// a storedCount that lies.
std::uint64_t valueBytes(const EntrySpec& entry) {
    const std::size_t elements = entry.directories.empty() ? entry.values.size() : entry.directories.size();
    return elements * tiffTypeSize(entry.type);
}

// Uses the same threshold as the in-line choice in buildTiff. If the two differed, the directory
// positions worked out beforehand would not match the bytes written.
std::uint64_t outOfLineBytes(const DirectorySpec& directory, const Layout& layout) {
    std::uint64_t total = 0;
    for (const auto& entry : directory.entries)
        if (valueBytes(entry) > fieldWidth(layout)) total += valueBytes(entry);
    return total;
}

// A header, then each directory followed by its values that do not fit in their entries.
BuiltTiff buildTiff(const std::vector<DirectorySpec>& directories, const Layout& layout, std::uint64_t lead = 0) {
    // Works in two passes. The first computes where every directory will lie, because a pointer
    // may name a directory that comes later; the second writes the bytes using those positions.
    BuiltTiff built;
    built.lead = lead;
    std::uint64_t at = lead + (layout.big ? 16 : 8);
    for (const auto& directory : directories) {
        built.directoryAt.push_back(at);
        // For the first directory of kFull in classic TIFF this adds 2 + 5 * 12 + 4 = 66 bytes,
        // then 6 for the Make text and 8 for two SubIFDs offsets: from 8 the next directory lands
        // at 88.
        at += countWidth(layout) + directory.entries.size() * entrySize(layout) + fieldWidth(layout) +
              outOfLineBytes(directory, layout);
    }
    // Turns an index into the offset as the file stores it, counted from the header. It reads
    // directoryAt, so it can be used only after the first pass.
    const auto stored = [&](int index) { return built.directoryAt[static_cast<std::size_t>(index)] - lead; };

    FixtureBytes out;
    // Bytes before the header, so that offsets counted from the header differ from positions in
    // the file.
    appendFill(out, lead);
    appendText(out, layout.order == ByteOrder::littleEndian ? "II" : "MM");
    if (layout.big) {
        appendU16(out, kTiffMagicBig, layout.order);
        // A BigTIFF header states the size of its offsets, 8, followed by a field that must be 0;
        // then comes an 8-byte offset.
        appendU16(out, 8, layout.order);
        appendU16(out, 0, layout.order);
        appendU64(out, stored(0), layout.order);
    } else {
        appendU16(out, kTiffMagicClassic, layout.order);
        appendU32(out, stored(0), layout.order);
    }
    for (std::size_t d = 0; d < directories.size(); ++d) {
        const DirectorySpec& directory = directories[d];
        // Checks that the first pass and the writing agree; a mismatch would make the stored
        // pointers miss their directories.
        EXPECT_EQ(out.size(), built.directoryAt[d]);
        // Collects the values that do not fit in their entries. They are held back because the
        // remaining entries and the next-directory offset come first.
        FixtureBytes data;
        const std::uint64_t dataAt = built.directoryAt[d] + countWidth(layout) +
                                     directory.entries.size() * entrySize(layout) + fieldWidth(layout);
        appendUnsigned(out, directory.storedCount.value_or(directory.entries.size()),
                       countWidth(layout), layout.order);
        for (const auto& entry : directory.entries) {
            // A copy, since pointer entries replace the elements with offsets and the spec is
            // const.
            std::vector<std::uint64_t> elements = entry.values;
            if (!entry.directories.empty()) {
                elements.clear();
                for (const int target : entry.directories)
                    elements.push_back(stored(target));
            }
            FixtureBytes value;
            for (const auto element : elements)
                appendUnsigned(value, element, unsigned(tiffTypeSize(entry.type)), layout.order);
            appendTiffEntryHead(out, entry.tag, entry.type,
                                entry.storedCount.value_or(elements.size()), layout.order,
                                layout.big);
            // Decided by the bytes really built, not by storedCount, so an entry with a false
            // count keeps its normal place.
            const bool inLine = value.size() <= fieldWidth(layout);
            if (entry.storedField) {
                appendUnsigned(out, *entry.storedField, fieldWidth(layout), layout.order);
            } else if (inLine) {
                // Pads with zeros after the value in both byte orders: a short value stands at the
                // start of the field, as TIFF requires.
                value.resize(fieldWidth(layout));
                appendBytes(out, value);
            } else {
                // The value will be appended at the current end of data. With lead 100 and dataAt
                // 174, the first one is stored as offset 74.
                appendUnsigned(out, dataAt + data.size() - lead, fieldWidth(layout), layout.order);
            }
            // Done even when storedField was written, because outOfLineBytes has already counted
            // these bytes.
            if (!inLine) appendBytes(data, value);
        }
        appendUnsigned(out, directory.next < 0 ? 0 : stored(directory.next), fieldWidth(layout),
                       layout.order);
        appendBytes(out, data);
    }
    built.bytes = out;
    // The reading starts at the header, past the lead. value() throws if the header is rejected,
    // so a badly built file does not go on into a walk.
    built.header = readTiffHeader(spanFrom(built.bytes, lead)).value();
    return built;
}

// A handler that logs what it is shown, naming directories by their index in the layout
// ("d3") and pointer values by the directory they name, and answers the steps it is told.

const char* kindName(TiffDirectoryKind kind) {
    // No default branch, so a compiler can point out an enumerator added without a name here; "?"
    // is left for a value outside the enumeration.
    switch (kind) {
    case TiffDirectoryKind::chain: return "chain";
    case TiffDirectoryKind::subImage: return "subImage";
    case TiffDirectoryKind::exif: return "exif";
    case TiffDirectoryKind::gps: return "gps";
    case TiffDirectoryKind::interoperability: return "interoperability";
    }
    return "?";
}

struct Recorder : TiffHandler {
    // A reference, so the BuiltTiff must outlive the recorder.
    const BuiltTiff& built;
    std::map<std::string, WalkStep> directorySteps; // by directory name
    std::map<std::string, WalkStep> entrySteps;     // by "d0 34665"
    // One line for each callback, in the order of the calls; comparing it with an expected log
    // checks order and content together.
    std::vector<std::string> log;
    std::vector<TiffDirectory> directories;
    // Copies of what was shown. Their values are spans into the bytes walked, so a test that reads
    // them after the walk must keep those bytes alive.
    std::vector<TiffEntry> entries;

    explicit Recorder(const BuiltTiff& tiff) : built(tiff) {}

    // Gives "d" and the index for an absolute offset where a directory was built, otherwise "@"
    // and the offset itself, as in "@0".
    std::string nameOf(std::uint64_t offset) const {
        const auto found = std::find(built.directoryAt.begin(), built.directoryAt.end(), offset);
        // Appended rather than concatenated: GCC 12 warns falsely about a literal + std::string.
        std::string name(found == built.directoryAt.end() ? "@" : "d");
        name += std::to_string(found == built.directoryAt.end() ? offset : found - built.directoryAt.begin());
        return name;
    }

    std::string valueText(const TiffEntry& entry) const {
        // "-" marks a value that could not be had, which differs from the empty text of a value
        // with no elements.
        if (!entry.value) return "-";
        if (entry.type == kTiffTypeAscii) {
            std::string text(asChars(*entry.value));
            // NULs become dots so that the terminator shows in the log: "Maker" with its NUL reads
            // 'Maker.'.
            std::replace(text.begin(), text.end(), '\0', '.');
            return '\'' + text + '\'';
        }
        // Reading element 0 tells whether the type holds integers; if not, only the size is
        // logged, as "8B" for a rational. An entry without elements has no element 0 either, so
        // the count is tested to keep it out of this branch.
        if (!readTiffUnsigned(entry, built.header.order) && entry.count > 0)
            return std::to_string(entry.value->size()) + "B";
        const bool pointer = entry.tag == kTiffTagExifIfd || entry.tag == kTiffTagGpsIfd ||
                             entry.tag == kTiffTagSubIfds || entry.tag == kTiffTagInteroperabilityIfd;
        std::string text;
        for (std::uint64_t k = 0; k < entry.count; ++k) {
            const std::uint64_t element = *readTiffUnsigned(entry, built.header.order, k);
            if (k > 0) text += ',';
            // Pointer values count from the header while nameOf expects absolute offsets, hence
            // the lead. The base given in the walk options plays no part here.
            text += pointer ? nameOf(element + built.lead) : std::to_string(element);
        }
        return text;
    }

    WalkStep enterDirectory(const TiffDirectory& directory) override {
        directories.push_back(directory);
        const std::string name = nameOf(directory.offset);
        // Kind, page, depth and entry count: "enter d2 interoperability p0 z2 n1" is a directory
        // of one entry, two levels below page 0.
        log.push_back("enter " + name + " " + kindName(directory.kind) + " p" + std::to_string(directory.page) + " z" +
                      std::to_string(directory.depth) + " n" + std::to_string(directory.entryCount));
        // A directory without a step of its own gets proceed. The line is logged before the step
        // is answered, so a skipped or stopping directory still appears as entered.
        const auto step = directorySteps.find(name);
        return step == directorySteps.end() ? WalkStep::proceed : step->second;
    }

    WalkStep visitEntry(const TiffDirectory& directory, const TiffEntry& entry) override {
        entries.push_back(entry);
        // The same text serves as the start of the log line and as the key of entrySteps, for
        // instance "d0 34665".
        const std::string key = nameOf(directory.offset) + " " + std::to_string(entry.tag);
        log.push_back(key + "=" + valueText(entry));
        const auto step = entrySteps.find(key);
        return step == entrySteps.end() ? WalkStep::proceed : step->second;
    }
};

using Log = std::vector<std::string>;

// Starts at the absolute position of the first directory, so a base in the options affects only
// the offsets read during the walk.
Log walkLog(const BuiltTiff& built, const TiffWalkOptions& options = {}) {
    Recorder recorder(built);
    walkTiffFrom(built.bytes, built.directoryAt.at(0), built.header, recorder, options);
    return recorder.log;
}

// A directory of one entry.
const DirectorySpec kLeaf = {{{kTiffTagImageWidth, kTiffTypeShort, {1}}}};

// IFD0 with SubIFDs, Exif (with interoperability) and GPS, then IFD1 in the chain.
const std::vector<DirectorySpec> kFull = {
    {{{kTiffTagImageWidth, kTiffTypeShort, {640}},
      {kTiffTagMake, kTiffTypeAscii, {'M', 'a', 'k', 'e', 'r', 0}},
      {kTiffTagSubIfds, kTiffTypeLong, {}, {4, 5}},
      {kTiffTagExifIfd, kTiffTypeLong, {}, {1}},
      {kTiffTagGpsIfd, kTiffTypeLong, {}, {3}}},
     6},
    {{{33434, kTiffTypeRational, {0x00000001000000FAull}}, {kTiffTagInteroperabilityIfd, kTiffTypeIfd, {}, {2}}}},
    {{{1, kTiffTypeAscii, {'R', '9', '8', 0}}}},
    {{{0, kTiffTypeByte, {2, 3, 0, 0}}}},
    {{{kTiffTagImageWidth, kTiffTypeLong, {1024}}}},
    {{{kTiffTagImageWidth, kTiffTypeLong, {160}}}},
    {{{kTiffTagCompression, kTiffTypeShort, {6}}, {kTiffTagJpegInterchangeFormat, kTiffTypeLong, {4096}}}},
};

// Pointed directories follow in the order of the entries that name them: d4 and d5 before d1,
// because the SubIFDs entry precedes the Exif one. d2 comes right after d1, whose entry points to
// it, and the chain goes on only after d3. The 7 entering lines and 13 entry lines are what the
// budget and step cases count.
const Log kFullLog = {
    "enter d0 chain p0 z0 n5",
    "d0 256=640",
    "d0 271='Maker.'",
    "d0 330=d4,d5",
    "d0 34665=d1",
    "d0 34853=d3",
    "enter d4 subImage p0 z1 n1",
    "d4 256=1024",
    "enter d5 subImage p0 z1 n1",
    "d5 256=160",
    "enter d1 exif p0 z1 n2",
    "d1 33434=8B",
    "d1 40965=d2",
    "enter d2 interoperability p0 z2 n1",
    "d2 1='R98.'",
    "enter d3 gps p0 z1 n1",
    "d3 0=2,3,0,0",
    "enter d6 chain p1 z0 n2",
    "d6 259=6",
    "d6 513=4096",
};

bool isEnterLine(const std::string& line) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    return line.rfind("enter ", 0) == 0;
}

// The directory a line of kFullLog is about.
std::string directoryOfLine(const std::string& line) {
    // Takes two characters, "d" and one digit, which suffices for the seven directories of kFull.
    return isEnterLine(line) ? line.substr(6, 2) : line.substr(0, 2);
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The lines of the full log that belong to the named directories.
Log linesOf(const std::vector<std::string>& names) {
    // Keeps the order of the full log, whatever the order of the names passed, so callers may list
    // them by index.
    Log kept;
    for (const auto& line : kFullLog)
        if (contains(names, directoryOfLine(line))) kept.push_back(line);
    return kept;
}

Log firstLines(std::size_t count) {
    // The count must not exceed the length of kFullLog, 20, or the range would run past its end.
    return Log(kFullLog.begin(), kFullLog.begin() + static_cast<std::ptrdiff_t>(count));
}

// Each case of a table in each layout.
template <typename Case, std::size_t N> auto inEveryLayout(const Case (&cases)[N]) {
    return testing::Combine(testing::ValuesIn(cases), testing::ValuesIn(kLayouts));
}

// Names the test of a case in a layout: "Case_Layout".
const auto caseAndLayoutName = [](const auto& info) {
    // Both parts consist of letters and digits, as GoogleTest requires of the names joined here.
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
};

class TiffWalkLayoutTest : public testing::TestWithParam<Layout> {};

INSTANTIATE_TEST_SUITE_P(EveryLayout, TiffWalkLayoutTest, testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Headers

struct HeaderCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<TiffHeader> expected;
};

TEST(ReadTiffHeader, AcceptsClassicBigAndRawMakersLayoutsOnly) {
    constexpr auto II = ByteOrder::littleEndian;
    constexpr auto MM = ByteOrder::bigEndian;
    // The reader judges the form of the header only: ClassicLargestOffset and Panasonic name
    // directories far beyond their 8 bytes and are still accepted. Whether a directory lies in the
    // file is left to the walk.
    const HeaderCase cases[] = {
        {"ClassicII", {'I', 'I', 42, 0, 8, 0, 0, 0}, TiffHeader{II, false, 42, 8}},
        {"ClassicMM", {'M', 'M', 0, 42, 0, 0, 1, 2}, TiffHeader{MM, false, 42, 0x102}},
        {"ClassicLargestOffset", {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0xFF}, TiffHeader{II, false, 42, 0xFFFFFFFF}},
        {"BigII", {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 1}, TiffHeader{II, true, 43, 0x0100000000000010}},
        {"BigMM", {'M', 'M', 0, 43, 0, 8, 0, 0, 1, 0, 0, 0, 0, 0, 0, 16}, TiffHeader{MM, true, 43, 0x0100000000000010}},
        {"OlympusRO", {'I', 'I', 'R', 'O', 8, 0, 0, 0}, TiffHeader{II, false, kTiffMagicOlympusRO, 8}},
        {"OlympusRS", {'I', 'I', 'R', 'S', 8, 0, 0, 0}, TiffHeader{II, false, kTiffMagicOlympusRS, 8}},
        {"Panasonic", {'I', 'I', 'U', 0, 24, 0, 0, 0}, TiffHeader{II, false, kTiffMagicPanasonic, 24}},
        {"OlympusMarkInTheOtherOrder", {'M', 'M', 'R', 'O', 0, 0, 0, 8}, std::nullopt},
        {"BigWithOffsetSizeFour", {'I', 'I', 43, 0, 4, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {"BigWithReservedField", {'M', 'M', 0, 43, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 16}, std::nullopt},
        {"BigCutInItsOffset", {'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {"ClassicCutInItsOffset", {'I', 'I', 42, 0, 8, 0, 0}, std::nullopt},
        {"MixedMark", {'I', 'M', 42, 0, 8, 0, 0, 0}, std::nullopt},
        {"MagicInTheOtherOrder", {'I', 'I', 0, 42, 8, 0, 0, 0}, std::nullopt},
        {"MagicZero", {'M', 'M', 0, 0, 0, 0, 0, 8}, std::nullopt},
        {"MarkOnly", {'I', 'I'}, std::nullopt},
        {"Empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExactCopy exact(c.bytes);
        const auto header = readTiffHeader(exact.span());
        // Stops the test on a mismatch, since the lines below read both optionals.
        ASSERT_EQ(header.has_value(), c.expected.has_value());
        if (!header) continue;
        EXPECT_EQ(header->order, c.expected->order);
        EXPECT_EQ(header->bigTiff, c.expected->bigTiff);
        EXPECT_EQ(header->magic, c.expected->magic);
        EXPECT_EQ(header->firstDirectory, c.expected->firstDirectory);
    }
}

// The normal path

TEST_P(TiffWalkLayoutTest, VisitsEntriesThenPointedDirectoriesThenTheChain) {
    // One file holds every kind of directory, two pages and two levels of pointers, so its log
    // fixes the whole order of the walk in each layout.
    const BuiltTiff built = buildTiff(kFull, GetParam());
    Recorder recorder(built);
    walkTiff(built.bytes, built.header, recorder);
    EXPECT_EQ(recorder.log, kFullLog);
}

TEST_P(TiffWalkLayoutTest, OffsetsStoredFromABaseResolveToTheSameWalk) {
    const Layout layout = GetParam();
    // The header lies at 100 and stored offsets count from it, so they resolve only when the walk
    // adds the same 100.
    const BuiltTiff built = buildTiff(kFull, layout, 100);
    TiffWalkOptions options;
    options.offsetBase = 100;
    EXPECT_EQ(walkLog(built, options), kFullLog);

    // A base that makes every stored offset wrap: only values held in their entries remain,
    // and no pointer or chain offset leads anywhere.
    options.offsetBase = kMax64 - 4;
    // The base is now 2^64 - 5. In classic TIFF the Make text has the stored offset 74, whose sum
    // would wrap to 69, a position inside the file; a wrapped sum must count as no position at
    // all.
    Recorder recorder(built);
    walkTiffFrom(built.bytes, built.directoryAt[0], built.header, recorder, options);
    // The 6-byte Make and the two 4-byte SubIFDs offsets fit the 8-byte field of BigTIFF, so they
    // stay readable there. No pointer is followed in either format, as adding the base to its
    // offset wraps.
    const Log expected = {"enter d0 chain p0 z0 n5",
                          "d0 256=640",
                          layout.big ? "d0 271='Maker.'" : "d0 271=-",
                          layout.big ? "d0 330=d4,d5" : "d0 330=-",
                          "d0 34665=d1",
                          "d0 34853=d3"};
    EXPECT_EQ(recorder.log, expected);
    if (!layout.big) {
        // Entry 1 is Make. An offset that cannot be formed is reported as the largest value
        // instead of the wrapped sum.
        EXPECT_EQ(recorder.entries.at(1).valueOffset, kMax64);
    }
}

TEST_P(TiffWalkLayoutTest, OffsetZeroNamesNoDirectoryWhereverTheBaseLies) {
    // With the base at the second directory, a stored 0 would name it.
    const BuiltTiff built =
        buildTiff({{{{kTiffTagExifIfd, kTiffTypeLong, {0}}, {kTiffTagGpsIfd, kTiffTypeLong, {0}}}}, kLeaf}, GetParam());
    TiffWalkOptions options;
    // Adding this base to 0 gives exactly the position of a valid directory, so the test fails if
    // 0 is looked at only after the base is added.
    options.offsetBase = built.directoryAt[1];
    EXPECT_EQ(walkLog(built, options), Log({"enter d0 chain p0 z0 n2", "d0 34665=@0", "d0 34853=@0"}));
}

TEST_P(TiffWalkLayoutTest, WalksFromAnyDirectoryWithoutItsChainOrPointersWhenAsked) {
    const BuiltTiff built = buildTiff(kFull, GetParam());
    struct Case {
        const char* name;
        bool followChain;
        bool followSubDirectories;
        std::vector<std::string> directories;
    };
    // The two options act apart from each other. Without the chain, d6 is missing; without
    // pointers, d1 to d5 are, d2 among them because only d1 leads to it.
    const Case cases[] = {
        {"Everything", true, true, {"d0", "d1", "d2", "d3", "d4", "d5", "d6"}},
        {"NoChain", false, true, {"d0", "d1", "d2", "d3", "d4", "d5"}},
        {"NoPointers", true, false, {"d0", "d6"}},
        {"FirstDirectoryOnly", false, false, {"d0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TiffWalkOptions options;
        options.followChain = c.followChain;
        options.followSubDirectories = c.followSubDirectories;
        EXPECT_EQ(walkLog(built, options), linesOf(c.directories));
    }
    // From the Exif directory: there it heads the chain, and interoperability is followed from Exif
    // directories only.
    Recorder recorder(built);
    // The kind comes from how a directory is reached, not from its content. Started here, the Exif
    // directory is of kind chain at depth 0, so its interoperability entry is shown but not
    // followed.
    walkTiffFrom(built.bytes, built.directoryAt[1], built.header, recorder);
    EXPECT_EQ(recorder.log, Log({"enter d1 chain p0 z0 n2", "d1 33434=8B", "d1 40965=d2"}));
}

// Entry values

struct ValueCase {
    const char* name;
    EntrySpec entry;
    // Whether the entry has a value at all, meaning a known type and bytes that lie within the
    // span.
    bool present;
    // Whether valueOffset must be the position of the entry's own value field. This can hold
    // without a value, as for an unknown type.
    bool inLineClassic;
    bool inLineBig;
};

void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << c.name;
}

// Sizes are set around the 4 bytes of a classic field and the 8 of a BigTIFF one: three shorts
// take 6 bytes and so change place between the formats. Two rows would wrap in 32-bit sums:
// 0xFFFFFFFC + 12 gives 8, and 0x40000000 longs take 2^32 bytes, which gives 0.
const ValueCase kValueCases[] = {
    {"OneShort", {kTiffTagOrientation, kTiffTypeShort, {7}}, true, true, true},
    {"TwoShorts", {kTiffTagBitsPerSample, kTiffTypeShort, {8, 16}}, true, true, true},
    {"ThreeShorts", {kTiffTagBitsPerSample, kTiffTypeShort, {8, 16, 32}}, true, false, true},
    {"OneLong", {kTiffTagImageWidth, kTiffTypeLong, {0xDEADBEEF}}, true, true, true},
    {"FourCharacters", {kTiffTagMake, kTiffTypeAscii, {'a', 'b', 'c', 0}}, true, true, true},
    {"FiveCharacters", {kTiffTagMake, kTiffTypeAscii, {'a', 'b', 'c', 'd', 0}}, true, false, true},
    {"NineCharacters", {kTiffTagMake, kTiffTypeAscii, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0}}, true, false, false},
    {"Rational", {kTiffTagXResolution, kTiffTypeRational, {0x0000004800000001ull}}, true, false, true},
    {"Long8", {kTiffTagStripOffsets, kTiffTypeLong8, {0x0102030405060708ull}}, true, false, true},
    {"NoElements", {kTiffTagXmlPacket, kTiffTypeByte, {}}, true, true, true},
    {"UndefinedBlock",
     {kTiffTagMakerNote, kTiffTypeUndefined, std::vector<std::uint64_t>(40, 0xAB)},
     true,
     false,
     false},
    {"TypeZero", {kTiffTagMake, 0, {1}, {}, 1, 0x01020304}, false, true, true},
    {"Type99", {kTiffTagMake, 99, {1}, {}, 3, 0x01020304}, false, true, true},
    {"OffsetPastTheEnd", {kTiffTagStripOffsets, kTiffTypeLong, {1, 2, 3}, {}, {}, 0x7FFFFFF0}, false, false, false},
    {"OffsetWhoseEndPassesTheEnd",
     {kTiffTagStripOffsets, kTiffTypeLong, {1, 2, 3}, {}, {}, 0xFFFFFFFC},
     false,
     false,
     false},
    {"CountLargerThanTheFile", {kTiffTagStripOffsets, kTiffTypeLong, {1, 2, 3}, {}, 0x40000000}, false, false, false},
    {"LargestCount", {kTiffTagStripOffsets, kTiffTypeDouble, {1, 2}, {}, 0xFFFFFFFF}, false, false, false},
};

class TiffEntryValueTest : public testing::TestWithParam<std::tuple<ValueCase, Layout>> {};

INSTANTIATE_TEST_SUITE_P(EveryLayout, TiffEntryValueTest, inEveryLayout(kValueCases), caseAndLayoutName);

TEST_P(TiffEntryValueTest, ValueLiesInItsEntryOrAtItsOffsetWithinTheSpan) {
    const auto& [c, layout] = GetParam();
    // The entry between two others, so that a misread size would shift what follows.
    const BuiltTiff built = buildTiff(
        {{{{kTiffTagNewSubfileType, kTiffTypeLong, {1}}, c.entry, {kTiffTagResolutionUnit, kTiffTypeShort, {2}}}}},
        layout);
    // The walk runs on this copy, which has to live to the end of the test because the recorded
    // value points into it.
    const ExactCopy exact(built.bytes);
    Recorder recorder(built);
    walkTiff(exact.span(), built.header, recorder);
    // The checks below index the entries and the log, so all three entries must have been shown.
    ASSERT_EQ(recorder.entries.size(), 3u);
    const TiffEntry& entry = recorder.entries[1];
    // The neighbours are read correctly only if the middle entry was passed over with its true
    // size.
    EXPECT_EQ(recorder.log[1], "d0 254=1");
    EXPECT_EQ(recorder.log[3], "d0 296=2");
    EXPECT_EQ(entry.tag, c.entry.tag);
    EXPECT_EQ(entry.type, c.entry.type);
    // The count is reported as stored, even when it cannot be true for this file.
    EXPECT_EQ(entry.count, c.entry.storedCount.value_or(c.entry.values.size()));
    // The second entry follows the entry count and one entry: 8 + 2 + 12 = 22 in classic TIFF.
    const std::uint64_t position = built.directoryAt[0] + countWidth(layout) + entrySize(layout);
    EXPECT_EQ(entry.position, position);
    // The field comes after the tag (2), the type (2) and the count, which takes 4 bytes or, in
    // BigTIFF, 8.
    const std::uint64_t field = position + (layout.big ? 12 : 8);
    const bool inLine = layout.big ? c.inLineBig : c.inLineClassic;
    // Reads the field from the built bytes, independently of the walker; the next line replaces
    // the result for classic TIFF, whose field is 4 bytes wide.
    std::optional<std::uint64_t> stored = readU64(built.bytes, field, layout.order);
    if (!layout.big) stored = readU32(built.bytes, field, layout.order);
    // A stored offset is reported even if it leads outside the span; only the value is then
    // missing.
    EXPECT_EQ(entry.valueOffset, inLine ? field : stored.value());
    ASSERT_EQ(entry.value.has_value(), c.present);
    if (!c.present) return;
    // The value is the span's own bytes at valueOffset, holding the stored elements.
    EXPECT_EQ(entry.value->size(), valueBytes(c.entry));
    FixtureBytes expected;
    for (const auto element : c.entry.values)
        appendUnsigned(expected, element, unsigned(tiffTypeSize(c.entry.type)), layout.order);
    // With both end iterators given, std::equal also fails when the lengths differ.
    EXPECT_TRUE(
        std::equal(entry.value->begin(), entry.value->end(), expected.begin(), expected.end()));
    // Compares addresses: the value must be a view of the walked bytes at that offset, not a copy
    // with equal content.
    EXPECT_EQ(entry.value->data(), exact.span().data() + entry.valueOffset);
}

TEST(TiffEntryValue, CountsWhoseSizeWrapsHaveNoValue) {
    for (const ByteOrder order : {ByteOrder::littleEndian, ByteOrder::bigEndian}) {
        // Only BigTIFF has 64-bit counts. A classic count stays below 2^32, and times 8 bytes it
        // cannot wrap in 64 bits.
        const Layout layout{"Big", order, true};
        // 2^61 + 1 doubles take 2^64 + 8 bytes: the size wraps to 8, which would fit in the entry.
        const BuiltTiff built = buildTiff({{{{kTiffTagStripOffsets, kTiffTypeDouble, {5}, {}, (1ull << 61) + 1},
                                             {kTiffTagStripByteCounts, kTiffTypeByte, {5}, {}, kMax64},
                                             {kTiffTagTileOffsets, kTiffTypeLong8, {5}, {}, kMax64 / 8 + 2}}}},
                                          layout);
        Recorder recorder(built);
        // The copy ends with this statement, leaving the recorded spans without their bytes, so
        // only the log is looked at afterwards.
        walkTiff(ExactCopy(built.bytes).span(), built.header, recorder);
        EXPECT_EQ(recorder.log, Log({"enter d0 chain p0 z0 n3", "d0 273=-", "d0 279=-", "d0 324=-"}));
    }
}

TEST(ReadTiffUnsigned, ReadsIntegerElementsInTheWalksOrder) {
    struct Case {
        const char* name;
        std::uint16_t type;
        std::vector<std::uint64_t> elements;
        std::uint64_t index;
        std::optional<std::uint64_t> expected;
    };
    // Signed types give their stored bits without sign extension: a signed byte 0xFF reads as
    // 0xFF, not as a 64-bit -1. Rationals, floats, text and undefined bytes give nothing even
    // though their bytes are there.
    const Case cases[] = {
        {"Byte", kTiffTypeByte, {1, 0xFE}, 1, 0xFE},
        {"SignedByte", kTiffTypeSignedByte, {0xFF}, 0, 0xFF},
        {"Short", kTiffTypeShort, {1, 0xBEEF}, 1, 0xBEEF},
        {"SignedShort", kTiffTypeSignedShort, {0xFFFE}, 0, 0xFFFE},
        {"Long", kTiffTypeLong, {0x01020304}, 0, 0x01020304},
        {"SignedLong", kTiffTypeSignedLong, {0xFFFFFFFF}, 0, 0xFFFFFFFF},
        {"Ifd", kTiffTypeIfd, {8, 0x80000000}, 1, 0x80000000},
        {"Long8", kTiffTypeLong8, {0x0102030405060708}, 0, 0x0102030405060708},
        {"SignedLong8", kTiffTypeSignedLong8, {kMax64}, 0, kMax64},
        {"Ifd8", kTiffTypeIfd8, {1, 2, 3}, 2, 3},
        {"IndexAtTheCount", kTiffTypeShort, {1, 2}, 2, std::nullopt},
        {"LargestIndex", kTiffTypeLong8, {1, 2}, kMax64, std::nullopt},
        {"Rational", kTiffTypeRational, {0x0000000100000002}, 0, std::nullopt},
        {"Ascii", kTiffTypeAscii, {'1'}, 0, std::nullopt},
        {"Undefined", kTiffTypeUndefined, {1}, 0, std::nullopt},
        {"Float", kTiffTypeFloat, {0x3F800000}, 0, std::nullopt},
        {"UnknownType", 99, {}, 0, std::nullopt},
    };
    for (const ByteOrder order : {ByteOrder::littleEndian, ByteOrder::bigEndian}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (order == ByteOrder::littleEndian ? " II" : " MM"));
            FixtureBytes value;
            // Written in the order it is read back in, so both orders must give the same expected
            // number.
            for (const auto element : c.elements)
                appendUnsigned(value, element, unsigned(tiffTypeSize(c.type)), order);
            const ExactCopy exact(value);
            // The entry is made by hand, with its tag, position and value offset as placeholders;
            // the reading is checked through type, count and value.
            TiffEntry entry{1, c.type, c.elements.size(), 0, 0, exact.span()};
            EXPECT_EQ(readTiffUnsigned(entry, order, c.index), c.expected);
            // Without its bytes, or with fewer bytes than its count says, an entry reads nothing.
            entry.value.reset();
            EXPECT_EQ(readTiffUnsigned(entry, order, c.index), std::nullopt);
            // One byte short, which cuts the last element. An empty span stays empty, as its size
            // minus 1 would wrap.
            entry.value = exact.span().first(exact.span().empty() ? 0 : exact.span().size() - 1);
            // Only the last element is certain to lose a byte, so only the rows that ask for it
            // are checked here.
            if (c.index + 1 == c.elements.size()) {
                EXPECT_EQ(readTiffUnsigned(entry, order, c.index), std::nullopt);
            }
        }
    }
}

// Pointers

struct PointerCase {
    const char* name;
    std::vector<DirectorySpec> directories;
    Log classicLog;
    // The formats differ for 8-byte pointer types: classic TIFF shows such an entry and its value
    // but does not follow it.
    std::optional<Log> bigLog = {}; // when it differs
};

void PrintTo(const PointerCase& c, std::ostream* out) {
    *out << c.name;
}

// A pointer is followed depending on its type, on the directory that holds it and on its offset.
// In each rejected case the entry itself is still logged, which separates "shown" from "followed".
// An Exif entry uses its first offset only, while a SubIFDs entry uses them all. A pointed
// directory takes the page of its chain directory: d3, reached from the second page, is p1.
const PointerCase kPointerCases[] = {
    {"ExifAsIfdType",
     {{{{kTiffTagExifIfd, kTiffTypeIfd, {}, {1}}}}, kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 34665=d1", "enter d1 exif p0 z1 n1", "d1 256=1"}},
    {"ExifAsShortIsNotFollowed",
     {{{{kTiffTagExifIfd, kTiffTypeShort, {}, {1}}}}, kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 34665=d1"}},
    {"Long8OnlyInBigTiff",
     {{{{kTiffTagExifIfd, kTiffTypeLong8, {}, {1}}}}, kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 34665=d1"},
     Log{"enter d0 chain p0 z0 n1", "d0 34665=d1", "enter d1 exif p0 z1 n1", "d1 256=1"}},
    {"Ifd8OnlyInBigTiff",
     {{{{kTiffTagGpsIfd, kTiffTypeIfd8, {}, {1}}}}, kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 34853=d1"},
     Log{"enter d0 chain p0 z0 n1", "d0 34853=d1", "enter d1 gps p0 z1 n1", "d1 256=1"}},
    {"ExifWithTwoOffsetsFollowsTheFirst",
     {{{{kTiffTagExifIfd, kTiffTypeLong, {}, {2, 1}}}}, kLeaf, kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 34665=d2,d1", "enter d2 exif p0 z1 n1", "d2 256=1"}},
    {"OffsetZeroNamesNoDirectory",
     {{{{kTiffTagExifIfd, kTiffTypeLong, {0}}, {kTiffTagSubIfds, kTiffTypeLong, {0, 0}}}}},
     {"enter d0 chain p0 z0 n2", "d0 34665=@0", "d0 330=@0,@0"}},
    {"PointerWithoutItsBytesIsNotFollowed",
     {{{{kTiffTagSubIfds, kTiffTypeLong, {}, {1, 1, 1}, {}, 0x7FFFFFF0}}}, kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 330=-"}},
    {"PointerIntoNowhere",
     {{{{kTiffTagExifIfd, kTiffTypeLong, {0x7FFFFFF0}}}}},
     {"enter d0 chain p0 z0 n1", "d0 34665=@2147483632"}},
    {"InteroperabilityOutsideExifIsNotFollowed",
     {{{{kTiffTagInteroperabilityIfd, kTiffTypeLong, {}, {1}}}}, kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 40965=d1"}},
    {"GpsInsideExifIsNotFollowed",
     {{{{kTiffTagExifIfd, kTiffTypeLong, {}, {1}}}}, {{{kTiffTagGpsIfd, kTiffTypeLong, {}, {2}}}}, kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 34665=d1", "enter d1 exif p0 z1 n1", "d1 34853=d2"}},
    {"SubIfdsNestAndHoldExif",
     {{{{kTiffTagSubIfds, kTiffTypeLong, {}, {1}}}},
      {{{kTiffTagSubIfds, kTiffTypeLong, {}, {2, 3}}, {kTiffTagExifIfd, kTiffTypeLong, {}, {4}}}},
      kLeaf,
      kLeaf,
      kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 330=d1", "enter d1 subImage p0 z1 n2", "d1 330=d2,d3", "d1 34665=d4",
      "enter d2 subImage p0 z2 n1", "d2 256=1", "enter d3 subImage p0 z2 n1", "d3 256=1", "enter d4 exif p0 z2 n1",
      "d4 256=1"}},
    {"PagesOfPointedDirectoriesFollowTheirChainDirectory",
     {{{{kTiffTagExifIfd, kTiffTypeLong, {}, {2}}}, 1}, {{{kTiffTagGpsIfd, kTiffTypeLong, {}, {3}}}}, kLeaf, kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 34665=d2", "enter d2 exif p0 z1 n1", "d2 256=1", "enter d1 chain p1 z0 n1",
      "d1 34853=d3", "enter d3 gps p1 z1 n1", "d3 256=1"}},
};

class TiffPointerTest : public testing::TestWithParam<std::tuple<PointerCase, Layout>> {};

INSTANTIATE_TEST_SUITE_P(EveryLayout, TiffPointerTest, inEveryLayout(kPointerCases), caseAndLayoutName);

TEST_P(TiffPointerTest, FollowsPointerEntriesOfTheirTypesFromTheirDirectories) {
    const auto& [c, layout] = GetParam();
    const BuiltTiff built = buildTiff(c.directories, layout);
    // Without a bigLog, the classic log is expected in all four layouts.
    EXPECT_EQ(walkLog(built), layout.big && c.bigLog ? *c.bigLog : c.classicLog);
}

// Loops: each directory is entered once, where the depth-first order first meets it.

struct LoopCase {
    // These cases need one log for all layouts, since their pointers use types that both formats
    // follow.
    const char* name;
    std::vector<DirectorySpec> directories;
    Log log;
};

void PrintTo(const LoopCase& c, std::ostream* out) {
    *out << c.name;
}

// A second meeting changes nothing, even through another kind of link: an Exif directory shared by
// two pages belongs to the first. In the last case the chain meets d1, already entered as a
// sub-image, and ends there, so d2, which only d1 names as its next, is not entered.
const LoopCase kLoopCases[] = {
    {"ChainToItself", {{{{kTiffTagImageWidth, kTiffTypeShort, {1}}}, 0}}, {"enter d0 chain p0 z0 n1", "d0 256=1"}},
    {"ChainBackToTheFirst",
     {{{{kTiffTagImageWidth, kTiffTypeShort, {1}}}, 1}, {{{kTiffTagImageWidth, kTiffTypeShort, {2}}}, 0}},
     {"enter d0 chain p0 z0 n1", "d0 256=1", "enter d1 chain p1 z0 n1", "d1 256=2"}},
    {"ChainBackToTheSecond",
     {{{}, 1}, {{}, 2}, {{}, 1}},
     {"enter d0 chain p0 z0 n0", "enter d1 chain p1 z0 n0", "enter d2 chain p2 z0 n0"}},
    {"ExifPointingBackToIfd0",
     {{{{kTiffTagExifIfd, kTiffTypeLong, {}, {0}}}, 1}, kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 34665=d0", "enter d1 chain p1 z0 n1", "d1 256=1"}},
    {"InteroperabilityPointingBackToIfd0",
     {{{{kTiffTagExifIfd, kTiffTypeLong, {}, {1}}}}, {{{kTiffTagInteroperabilityIfd, kTiffTypeLong, {}, {0}}}}},
     {"enter d0 chain p0 z0 n1", "d0 34665=d1", "enter d1 exif p0 z1 n1", "d1 40965=d0"}},
    {"InteroperabilityPointingToItsExif",
     {{{{kTiffTagExifIfd, kTiffTypeLong, {}, {1}}}}, {{{kTiffTagInteroperabilityIfd, kTiffTypeLong, {}, {1}}}}},
     {"enter d0 chain p0 z0 n1", "d0 34665=d1", "enter d1 exif p0 z1 n1", "d1 40965=d1"}},
    {"SubIfdsRepeatingAndPointingUp",
     {{{{kTiffTagSubIfds, kTiffTypeLong, {}, {1, 1, 0, 1}}}}, {{{kTiffTagSubIfds, kTiffTypeLong, {}, {1, 0}}}}},
     {"enter d0 chain p0 z0 n1", "d0 330=d1,d1,d0,d1", "enter d1 subImage p0 z1 n1", "d1 330=d1,d0"}},
    {"TwoPagesSharingAnExifDirectory",
     {{{{kTiffTagExifIfd, kTiffTypeLong, {}, {2}}}, 1}, {{{kTiffTagExifIfd, kTiffTypeLong, {}, {2}}}}, kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 34665=d2", "enter d2 exif p0 z1 n1", "d2 256=1", "enter d1 chain p1 z0 n1",
      "d1 34665=d2"}},
    {"ChainIntoADirectoryAlreadyPointedTo",
     {{{{kTiffTagSubIfds, kTiffTypeLong, {}, {1}}}, 1}, {{{kTiffTagImageWidth, kTiffTypeShort, {2}}}, 2}, kLeaf},
     {"enter d0 chain p0 z0 n1", "d0 330=d1", "enter d1 subImage p0 z1 n1", "d1 256=2"}},
};

class TiffLoopTest : public testing::TestWithParam<std::tuple<LoopCase, Layout>> {};

INSTANTIATE_TEST_SUITE_P(EveryLayout, TiffLoopTest, inEveryLayout(kLoopCases), caseAndLayoutName);

TEST_P(TiffLoopTest, EntersEachDirectoryOnce) {
    const auto& [c, layout] = GetParam();
    // A walk that forgot where it had been would show repeated directories until a budget stopped
    // it.
    EXPECT_EQ(walkLog(buildTiff(c.directories, layout)), c.log);
}

// Directories that do not lie within the span

TEST_P(TiffWalkLayoutTest, EntersOnlyDirectoriesWhoseEntriesLieWithinTheSpan) {
    const Layout layout = GetParam();
    // Its next index leads to the second directory, so each row also shows whether the walk gets
    // past the first one.
    const DirectorySpec two = {{{kTiffTagImageWidth, kTiffTypeShort, {1}}, {kTiffTagImageLength, kTiffTypeShort, {2}}},
                               1};
    struct Case {
        const char* name;
        std::optional<std::uint64_t> storedCount;
        Log log;
    };
    // The second entry's first bytes, taken for the next-directory offset, lead outside the span.
    const Log oneEntry = {"enter d0 chain p0 z0 n1", "d0 256=1"};
    // With a count too large the directory is not entered at all, rather than shown up to the end
    // of the file. The wrapping count 0x0CCCCCCCCCCCCCCD times 20 bytes is 2^64 + 4, which becomes
    // 4 and would seem to fit. Classic counts have 16 bits, so 0xFFFF stands in for the larger
    // ones there.
    const Case cases[] = {
        {"TrueCount",
         std::nullopt,
         {"enter d0 chain p0 z0 n2", "d0 256=1", "d0 257=2", "enter d1 chain p1 z0 n1", "d1 256=1"}},
        {"CountTooShort", 1, oneEntry},
        {"CountPastTheEnd", 100, {}},
        {"LargestClassicCount", 0xFFFF, {}},
        {"CountWhoseEntriesWrap", layout.big ? 0x0CCCCCCCCCCCCCCDull : 0xFFFF, {}},
        {"LargestCount", layout.big ? kMax64 : 0xFFFF, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row changes its own copy, so a false count does not carry over to the next.
        DirectorySpec first = two;
        first.storedCount = c.storedCount;
        const BuiltTiff built = buildTiff({first, kLeaf}, layout);
        Recorder recorder(built);
        walkTiff(ExactCopy(built.bytes).span(), built.header, recorder);
        EXPECT_EQ(recorder.log, c.log);
    }
    // A directory of no entries is entered, and the chain goes on from it.
    EXPECT_EQ(walkLog(buildTiff({{{}, 1}, kLeaf}, layout)),
              Log({"enter d0 chain p0 z0 n0", "enter d1 chain p1 z0 n1", "d1 256=1"}));
    // A first directory offset past the end, or so large that adding to it would wrap.
    const BuiltTiff built = buildTiff(kFull, layout);
    // The start offset is passed directly here, so it is the walk's own check of the directory
    // position that is tested, not that of the header.
    for (const std::uint64_t offset : {std::uint64_t{built.bytes.size()}, kMax64 - 1, kMax64}) {
        Recorder recorder(built);
        walkTiffFrom(built.bytes, offset, built.header, recorder);
        EXPECT_TRUE(recorder.log.empty());
    }
}

// Truncation: every prefix of a valid layout is walked without a read past its end, and
// the walk shows only whole directories and values that lie within it.
TEST_P(TiffWalkLayoutTest, EveryPrefixShowsOnlyWhatLiesWithinIt) {
    const Layout layout = GetParam();
    const BuiltTiff built = buildTiff(kFull, layout);
    // Holds the complete walk as the reference for the prefixes. Its spans point into built.bytes,
    // which stays alive and unchanged.
    Recorder whole(built);
    walkTiff(built.bytes, built.header, whole);
    ASSERT_EQ(whole.log, kFullLog);

    // Runs from the empty prefix to the whole file, both included.
    for (std::size_t length = 0; length <= built.bytes.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        const ExactCopy prefix(built.bytes, length);
        const auto header = readTiffHeader(prefix.span());
        // The header can be read as soon as its 8 or 16 bytes are complete, whatever follows.
        EXPECT_EQ(header.has_value(), length >= (layout.big ? 16u : 8u));

        Recorder recorder(built);
        // Uses the header of the whole file, so the walk is also tried on prefixes too short to
        // hold one.
        walkTiff(prefix.span(), built.header, recorder);
        // The entry count and all the entries of a directory shown must lie within the prefix; the
        // next-directory offset need not.
        for (const auto& directory : recorder.directories)
            EXPECT_LE(directory.offset + countWidth(layout) + directory.entryCount * entrySize(layout), length);
        // Every entry shown is the whole walk's entry, its value present only when it lies
        // within the prefix, and then the same bytes.
        std::size_t k = 0;
        // k only moves forward, so the entries of the prefix must come in the same order as in the
        // whole walk, though some may be missing.
        for (const auto& entry : recorder.entries) {
            while (k < whole.entries.size() && whole.entries[k].position != entry.position)
                ++k;
            // An entry at a position the whole walk never showed, or out of order, runs k to the
            // end and stops the test before the indexing.
            ASSERT_LT(k, whole.entries.size());
            const TiffEntry& full = whole.entries[k];
            EXPECT_EQ(entry.tag, full.tag);
            EXPECT_EQ(entry.count, full.count);
            EXPECT_EQ(entry.valueOffset, full.valueOffset);
            // Every value in kFull is present in the whole walk, so full.value can be read. In
            // line or not, its end alone decides whether the prefix has it.
            EXPECT_EQ(entry.value.has_value(), full.valueOffset + full.value->size() <= length);
            if (entry.value) {
                EXPECT_EQ(entry.value->data(), prefix.span().data() + entry.valueOffset);
            }
        }
        // The directories shown are the whole walk's, in its order.
        std::size_t d = 0;
        // The same forward search, by offset. Kind and page are compared too, as a cut must not
        // change how a directory is reached.
        for (const auto& directory : recorder.directories) {
            while (d < whole.directories.size() && whole.directories[d].offset != directory.offset)
                ++d;
            ASSERT_LT(d, whole.directories.size());
            EXPECT_EQ(directory.kind, whole.directories[d].kind);
            EXPECT_EQ(directory.page, whole.directories[d].page);
        }
        // The last directory's next-directory offset may be missing.
        if (length + fieldWidth(layout) >= built.bytes.size()) {
            // Both values of the last directory fit in their entries, so the file ends with its
            // next-directory offset. Cutting up to those 4 or 8 bytes loses nothing that is shown.
            EXPECT_EQ(recorder.log, kFullLog);
        }
    }
}

// Budgets

struct BudgetCase {
    const char* name;
    TiffWalkOptions options;
    Log log;
};

TiffWalkOptions withEntries(std::uint64_t maxEntries) {
    // Only one limit is set and the others keep their defaults, so a case stops for the reason its
    // name gives.
    TiffWalkOptions options;
    options.maxEntries = maxEntries;
    return options;
}

TiffWalkOptions withDirectories(std::uint64_t maxDirectories) {
    TiffWalkOptions options;
    options.maxDirectories = maxDirectories;
    return options;
}

TiffWalkOptions withDepth(std::size_t maxDepth) {
    TiffWalkOptions options;
    options.maxDepth = maxDepth;
    return options;
}

TEST_P(TiffWalkLayoutTest, StopsAtEachBudget) {
    // The entry budget can end in the middle of a directory: with 12 of the 13 entries, d6 is
    // entered and shows its first. Once it is used up no further directory is entered, so 5 gives
    // the 6 lines of d0 and nothing of d4. Directories count in the order of the walk, so 3 means
    // d0, d4 and d5. A depth limit leaves out deeper directories but lets the chain go on.
    const BudgetCase cases[] = {
        {"NoEntries", withEntries(0), {}},
        {"FirstDirectorysEntries", withEntries(5), firstLines(6)},
        {"OneMore", withEntries(6), firstLines(8)},
        {"AllButTheLast", withEntries(12), firstLines(19)},
        {"EveryEntry", withEntries(13), kFullLog},
        {"NoDirectories", withDirectories(0), {}},
        {"OneDirectory", withDirectories(1), linesOf({"d0"})},
        {"ThreeDirectories", withDirectories(3), linesOf({"d0", "d4", "d5"})},
        {"SixDirectories", withDirectories(6), linesOf({"d0", "d1", "d2", "d3", "d4", "d5"})},
        {"SevenDirectories", withDirectories(7), kFullLog},
        {"ChainOnly", withDepth(0), linesOf({"d0", "d6"})},
        {"OneLevel", withDepth(1), linesOf({"d0", "d1", "d3", "d4", "d5", "d6"})},
        {"TwoLevels", withDepth(2), kFullLog},
    };
    const BuiltTiff built = buildTiff(kFull, GetParam());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walkLog(built, c.options), c.log);
    }
}

TEST_P(TiffWalkLayoutTest, ALongChainEndsAtTheDirectoryBudget) {
    std::vector<DirectorySpec> chain;
    // Each directory names the next; the last has -1, so the chain is finite and the budget of 250
    // is reached before its end.
    for (int k = 0; k < 300; ++k)
        chain.push_back({{{kTiffTagImageWidth, kTiffTypeShort, {1}}}, k + 1 < 300 ? k + 1 : -1});
    const BuiltTiff built = buildTiff(chain, GetParam());
    Recorder recorder(built);
    TiffWalkOptions options;
    options.maxDirectories = 250;
    walkTiff(ExactCopy(built.bytes).span(), built.header, recorder, options);
    ASSERT_EQ(recorder.directories.size(), 250u);
    // Pages count from 0, so the 250th directory of the chain is page 249.
    EXPECT_EQ(recorder.directories.back().page, 249u);
}

TEST_P(TiffWalkLayoutTest, OffsetsTriedInVainCountAgainstTheEntryBudget) {
    // 60 SubIFDs elements name IFD0 itself, the 61st a directory of its own.
    std::vector<int> targets(60, 0);
    // The added target has index 60 in the list, behind the 60 that lead back to the first
    // directory.
    targets.push_back(1);
    const BuiltTiff built = buildTiff({{{{kTiffTagSubIfds, kTiffTypeLong, {}, targets}}}, kLeaf}, GetParam());
    // The line for entering the first directory and the one for its single entry.
    const std::size_t linesOfIfd0 = 2;
    // One entry shown and 60 offsets tried in vain use up 61, so nothing is left for the last
    // target.
    EXPECT_EQ(walkLog(built, withEntries(61)).size(), linesOfIfd0);
    // One more pays for the single entry of the second directory, which adds its entering line and
    // its entry line.
    EXPECT_EQ(walkLog(built, withEntries(62)).size(), linesOfIfd0 + 2);
}

// The handler's steps

struct StepCase {
    const char* name;
    std::map<std::string, WalkStep> directorySteps;
    std::map<std::string, WalkStep> entrySteps;
    // The lines expected; the step that causes a skip or a stop is answered after its own line is
    // logged, so that line is included.
    Log log;
};

TEST_P(TiffWalkLayoutTest, HonoursSkipAndStop) {
    // The full log without the lines of the dropped directories, except the entering of those
    // still shown.
    const auto without = [](const std::vector<std::string>& dropped, const std::vector<std::string>& shown) {
        Log kept;
        for (const auto& line : kFullLog) {
            const std::string name = directoryOfLine(line);
            // Keeps the lines of directories not dropped, and of a dropped one at most the
            // entering line. A skipped directory has that line; a directory reached only through
            // it has none.
            if (!contains(dropped, name) || (isEnterLine(line) && contains(shown, name))) kept.push_back(line);
        }
        return kept;
    };
    constexpr auto skip = WalkStep::skip;
    constexpr auto stop = WalkStep::stop;
    // Skipping a directory leaves out its entries and what they point to, but not the chain: after
    // d0 is skipped, d6 still follows. Skipping an entry matters only for a pointer, whose target
    // is then not entered. A stop ends the whole walk: at d1 it leaves 11 lines, the last being
    // the entering of d1.
    const StepCase cases[] = {
        {"SkipIfd0KeepsTheChain", {{"d0", skip}}, {}, without({"d0", "d1", "d2", "d3", "d4", "d5"}, {"d0"})},
        {"SkipExif", {{"d1", skip}}, {}, without({"d1", "d2"}, {"d1"})},
        {"SkipASubImage", {{"d4", skip}}, {}, without({"d4"}, {"d4"})},
        {"SkipTheLastPage", {{"d6", skip}}, {}, firstLines(18)},
        {"StopAtExif", {{"d1", stop}}, {}, firstLines(11)},
        {"StopAtIfd0", {{"d0", stop}}, {}, firstLines(1)},
        {"StopAtAnEntry", {}, {{"d0 330", stop}}, firstLines(4)},
        {"StopAtTheLastEntry", {}, {{"d6 513", stop}}, kFullLog},
        {"SkipAPointerEntry", {}, {{"d0 34665", skip}}, without({"d1", "d2"}, {})},
        {"SkipAnotherEntry", {}, {{"d0 256", skip}}, kFullLog},
    };
    const BuiltTiff built = buildTiff(kFull, GetParam());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that neither the log nor the steps of one case reach
        // the next.
        Recorder recorder(built);
        recorder.directorySteps = c.directorySteps;
        recorder.entrySteps = c.entrySteps;
        walkTiff(built.bytes, built.header, recorder);
        EXPECT_EQ(recorder.log, c.log);
    }
}

} // namespace
