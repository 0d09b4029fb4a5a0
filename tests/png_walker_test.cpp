// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/png_walker.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "formats/png_chunks.hpp"

namespace {

// Logs each chunk as "type@offset:size" and checks that its data are the span's own bytes
// after the length and type; stops at the given chunk.
struct RecordingHandler : PngHandler {
    ByteSpan walked;
    std::size_t stopAt = SIZE_MAX;
    WalkStep otherwise = WalkStep::proceed;
    std::vector<std::string> log;
    std::vector<std::uint64_t> dataEnds;

    explicit RecordingHandler(ByteSpan bytes) : walked(bytes) {}

    WalkStep visitChunk(const PngChunk& chunk) override {
        log.push_back(std::string(chunk.type) + "@" + std::to_string(chunk.offset) + ":" +
                      std::to_string(chunk.data.size()));
        EXPECT_EQ(chunk.type.data(),
                  reinterpret_cast<const char*>(walked.data() + chunk.offset + 4));
        EXPECT_EQ(chunk.data.data(), walked.data() + chunk.offset + 8);
        dataEnds.push_back(chunk.offset + 8 + chunk.data.size());
        return log.size() - 1 == stopAt ? WalkStep::stop : otherwise;
    }
};

struct Walk {
    bool isPng;
    std::vector<std::string> log;
    std::vector<std::uint64_t> dataEnds;
};

Walk walk(ByteSpan bytes, std::size_t stopAt = SIZE_MAX, WalkStep otherwise = WalkStep::proceed) {
    RecordingHandler handler(bytes);
    handler.stopAt = stopAt;
    handler.otherwise = otherwise;
    const bool isPng = walkPng(bytes, handler);
    return {isPng, handler.log, handler.dataEnds};
}

// PNG chunks, big-endian as PNG has them.
struct Png : BasicByteWriter<Png> {
    Png() : BasicByteWriter(ByteOrder::bigEndian) {}

