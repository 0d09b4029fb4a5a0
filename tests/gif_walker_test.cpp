// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/gif_walker.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "formats/gif_blocks.hpp"

namespace {

// Tests walkGif and two sub-block helpers against GIF data built byte by byte. Gif writes the
// blocks, walk runs walkGif over them with a RecordingHandler, and the handler turns each event
// into a line of text, so a whole walk is compared as a list of strings. blockEnds ties the
// written bytes to those events, which lets the prefix test work out what a shortened file must
// show. The lines hold text and numbers but no spans, so a log may outlive the bytes that were
// walked.
std::string describe(const GifScreen& screen) {
    return "screen " + std::string(screen.version) + " " + std::to_string(screen.width) + "x" +
           std::to_string(screen.height) + " bits " + std::to_string(screen.colorResolutionBits) +
           " table " + (screen.hasGlobalColorTable ? "flagged " : "none ") +
           std::to_string(screen.globalColorTable.size());
}

// Logs what it is shown, checks that every span is the walked span's own bytes, and stops
// at the given event.
struct RecordingHandler : GifHandler {
    ByteSpan walked;
    // Index in the log of the event to answer with stop, 0 being the screen. SIZE_MAX is an index
    // no log reaches, so by default nothing is stopped.
    std::size_t stopAt = SIZE_MAX;
    WalkStep otherwise = WalkStep::proceed;
    std::vector<std::string> log;

    explicit RecordingHandler(ByteSpan bytes) : walked(bytes) {}

    void expectWithin(ByteSpan part) const {
        // A span without bytes need not point into the walked bytes, so its pointer is not tested.
        if (part.empty()) return;
        EXPECT_GE(part.data(), walked.data());
        EXPECT_LE(part.data() + part.size(), walked.data() + walked.size());
    }
    // Must be called after the event's line is pushed, when size() - 1 is that event's index. On
    // an empty log it would wrap to SIZE_MAX and match the default stopAt.
    WalkStep answer() const { return log.size() - 1 == stopAt ? WalkStep::stop : otherwise; }

    WalkStep visitScreen(const GifScreen& screen) override {
        expectWithin(screen.globalColorTable);
        log.push_back(describe(screen));
        return answer();
    }
    WalkStep visitExtension(const GifExtension& extension) override {
        EXPECT_EQ(walked[extension.offset], kGifExtensionIntroducer);
        if (!extension.subBlocks.empty()) {
            // The sub-blocks follow the introducer and the label: an extension at 19 has its first
            // length byte at 21. Their size goes into the line below and is compared there.
            EXPECT_EQ(extension.subBlocks.data(), walked.data() + extension.offset + 2);
        }
        char line[48];
        std::snprintf(line, sizeof line, "extension %02X@%llu:%zu", extension.label,
                      static_cast<unsigned long long>(extension.offset),
                      extension.subBlocks.size());
        log.emplace_back(line);
        return answer();
    }
    WalkStep visitImage(const GifImage& image) override {
        EXPECT_EQ(walked[image.offset], kGifImageSeparator);
        expectWithin(image.localColorTable);
        log.push_back("image@" + std::to_string(image.offset) + " " + std::to_string(image.left) +
                      "," + std::to_string(image.top) + " " + std::to_string(image.width) + "x" +
                      std::to_string(image.height) + (image.interlaced ? " interlaced" : "") +
                      " table " + std::to_string(image.localColorTable.size()));
        return answer();
    }
};

struct Walk {
    bool isGif;
    std::vector<std::string> log;
};

Walk walk(ByteSpan bytes, std::size_t stopAt = SIZE_MAX, WalkStep otherwise = WalkStep::proceed) {
    RecordingHandler handler(bytes);
    handler.stopAt = stopAt;
    handler.otherwise = otherwise;
    const bool isGif = walkGif(bytes, handler);
    return {isGif, handler.log};
}

// GIF blocks, little-endian as GIF has them; remembers where each block ends.
struct Gif : BasicByteWriter<Gif> {
    // Filled by ended(), which extension() and image() call. A block put together from
    // descriptor() or subBlock() leaves no entry here, and neither does the trailer.
    std::vector<std::size_t> blockEnds;

