// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/riff_walker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "formats/riff_chunks.hpp"

namespace {

// Logs each chunk as "id@offset:size", with " cut" when it breaks off, checks that its data
// are the walked span's own bytes after the header, and stops at the given chunk.
struct RecordingHandler : RiffHandler {
    ByteSpan walked;
    std::size_t stopAt = SIZE_MAX;
    WalkStep otherwise = WalkStep::proceed;
    std::vector<std::string> log;
    std::vector<ByteSpan> data;

    explicit RecordingHandler(ByteSpan bytes) : walked(bytes) {}

    WalkStep visitChunk(const RiffChunk& chunk) override {
        log.push_back(std::string(chunk.id) + "@" + std::to_string(chunk.offset) + ":" +
                      std::to_string(chunk.data.size()) + (chunk.complete ? "" : " cut"));
        EXPECT_EQ(chunk.id.data(), reinterpret_cast<const char*>(walked.data() + chunk.offset));
        EXPECT_TRUE(chunk.data.empty() || chunk.data.data() == walked.data() + chunk.offset + 8);
        data.push_back(chunk.data);
        return log.size() - 1 == stopAt ? WalkStep::stop : otherwise;
    }
};

std::vector<std::string> walk(ByteSpan body, std::size_t stopAt = SIZE_MAX,
                              WalkStep otherwise = WalkStep::proceed) {
    RecordingHandler handler(body);
    handler.stopAt = stopAt;
    handler.otherwise = otherwise;
    walkRiffChunks(body, handler);
    return handler.log;
}

// RIFF chunks, little-endian; remembers where each chunk begins and its data end.
struct Riff : BasicByteWriter<Riff> {
    std::vector<std::size_t> chunkOffsets;
    std::vector<std::size_t> dataEnds;

    Riff() : BasicByteWriter(ByteOrder::littleEndian) {}