    Png& signature() { return text(kPngSignature); }
    Png& chunk(std::string_view type, std::size_t size) {
        return chunkWithLength(type, static_cast<std::uint32_t>(size), size).crc();
    }
    // The length field, the type and the data, without the CRC.
    Png& chunkWithLength(std::string_view type, std::uint32_t length, std::size_t size) {
        return u32(length).text(type).fill(size, 0x5A);
    }
    Png& crc() { return u32(0xC0FFEE00); }
};

struct PngCase {
    const char* name;
    Png png;
    bool isPng;
    std::vector<std::string> log;
};

// clang-format off
const PngCase kPngCases[] = {
    {"ChunksUpToTheEnd", Png().signature().chunk("IHDR", 13).chunk("tEXt", 5).chunk("IDAT", 0).chunk("IEND", 0), true,
     {"IHDR@8:13", "tEXt@33:5", "IDAT@50:0", "IEND@62:0"}},
    {"EndIsTheLastChunk", Png().signature().chunk("IDAT", 1).chunk("IEND", 0).chunk("tEXt", 3).fill(9, 0), true,
     {"IDAT@8:1", "IEND@21:0"}},
    {"EndWithoutItsCrc", Png().signature().chunk("IDAT", 1).chunkWithLength("IEND", 0, 0), true,
     {"IDAT@8:1", "IEND@21:0"}},
    {"FileWithoutEnd", Png().signature().chunk("IHDR", 13).chunk("IDAT", 2), true, {"IHDR@8:13", "IDAT@33:2"}},
    {"MissingCrcShowsTheChunkThenEnds", Png().signature().chunkWithLength("eXIf", 4, 4), true, {"eXIf@8:4"}},
    {"PartOfACrcShowsTheChunkThenEnds", Png().signature().chunkWithLength("eXIf", 4, 4).fill(3, 0), true,
     {"eXIf@8:4"}},
    {"SignatureOnly", Png().signature(), true, {}},
    {"LengthFieldOnly", Png().signature().chunk("IHDR", 1).fill(4, 0), true, {"IHDR@8:1"}},
    {"PartOfAType", Png().signature().fill(4, 0).fill(3, 'I'), true, {}},
    // Lying lengths: data running past the span, or past the largest PNG length.
    {"LengthOneByteTooLong", Png().signature().chunk("IHDR", 1).chunkWithLength("tEXt", 6, 5), true, {"IHDR@8:1"}},
    {"LargestLengthPastTheSpan", Png().signature().chunkWithLength("IDAT", 0x7FFF'FFFF, 16), true, {}},
    {"LengthAboveTheLargest", Png().signature().chunkWithLength("IDAT", 0x8000'0000, 0).crc().chunk("IEND", 0), true,
     {}},
    {"LengthOfAllOnes", Png().signature().chunkWithLength("IDAT", 0xFFFF'FFFF, 8).crc(), true, {}},
    // A length too short lands the next chunk's header inside the data; here its length
    // reads 0x5A5A5A5A, above the largest.
    {"LengthTooShort", Png().signature().chunkWithLength("tEXt", 2, 12).crc(), true, {"tEXt@8:2"}},
    {"NoSignature", Png().chunk("IHDR", 13).chunk("IEND", 0), false, {}},
    {"PartOfTheSignature", Png().u8(0x89).u8('P'), false, {}},
    {"Empty", Png(), false, {}},
};
// clang-format on

TEST(PngWalker, VisitsTheWholeChunks) {
    for (const PngCase& c : kPngCases) {
        SCOPED_TRACE(c.name);
        const Walk result = walk(ExactCopy(c.png.bytes()).span());
        EXPECT_EQ(result.isPng, c.isPng);
        EXPECT_EQ(result.log, c.log);
    }
}

Png fullPng() {
    return Png()
        .signature()
        .chunk("IHDR", 13)
        .chunk("acTL", 8)
        .chunk("IDAT", 3)
        .chunk("tEXt", 0)
        .chunk("IEND", 0);
}

TEST(PngWalker, EveryPrefixShowsTheChunksWhoseDataItHolds) {
    const std::vector<std::uint8_t> full = fullPng().bytes();
    const Walk whole = walk(ExactCopy(full).span());
    ASSERT_EQ(whole.log.size(), 5u);
    for (std::size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "prefix of " << size << " bytes");
        const Walk cut = walk(ExactCopy(full, size).span());
        std::size_t shown = 0;
        while (shown < whole.dataEnds.size() && whole.dataEnds[shown] <= size)
            ++shown;
        EXPECT_EQ(cut.isPng, size >= kPngSignature.size());
        EXPECT_EQ(cut.log, std::vector<std::string>(whole.log.begin(), whole.log.begin() + shown));
    }
}

TEST(PngWalker, StopEndsTheWalkAndSkipGoesOn) {
    const ExactCopy bytes(fullPng().bytes());
    const Walk whole = walk(bytes.span());
    for (std::size_t stopAt = 0; stopAt < whole.log.size(); ++stopAt) {
        SCOPED_TRACE(testing::Message() << "stop at chunk " << stopAt);
        EXPECT_EQ(walk(bytes.span(), stopAt).log,
                  std::vector<std::string>(whole.log.begin(), whole.log.begin() + stopAt + 1));
    }
    EXPECT_EQ(walk(bytes.span(), SIZE_MAX, WalkStep::skip).log, whole.log);
}

TEST(PngWalker, ChunkBudgetEndsAFileOfEmptyChunks) {
    struct Counter : PngHandler {
        std::size_t chunks = 0;
        WalkStep visitChunk(const PngChunk&) override {
            ++chunks;
            return WalkStep::proceed;
        }
    };
    constexpr std::size_t kBudget = 1'000'000;
    const std::size_t cases[] = {kBudget, kBudget + 5};
    for (const std::size_t chunks : cases) {
        SCOPED_TRACE(testing::Message() << chunks << " chunks");
        Png png;
        png.signature();
        for (std::size_t k = 0; k < chunks; ++k)
            png.chunk("tEXt", 0);
        Counter counter;
        EXPECT_TRUE(walkPng(ExactCopy(png.bytes()).span(), counter));
        EXPECT_EQ(counter.chunks, kBudget);
    }
}

} // namespace