    Gif() : BasicByteWriter(ByteOrder::littleEndian) {}

    // The table's size is given apart from the packed byte, so a case can flag a table and write
    // too little of it. Without a table this writes 13 bytes: 6 of signature and version, 7 of
    // screen descriptor.
    Gif& header(std::string_view version, std::uint8_t packed, std::size_t tableSize) {
        return text("GIF").text(version).u16(320).u16(200).u8(packed).u16(0).fill(tableSize, 0x33);
    }
    // The stated length and the bytes written are separate: subBlock(255, 254) breaks off one byte
    // short.
    Gif& subBlock(std::uint8_t length, std::size_t size) { return u8(length).fill(size, 0x44); }
    // Sub-blocks of the lengths, each whole, and the terminator.
    Gif& subBlocks(std::vector<std::uint8_t> lengths) {
        for (const std::uint8_t length : lengths)
            subBlock(length, length);
        return u8(0);
    }
    Gif& extension(std::uint8_t label, std::vector<std::uint8_t> lengths) {
        return u8(kGifExtensionIntroducer).u8(label).subBlocks(std::move(lengths)).ended();
    }
    Gif& descriptor(std::uint8_t packed, std::size_t tableSize) {
        return u8(kGifImageSeparator)
            .u16(1)
            .u16(2)
            .u16(30)
            .u16(40)
            .u8(packed)
            .fill(tableSize, 0x66);
    }
    Gif& image(std::uint8_t packed, std::size_t tableSize, std::vector<std::uint8_t> lengths) {
        // The LZW minimum code size comes before the data.
        return descriptor(packed, tableSize).u8(8).subBlocks(std::move(lengths)).ended();
    }
    Gif& trailer() { return u8(kGifTrailer); }
    // Has to come last in a block's chain, since it takes size() as the offset just past the
    // block.
    Gif& ended() {
        blockEnds.push_back(size());
        return *this;
    }
};

struct GifCase {
    const char* name;
    Gif gif;
    bool isGif;
    std::vector<std::string> log;
};

// A file with every kind of block: the global and a local table, extensions, images.
Gif fullGif() {
    // The blocks start at 19, 38, 46, 324 and 327. The first extension takes 19 bytes: 2 for
    // introducer and label, 12 and 4 for the sub-blocks with their lengths, 1 for the terminator.
    // The first image takes 278: 10 + 6 + 1 + 4 + 256 + 1.
    return Gif()
        .header("89a", 0x90, 6)
        .extension(kGifApplicationLabel, {11, 3})
        .extension(kGifGraphicControlLabel, {4})
        .image(0x80, 6, {3, 255})
        .extension(kGifCommentLabel, {})
        .image(0x40, 0, {1})
        .trailer();
}

// clang-format off
const std::string kScreen87 = "screen 87a 320x200 bits 1 table none 0";
// kGifCases copies the screen strings while it is initialised, so they have to be defined above
// it.
const std::string kScreen89 = "screen 89a 320x200 bits 1 table none 0";

// In the packed byte 0x80 flags a global table, the low three bits n size it at 3 * 2^(n+1) bytes,
// and bits 4 to 6 hold the resolution less one. So 0x90 means 2 bits and 6 bytes, 0x87 means 1 bit
// and 768 bytes, and 0x81 asks for 12 bytes where GlobalTableCut writes 11. Local tables are sized
// the same way: 0x82 asks for 24 and LocalTableCut writes 23.
const GifCase kGifCases[] = {
    {"Animation", fullGif().fill(4, 0x21), true,
     {"screen 89a 320x200 bits 2 table flagged 6", "extension FF@19:16", "extension F9@38:5",
      "image@46 1,2 30x40 table 6", "extension FE@324:0", "image@327 1,2 30x40 interlaced table 0"}},
    {"LargestGlobalTable", Gif().header("87a", 0x87, 768).image(0x00, 0, {}).trailer(), true,
     {"screen 87a 320x200 bits 1 table flagged 768", "image@781 1,2 30x40 table 0"}},
    {"TrailerEndsTheWalk", Gif().header("87a", 0, 0).trailer().image(0x00, 0, {}), true, {kScreen87}},
    {"EndOfSpanEndsTheWalk", Gif().header("89a", 0, 0).extension(kGifCommentLabel, {1}), true,
     {kScreen89, "extension FE@13:2"}},
    {"OtherByteEndsTheWalk", Gif().header("89a", 0, 0).u8(0x00).image(0x00, 0, {}), true, {kScreen89}},
    // Blocks that break off are not shown.
    {"GlobalTableCut", Gif().header("89a", 0x81, 11), true, {"screen 89a 320x200 bits 1 table flagged 0"}},
    {"ExtensionWithoutLabel", Gif().header("89a", 0, 0).u8(kGifExtensionIntroducer), true, {kScreen89}},
    {"ExtensionWithoutTerminator", Gif().header("89a", 0, 0).u8(0x21).u8(0xFE).subBlock(2, 2), true,
     {kScreen89}},
    {"SubBlockLengthTooLong", Gif().header("89a", 0, 0).u8(0x21).u8(0xFF).subBlock(255, 254), true,
     {kScreen89}},
    {"DescriptorCut", Gif().header("89a", 0, 0).image(0x00, 0, {}).fill(9, 0x2C), true,
     {kScreen89, "image@13 1,2 30x40 table 0"}},
    {"LocalTableCut", Gif().header("89a", 0, 0).descriptor(0x82, 23), true, {kScreen89}},
    {"CodeSizeMissing", Gif().header("89a", 0, 0).descriptor(0x00, 0), true, {kScreen89}},
    {"ImageDataWithoutTerminator", Gif().header("89a", 0, 0).descriptor(0x00, 0).u8(8).subBlock(3, 3), true,
     {kScreen89}},
    {"ImageDataLengthTooLong", Gif().header("89a", 0, 0).descriptor(0x00, 0).u8(8).subBlock(9, 8), true,
     {kScreen89}},
    // Not a GIF: nothing is shown.
    {"OtherVersion", Gif().header("88a", 0, 0).trailer(), false, {}},
    {"ScreenDescriptorCut", Gif().text("GIF89a").fill(6, 0), false, {}},
    {"SignatureOnly", Gif().text("GIF87a"), false, {}},
    {"Empty", Gif(), false, {}},
};
// clang-format on

TEST(GifWalker, VisitsTheWholeBlocks) {
    for (const GifCase& c : kGifCases) {
        SCOPED_TRACE(c.name);
        const Walk result = walk(ExactCopy(c.gif.bytes()).span());
        // The flag and the log are checked apart: a file whose first block breaks off is still a
        // GIF, with the screen as its only event.
        EXPECT_EQ(result.isGif, c.isGif);
        EXPECT_EQ(result.log, c.log);
    }
}

TEST(GifWalker, EveryPrefixShowsTheScreenAndTheBlocksItHoldsWhole) {
    const Gif gif = fullGif();
    const std::vector<std::uint8_t>& full = gif.bytes();
    const Walk whole = walk(ExactCopy(full).span());
    // One event for the screen and one for each ended block. The loop below indexes whole.log by
    // block, so a mismatch has to end the test here.
    ASSERT_EQ(whole.log.size(), 1 + gif.blockEnds.size());
    constexpr std::size_t kScreenEnd = 13;
    constexpr std::size_t kTableEnd = 13 + 6;
    for (std::size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "prefix of " << size << " bytes");
        const Walk cut = walk(ExactCopy(full, size).span());
        std::vector<std::string> expected;
        if (size >= kTableEnd) expected.push_back(whole.log[0]);
        // From 13 to 18 bytes the screen is whole but its 6-byte table is not: the table stays
        // flagged and comes out empty, not partly filled.
        if (size >= kScreenEnd && size < kTableEnd)
            expected.push_back("screen 89a 320x200 bits 2 table flagged 0");
        // The ends rise, so the first one past size ends the loop. At 45 bytes the extension
        // ending at 38 is expected and the one ending at 46 is not.
        for (std::size_t block = 0; block < gif.blockEnds.size() && gif.blockEnds[block] <= size;
             ++block) {
            expected.push_back(whole.log[1 + block]);
        }
        EXPECT_EQ(cut.isGif, size >= kScreenEnd);
        EXPECT_EQ(cut.log, expected);
    }
}

