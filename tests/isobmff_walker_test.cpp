// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/isobmff_walker.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "heif_box_writer.hpp"

namespace {

// What the walker showed of one box.
struct SeenBox {
    std::string type;
    std::uint64_t offset;
    std::uint64_t payloadSize;
    std::size_t depth;
    bool operator==(const SeenBox&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SeenBox& box) {
    return out << box.type << "@" << box.offset << "+" << box.payloadSize << " depth " << box.depth;
}

// Records every box it is shown and answers what the test wants per box.
struct RecordingHandler : IsoBoxHandler {
    std::vector<SeenBox> seen;
    std::vector<IsoBox> boxes;
    std::function<WalkStep(const IsoBox&)> answer = [](const IsoBox&) { return WalkStep::proceed; };
    WalkStep visitBox(const IsoBox& box) override {
        seen.push_back({std::string(box.type), box.offset, box.payload.size(), box.depth});
        boxes.push_back(box);
        return answer(box);
    }
};

std::vector<SeenBox> walk(ByteSpan bytes, const IsoWalkOptions& options = {}) {
    RecordingHandler handler;
    walkIsoBoxes(bytes, handler, options);
    return handler.seen;
}

FixtureBytes filler(std::size_t size) {
    return FixtureBytes(size, 0xAB);
}

const BoxUserType kSomeUserType{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct WalkCase {
    const char* name;
    FixtureBytes bytes;
    std::vector<SeenBox> expected;
};

std::vector<WalkCase> walkCases() {
    const FixtureBytes three = joinBytes(
        {writeBox("ftyp", filler(12)), writeBox("free", {}), writeBox("mdat", filler(5))});
    const FixtureBytes nested = writeBox(
        "moov",
        joinBytes(
            {writeBox("mvhd", filler(4)),
             writeBox(
                 "trak",
                 writeBox("mdia", writeBox("minf", writeBox("stbl", writeBox("stsd", filler(2)))))),
             writeBox("udta", writeBox("edts", writeBox("elst", filler(1))))}));
    FixtureBytes metaPayload(4, 0);
    appendBytes(metaPayload, writeFullBox("hdlr", 0, 0, filler(3)));
    appendBytes(metaPayload, writeBox("iprp", writeBox("ipco", writeIspe(1, 2))));
    appendBytes(metaPayload, writeBox("dinf", writeBox("dref", {})));
    return {
        {"plain boxes end to end",
         three,
         {{"ftyp", 0, 12, 0}, {"free", 20, 0, 0}, {"mdat", 28, 5, 0}}},
        {"a large-size box",
         joinBytes({writeLargeBox("mdat", filler(7)), writeBox("free", {})}),
         {{"mdat", 0, 7, 0}, {"free", 23, 0, 0}}},
        {"size 0 runs to the end",
         joinBytes({writeBox("ftyp", {}), writeBoxClaiming("mdat", 0, filler(9))}),
         {{"ftyp", 0, 0, 0}, {"mdat", 8, 9, 0}}},
        {"size 0 inside a container runs to the container's end",
         joinBytes({writeBox("moov", joinBytes({writeBox("mvhd", {}),
                                                writeBoxClaiming("udta", 0, filler(3))})),
                    writeBox("free", {})}),
         {{"moov", 0, 19, 0}, {"mvhd", 8, 0, 1}, {"udta", 16, 3, 1}, {"free", 27, 0, 0}}},
        {"a uuid box's payload follows its user type",
         joinBytes({writeUuidBox(kSomeUserType, filler(3)), writeBox("free", {})}),
         {{"uuid", 0, 3, 0}, {"free", 27, 0, 0}}},
        {"a large-size uuid box", writeLargeUuidBox(kSomeUserType, filler(2)), {{"uuid", 0, 2, 0}}},
        {"known containers nest, unknown boxes do not",
         nested,
         {{"moov", 0, 79, 0},
          {"mvhd", 8, 4, 1},
          {"trak", 20, 34, 1},
          {"mdia", 28, 26, 2},
          {"minf", 36, 18, 3},
          {"stbl", 44, 10, 4},
          {"stsd", 52, 2, 5},
          {"udta", 62, 17, 1},
          {"edts", 70, 9, 2},
          {"elst", 78, 1, 3}}},
        {"meta's children follow its version and flags",
         writeBox("meta", metaPayload),
         {{"meta", 0, 71, 0},
          {"hdlr", 12, 7, 1},
          {"iprp", 27, 28, 1},
          {"ipco", 35, 20, 2},
          {"ispe", 43, 12, 3},
          {"dinf", 63, 8, 1},
          {"dref", 71, 0, 2}}},
        {"a meta box too short for its version and flags",
         writeBox("meta", filler(3)),
         {{"meta", 0, 3, 0}}},
        {"an empty span", {}, {}},
        {"a header that breaks off",
         joinBytes({writeBox("free", {}), filler(7)}),
         {{"free", 0, 0, 0}}},
        {"a size below the header's ends the level",
         joinBytes({writeBox("free", {}), writeBoxClaiming("bad ", 7, {}), writeBox("free", {})}),
         {{"free", 0, 0, 0}}},
        {"a size past the span ends the level",
         joinBytes({writeBox("free", {}), writeBoxClaiming("mdat", 100, filler(10))}),
         {{"free", 0, 0, 0}}},
        {"a child past its parent ends only the parent's level",
         joinBytes({writeBox("moov", joinBytes({writeBox("mvhd", {}),
                                                writeBoxClaiming("trak", 50, filler(4))})),
                    writeBox("free", {})}),
         {{"moov", 0, 20, 0}, {"mvhd", 8, 0, 1}, {"free", 28, 0, 0}}},
        {"a large size of 2^64-1",
         writeLargeBoxClaiming("mdat", std::numeric_limits<std::uint64_t>::max(), filler(8)),
         {}},
        {"a large size below its 16-byte header", writeLargeBoxClaiming("mdat", 15, filler(8)), {}},
        {"a large size of 0", writeLargeBoxClaiming("mdat", 0, filler(8)), {}},
        {"a large size that breaks off", writeBoxClaiming("mdat", 1, filler(7)), {}},
        {"a uuid box too small for its user type", writeBoxClaiming("uuid", 20, filler(16)), {}},
        {"a uuid box whose user type breaks off", writeBoxClaiming("uuid", 0, filler(15)), {}},
    };
}

TEST(IsoBoxWalker, ShowsEachBoxWithItsOffsetPayloadAndDepth) {
    for (const auto& c : walkCases()) {
        SCOPED_TRACE(c.name);
        const ExactCopy exact(c.bytes);
        EXPECT_EQ(walk(exact.span()), c.expected);
    }
}

TEST(IsoBoxWalker, GivesTheUuidBoxesUserTypeAndNoneToOthers) {
    const FixtureBytes bytes = joinBytes({writeUuidBox(kXmpUuid, filler(1)), writeBox("free", {})});
    RecordingHandler handler;
    walkIsoBoxes(bytes, handler);
    ASSERT_EQ(handler.boxes.size(), 2u);
    EXPECT_EQ(handler.boxes[0].userType, kXmpUuid);
    EXPECT_EQ(handler.boxes[0].payload.data(), bytes.data() + 24);
    EXPECT_EQ(handler.boxes[1].userType, std::nullopt);
}

// A walk of every prefix of a file shows exactly the boxes of the whole walk that lie, with
// all their ancestors, within the prefix: nothing cut, nothing past the end.
TEST(IsoBoxWalker, EveryTruncationShowsOnlyCompleteBoxes) {
    FixtureBytes metaPayload(4, 0);
    appendBytes(metaPayload, writeFullBox("pitm", 0, 0, FixtureBytes{0, 1}));
    appendBytes(
        metaPayload,
        writeBox("iprp", writeBox("ipco", joinBytes({writeIspe(3, 4), writeHvcC(1, 8, 8)}))));
    const FixtureBytes file = joinBytes({
        writeFileType("heic"),
        writeBox("meta", metaPayload),
        writeLargeBox("moov", joinBytes({writeBox("trak", writeBox("tkhd", filler(5))),
                                         writeUuidBox(kSomeUserType, filler(3))})),
        writeLargeUuidBox(kCanonCr3MetadataUuid, writeBox("CMT1", filler(6))),
        writeBox("mdat", filler(11)),
    });
    struct Placed {
        SeenBox box;
        std::uint64_t end; // of the box and of all its ancestors, the furthest
    };
    std::vector<Placed> whole;
    {
        RecordingHandler handler;
        std::vector<std::uint64_t> ends;
        handler.answer = [&](const IsoBox& box) {
            ends.resize(box.depth);
            const std::uint64_t end =
                static_cast<std::uint64_t>(box.payload.data() + box.payload.size() - file.data());
            ends.push_back(end);
            whole.push_back({{std::string(box.type), box.offset, box.payload.size(), box.depth},
                             *std::max_element(ends.begin(), ends.end())});
            return WalkStep::proceed;
        };
        walkIsoBoxes(file, handler);
    }
    ASSERT_EQ(whole.size(), 13u);
    for (std::size_t length = 0; length <= file.size(); ++length) {
        SCOPED_TRACE(testing::Message() << "prefix of " << length << " bytes");
        const ExactCopy prefix{ByteSpan(file).first(length)};
        std::vector<SeenBox> expected;
        for (const auto& placed : whole)
            if (placed.end <= length) expected.push_back(placed.box);
        EXPECT_EQ(walk(prefix.span()), expected);
    }
}

TEST(IsoBoxWalker, HonoursSkipAndStop) {
    const FixtureBytes bytes = joinBytes({
        writeBox("moov", joinBytes({writeBox("trak", writeBox("tkhd", {})),
                                    writeBox("udta", writeBox("cprt", {}))})),
        writeBox("meta", joinBytes({FixtureBytes(4, 0), writeBox("hdlr", {})})),
        writeBox("mdat", {}),
    });
    struct Case {
        const char* name;
        std::string_view at;
        WalkStep step;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"proceed everywhere",
         "",
         WalkStep::proceed,
         {"moov", "trak", "tkhd", "udta", "cprt", "meta", "hdlr", "mdat"}},
        {"skip a top-level container", "moov", WalkStep::skip, {"moov", "meta", "hdlr", "mdat"}},
        {"skip a nested container",
         "trak",
         WalkStep::skip,
         {"moov", "trak", "udta", "cprt", "meta", "hdlr", "mdat"}},
        {"skip meta",
         "meta",
         WalkStep::skip,
         {"moov", "trak", "tkhd", "udta", "cprt", "meta", "mdat"}},
        {"stop inside a container", "tkhd", WalkStep::stop, {"moov", "trak", "tkhd"}},
        {"stop at a container", "udta", WalkStep::stop, {"moov", "trak", "tkhd", "udta"}},
        {"stop at the last box",
         "mdat",
         WalkStep::stop,
         {"moov", "trak", "tkhd", "udta", "cprt", "meta", "hdlr", "mdat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHandler handler;
        handler.answer = [&](const IsoBox& box) {
            return box.type == c.at ? c.step : WalkStep::proceed;
        };
        walkIsoBoxes(bytes, handler);
        std::vector<std::string> types;
        for (const auto& box : handler.seen)
            types.push_back(box.type);
        EXPECT_EQ(types, c.expected);
    }
}

// moov boxes nested the given number of levels deep around an empty free box.
FixtureBytes nestContainers(std::size_t levels) {
    FixtureBytes bytes;
    for (std::size_t level = 0; level < levels; ++level) {
        appendBig32(bytes, 8 * (levels - level + 1));
        appendText(bytes, "moov");
    }
    appendBytes(bytes, writeBox("free", {}));
    return bytes;
}

TEST(IsoBoxWalker, StopsAtTheBudgets) {
    FixtureBytes manyBoxes;
    for (int i = 0; i < 10; ++i)
        appendBytes(manyBoxes, writeBox("free", {}));
    struct Case {
        const char* name;
        FixtureBytes bytes;
        IsoWalkOptions options;
        std::size_t expectedCount;
        std::size_t expectedDeepest;
    };
    const Case cases[] = {
        {"box budget below the count", manyBoxes, {3, 16}, 3, 0},
        {"box budget at the count", manyBoxes, {10, 16}, 10, 0},
        {"box budget of zero", manyBoxes, {0, 16}, 0, 0},
        {"box budget counts nested boxes", nestContainers(10), {4, 16}, 4, 3},
        {"depth budget cuts deep nesting", nestContainers(30), {}, 16, 15},
        {"depth budget of one shows the top level only", nestContainers(5), {100, 1}, 1, 0},
        {"depth budget of zero shows nothing", nestContainers(5), {100, 0}, 0, 0},
        // The stack is the walker's own: thousands of levels need no call stack.
        {"deep nesting within the budgets", nestContainers(5000), {100'000, 100'000}, 5001, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto seen = walk(c.bytes, c.options);
        EXPECT_EQ(seen.size(), c.expectedCount);
        std::size_t deepest = 0;
        for (const auto& box : seen)
            deepest = std::max(deepest, box.depth);
        EXPECT_EQ(deepest, c.expectedDeepest);
    }
}

TEST(IsoBoxWalker, FindsTheFirstBoxOfATypeWithoutDescending) {
    const FixtureBytes bytes =
        joinBytes({writeBox("moov", writeBox("meta", FixtureBytes(4, 0))),
                   writeBox("meta", FixtureBytes(5, 1)), writeBox("meta", FixtureBytes(6, 2))});
    const auto meta = findIsoBox(bytes, "meta");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->offset, 20u);
    EXPECT_EQ(meta->payload.size(), 5u);
    EXPECT_FALSE(findIsoBox(bytes, "trak"));
    EXPECT_FALSE(findIsoBox(ByteSpan(bytes).first(19), "meta"));
}

TEST(IsoBoxWalker, ReadsAFullBoxsVersionAndFlags) {
    const FixtureBytes payload{2, 0x12, 0x34, 0x56, 0xAA, 0xBB};
    const auto full = readIsoFullBox(payload);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->version, 2);
    EXPECT_EQ(full->flags, 0x123456u);
    EXPECT_EQ(full->body.data(), payload.data() + 4);
    EXPECT_EQ(full->body.size(), 2u);
    EXPECT_TRUE(readIsoFullBox(ByteSpan(payload).first(4)));
    EXPECT_FALSE(readIsoFullBox(ByteSpan(payload).first(3)));
}

} // namespace