    // The form header, with a size that sized() sets to count the rest of the file.
    Riff& form(std::string_view type) { return text(kRiffId).u32(0).text(type); }
    Riff& sized() { return patch(4, size() - 8, 4); }
    Riff& chunk(std::string_view id, std::size_t dataSize) {
        chunkWithSize(id, static_cast<std::uint32_t>(dataSize), dataSize);
        return fill(dataSize % 2, 0); // the pad byte
    }
    // The id, the size field and the data, without a pad byte.
    Riff& chunkWithSize(std::string_view id, std::uint32_t declared, std::size_t dataSize) {
        chunkOffsets.push_back(size());
        text(id).u32(declared);
        for (std::size_t k = 0; k < dataSize; ++k)
            u8(static_cast<std::uint8_t>('a' + k % 26));
        dataEnds.push_back(chunkOffsets.back() + 8 + declared);
        return *this;
    }
};

struct ChunkCase {
    const char* name;
    Riff body;
    std::vector<std::string> log;
};

// clang-format off
const ChunkCase kChunkCases[] = {
    {"ChunksWithPadBytes",
     Riff().chunk("VP8X", 10).chunk("ICCP", 3).chunk("EXIF", 0).chunk("XMP ", 1),
     {"VP8X@0:10", "ICCP@18:3", "EXIF@30:0", "XMP @38:1"}},
    {"MissingPadAtTheEnd",
     Riff().chunk("ALPH", 2).chunkWithSize("VP8L", 5, 5),
     {"ALPH@0:2", "VP8L@10:5"}},
    {"ChunkRunningPastTheEndIsShownCut",
     Riff().chunk("ANIM", 6).chunkWithSize("ANMF", 40, 7).fill(8, 0),
     {"ANIM@0:6", "ANMF@14:15 cut"}},
    {"SizeOfAllOnes", Riff().chunkWithSize("EXIF", 0xFFFF'FFFF, 3), {"EXIF@0:3 cut"}},
    {"SizeOfAllOnesWithoutData", Riff().chunkWithSize("EXIF", 0xFFFF'FFFF, 0), {"EXIF@0:0 cut"}},
    // A size too short lands the next header inside the data.
    {"SizeTooShort", Riff().chunkWithSize("VP8 ", 2, 14), {"VP8 @0:2", "cdef@10:4 cut"}},
    {"HeaderWithoutSize", Riff().chunk("VP8 ", 2).fill(7, 'x'), {"VP8 @0:2"}},
    {"Empty", Riff(), {}},
};
// clang-format on

TEST(RiffWalker, VisitsEachChunk) {
    for (const ChunkCase& c : kChunkCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk(ExactCopy(c.body.bytes()).span()), c.log);
    }
}

// The id, the size given, the form type and a body of bodySize bytes.
std::vector<std::uint8_t> riffFile(std::string_view id, std::uint32_t size,
                                   std::string_view formType, std::size_t bodySize) {
    ByteWriter out(ByteOrder::littleEndian);
    out.text(id).u32(size).text(formType).fill(bodySize, 0x77);
    return out.bytes();
}

TEST(RiffWalker, ReadsTheFormCutToItsSizeAndToTheSpan) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::optional<std::string> formType;
        std::size_t bodySize;
    };
    const Case cases[] = {
        {"SizeOfTheFile", riffFile("RIFF", 16, "WEBP", 12), "WEBP", 12},
        {"SizeShorterThanTheFile", riffFile("RIFF", 8, "WEBP", 12), "WEBP", 4},
        {"SizeLongerThanTheFile", riffFile("RIFF", 1000, "WEBP", 12), "WEBP", 12},
        {"SizeOfAllOnes", riffFile("RIFF", 0xFFFF'FFFF, "WEBP", 12), "WEBP", 12},
        {"SizeBelowTheFormType", riffFile("RIFF", 3, "AVI ", 12), "AVI ", 0},
        {"HeaderOnly", riffFile("RIFF", 4, "WEBP", 0), "WEBP", 0},
        {"FormTypeCut", riffFile("RIFF", 4, "WEB", 0), std::nullopt, 0},
        {"OtherId", riffFile("RIFX", 16, "WEBP", 12), std::nullopt, 0},
        {"Empty", {}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExactCopy bytes(c.file);
        const std::optional<RiffForm> form = readRiffForm(bytes.span());
        ASSERT_EQ(form.has_value(), c.formType.has_value());
        if (!form) continue;
        EXPECT_EQ(form->formType, *c.formType);
        EXPECT_EQ(form->body.size(), c.bodySize);
        EXPECT_TRUE(form->body.empty() || form->body.data() == bytes.span().data() + 12);
    }
}

Riff fullFile() {
    return Riff()
        .form("WEBP")
        .chunk("VP8X", 10)
        .chunk("ICCP", 3)
        .chunk("ANMF", 21)
        .chunk("EXIF", 0)
        .sized();
}

TEST(RiffWalker, EveryPrefixShowsTheChunksItHoldsAndTheLastOneCut) {
    const Riff file = fullFile();
    const std::vector<std::uint8_t>& full = file.bytes();
    constexpr std::size_t kBodyAt = 12;
    for (std::size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "prefix of " << size << " bytes");
        const ExactCopy prefix(full, size);
        const std::optional<RiffForm> form = readRiffForm(prefix.span());
        ASSERT_EQ(form.has_value(), size >= kBodyAt);
        if (!form) continue;
        std::vector<std::string> expected;
        for (std::size_t k = 0; k < file.chunkOffsets.size() && file.chunkOffsets[k] + 8 <= size;
             ++k) {
            const std::size_t dataAt = file.chunkOffsets[k] + 8;
            const std::size_t dataEnd = std::min(size, file.dataEnds[k]);
            const auto id = full.begin() + static_cast<std::ptrdiff_t>(file.chunkOffsets[k]);
            expected.push_back(
                std::string(id, id + 4) + "@" + std::to_string(file.chunkOffsets[k] - kBodyAt) +
                ":" + std::to_string(dataEnd - dataAt) + (file.dataEnds[k] <= size ? "" : " cut"));
        }
        EXPECT_EQ(walk(form->body), expected);
    }
}

TEST(RiffWalker, StopEndsTheWalkAndSkipGoesOn) {
    const ExactCopy bytes(fullFile().bytes());
    const RiffForm form = readRiffForm(bytes.span()).value();
    const std::vector<std::string> whole = walk(form.body);
    ASSERT_EQ(whole.size(), 4u);
    for (std::size_t stopAt = 0; stopAt < whole.size(); ++stopAt) {
        SCOPED_TRACE(testing::Message() << "stop at chunk " << stopAt);
        EXPECT_EQ(walk(form.body, stopAt),
                  std::vector<std::string>(whole.begin(), whole.begin() + stopAt + 1));
    }
    EXPECT_EQ(walk(form.body, SIZE_MAX, WalkStep::skip), whole);
}

TEST(RiffWalker, WalksTheChunksInsideAnAnimationFrame) {
    // An ANMF frame: 16 bytes of position, size and duration, then chunks of its own.
    ByteWriter frame(ByteOrder::littleEndian);
    frame.fill(16, 0x01).text("ALPH").u32(1).u8(0xA1).u8(0).text("VP8L").u32(2).u16(0x2F2F);
    ByteWriter file(ByteOrder::littleEndian);
    file.text("RIFF")
        .u32(0)
        .text("WEBP")
        .text("ANMF")
        .u32(static_cast<std::uint32_t>(frame.size()))
        .raw(frame.bytes());
    file.patch(4, file.size() - 8, 4);
    const ExactCopy bytes(file.bytes());

    RecordingHandler outer(readRiffForm(bytes.span())->body);
    walkRiffChunks(outer.walked, outer);
    ASSERT_EQ(outer.log, std::vector<std::string>{"ANMF@0:36"});
    const ByteSpan inner = outer.data[0].subspan(16);
    EXPECT_EQ(walk(inner), (std::vector<std::string>{"ALPH@0:1", "VP8L@10:2"}));
}

} // namespace