TEST(GifWalker, StopEndsTheWalkAndSkipGoesOn) {
    const ExactCopy bytes(fullGif().bytes());
    const Walk whole = walk(bytes.span());
    for (std::size_t stopAt = 0; stopAt < whole.log.size(); ++stopAt) {
        SCOPED_TRACE(testing::Message() << "stop at " << whole.log[stopAt]);
        // The event that answers stop stays in the log, hence the + 1: stopAt 0 leaves the
        // screen's line alone.
        EXPECT_EQ(walk(bytes.span(), stopAt).log,
                  std::vector<std::string>(whole.log.begin(), whole.log.begin() + stopAt + 1));
    }
    EXPECT_EQ(walk(bytes.span(), SIZE_MAX, WalkStep::skip).log, whole.log);
}

// Sub-blocks as an extension holds them: "ab", "cde", "f", without the terminator.
const std::vector<std::uint8_t> kSubBlocks = {2, 'a', 'b', 3, 'c', 'd', 'e', 1, 'f'};

std::string asString(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

TEST(GifWalker, FindsASubBlockByIndex) {
    struct Case {
        std::vector<std::uint8_t> subBlocks;
        std::size_t index;
        std::optional<std::string> data;
    };
    // In the case that breaks off, the second sub-block states 5 bytes and 2 are left, so index 1
    // finds nothing while index 0 still gives "ab".
    const Case cases[] = {
        {kSubBlocks, 0, "ab"},
        {kSubBlocks, 1, "cde"},
        {kSubBlocks, 2, "f"},
        {kSubBlocks, 3, std::nullopt},
        {{2, 'a', 'b', 0, 1, 'x'}, 1, std::nullopt},   // a terminator ends the sub-blocks
        {{2, 'a', 'b', 5, 'c', 'd'}, 1, std::nullopt}, // one that breaks off is not there
        {{2, 'a', 'b', 5, 'c', 'd'}, 0, "ab"},
        {{}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " of " << asString(c.subBlocks));
        const ExactCopy bytes(c.subBlocks);
        const std::optional<ByteSpan> data = findGifSubBlock(bytes.span(), c.index);
        EXPECT_EQ(data ? std::optional<std::string>(asChars(*data)) : std::nullopt, c.data);
    }
}

TEST(GifWalker, JoinsSubBlocksUpToTheLimit) {
    struct Case {
        std::vector<std::uint8_t> subBlocks;
        std::size_t from;
        std::size_t maxBytes;
        std::string joined;
    };
    // maxBytes counts data, not length bytes, and may fall inside a sub-block: a limit of 4 takes
    // "ab" and the first 2 bytes of "cde". A sub-block that runs past the end adds none of its
    // bytes, so that case gives "ab" and not "abcd".
    const Case cases[] = {
        {kSubBlocks, 0, 100, "abcdef"},
        {kSubBlocks, 1, 100, "cdef"},
        {kSubBlocks, 3, 100, ""},
        {kSubBlocks, 0, 4, "abcd"},
        {kSubBlocks, 1, 0, ""},
        {{2, 'a', 'b', 0, 1, 'x'}, 0, 100, "ab"},
        {{2, 'a', 'b', 5, 'c', 'd'}, 0, 100, "ab"},
        {{}, 0, 100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " at most " << c.maxBytes << " of "
                                        << asString(c.subBlocks));
        const ExactCopy bytes(c.subBlocks);
        EXPECT_EQ(asString(joinGifSubBlocks(bytes.span(), c.from, c.maxBytes)), c.joined);
    }
}

} // namespace
