// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/exr_header.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "still_format_fixtures.hpp"

namespace {

// Logs each attribute as "part:name(type)@offset:size" and checks that its value is the
// span's own bytes.
struct RecordingHandler : ExrHandler {
    // Must be the same span that is handed to walkExrHeaders, because visitAttribute compares the
    // value pointers with its bounds.
    ByteSpan walked;
    // Zero-based index of the attribute after which the walk is stopped. The default SIZE_MAX
    // matches no index, so the walk runs to its own end.
    std::size_t stopAt = SIZE_MAX;
    std::vector<std::string> log;

    explicit RecordingHandler(ByteSpan bytes) : walked(bytes) {}

    WalkStep visitAttribute(const ExrAttribute& attribute) override {
        log.push_back(std::to_string(attribute.part) + ":" + std::string(attribute.name) + "(" +
                      std::string(attribute.type) + ")@" + std::to_string(attribute.offset) + ":" +
                      std::to_string(attribute.value.size()));
        // These two checks hold for an empty value as well: its pointer must still lie within the
        // span or just at its end.
        EXPECT_GE(attribute.value.data(), walked.data());
        EXPECT_LE(attribute.value.data() + attribute.value.size(), walked.data() + walked.size());
        // The entry was pushed above, so size() - 1 is this attribute's index and cannot wrap.
        // With stopAt 0 the first attribute is still logged and then ends the walk.
        return log.size() - 1 == stopAt ? WalkStep::stop : WalkStep::proceed;
    }
};

struct Walk {
    // Tells only that the start was recognised: it stays true when a header breaks off later, even
    // with an empty log.
    bool isExr;
    std::vector<std::string> log;
};

// The result owns its strings, so callers may pass the span of a temporary copy and read the log
// after that copy is gone.
Walk walk(ByteSpan bytes, std::size_t stopAt = SIZE_MAX) {
    RecordingHandler handler(bytes);
    handler.stopAt = stopAt;
    const bool isExr = walkExrHeaders(bytes, handler);
    return {isExr, handler.log};
}

// Passing itself as the template argument lets the inherited writers return Exr&, so u8() or
// fill() can be chained with attribute() and end().
struct Exr : BasicByteWriter<Exr> {
    Exr() : BasicByteWriter(ByteOrder::littleEndian) {}

    // The signature is written byte by byte, so its order does not depend on the writer's byte
    // order; the "NotExr" case writes it as one little-endian number and gets it reversed. Flags
    // share the 32-bit word with the version number 2.
    Exr& magic(std::uint32_t flags = 0) {
        return u8(0x76).u8(0x2F).u8(0x31).u8(0x01).u32(2 | flags);
    }
    // The declared size and the count of bytes really written are separate, so that a case can
    // lie: size 5 with 4 bytes runs one past the end. An honest "a", "int", 4, 4 takes 2 + 4 + 4 +
    // 4 = 14 bytes, so after the 8 leading bytes the next name or end mark is at 22.
    Exr& attribute(std::string_view name, std::string_view type, std::uint32_t size,
                   std::size_t valueBytes) {
        return text(name).u8(0).text(type).u8(0).u32(size).fill(valueBytes, 0x22);
    }
    // An empty name closes a header. In a multi-part file a second one in a row closes the list of
    // headers.
    Exr& end() { return u8(0); }
};

// With this flag the walk goes on to another header after an empty name; without it the first
// empty name is the end.
constexpr std::uint32_t kMultiPart = 0x1000;

struct ExrCase {
    const char* name;
    Exr exr;
    bool isExr;
    // Offsets count from the start of the file to the attribute's name, not to its value.
    std::vector<std::string> log;
};

// clang-format off
const ExrCase kExrCases[] = {
    {"SinglePart", Exr().magic().attribute("compression", "compression", 1, 1).attribute("x", "int", 4, 4).end()
         .fill(16, 0xEE), true,
     {"0:compression(compression)@8:1", "0:x(int)@37:4"}},
    {"MultiPart", Exr().magic(kMultiPart).attribute("a", "int", 4, 4).end().attribute("b", "int", 4, 4).end().end()
         .attribute("c", "int", 4, 4), true,
     {"0:a(int)@8:4", "1:b(int)@23:4"}},
    {"EmptyValue", Exr().magic().attribute("e", "string", 0, 0).end(), true, {"0:e(string)@8:0"}},
    {"NameOf255Bytes", Exr().magic().attribute(std::string(255, 'n'), "int", 4, 4).end(), true,
     {"0:" + std::string(255, 'n') + "(int)@8:4"}},
    // Lying and broken headers end the walk after what came before.
    {"NameOf256Bytes", Exr().magic().attribute("a", "int", 4, 4).attribute(std::string(256, 'n'), "int", 4, 4), true,
     {"0:a(int)@8:4"}},
    {"TypeWithoutItsNul", Exr().magic().attribute("a", "int", 4, 4).text("b").u8(0).text("in"), true, {"0:a(int)@8:4"}},
    {"SizePastTheSpan", Exr().magic().attribute("a", "int", 4, 4).attribute("b", "int", 5, 4), true, {"0:a(int)@8:4"}},
    {"NegativeSize", Exr().magic().attribute("a", "int", 0xFFFF'FFFC, 4).attribute("b", "int", 4, 4), true, {}},
    {"LargestSize", Exr().magic().attribute("a", "int", 0x7FFF'FFFF, 4), true, {}},
    {"SizeCut", Exr().magic().text("a").u8(0).text("int").u8(0).u16(4), true, {}},
    {"SinglePartEndsAtItsEmptyName", Exr().magic().attribute("a", "int", 4, 4).end().attribute("b", "int", 4, 4), true,
     {"0:a(int)@8:4"}},
    {"NoHeader", Exr().magic(), true, {}},
    {"NotExr", Exr().u32(0x762F3101).u32(2), false, {}},
    {"MagicOnly", Exr().u8(0x76).u8(0x2F).u8(0x31).u8(0x01), false, {}},
    {"Empty", Exr(), false, {}},
};
// clang-format on

TEST(ExrHeader, VisitsTheAttributesOfEveryHeader) {
    for (const ExrCase& c : kExrCases) {
        SCOPED_TRACE(c.name);
        const Walk result = walk(ExactCopy(c.exr.bytes()).span());
        EXPECT_EQ(result.isExr, c.isExr);
        EXPECT_EQ(result.log, c.log);
    }
}

TEST(ExrHeader, ReadsTheVersionFlags) {
    const auto version =
        readExrVersion(ExactCopy(Exr().magic(0x200 | 0x400 | 0x800 | 0x1000).bytes()).span());
    ASSERT_TRUE(version);
    // The whole word is 0x1E02 here, so the flag bits must be kept out of the number.
    EXPECT_EQ(version->number, 2);
    EXPECT_TRUE(version->tiled && version->longNames && version->deep && version->multiPart);
    const auto plain = readExrVersion(ExactCopy(Exr().magic().bytes()).span());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->tiled || plain->longNames || plain->deep || plain->multiPart);
}

// A file cut anywhere shows the attributes whose values it holds whole.
TEST(ExrHeader, EveryPrefixShowsTheWholeAttributes) {
    const FixtureBytes full = makeTwoPartExr();
    const Walk whole = walk(ExactCopy(full).span());
    // StopEndsTheWalk relies on this same count for its loop bound.
    ASSERT_EQ(whole.log.size(), 20u);
    std::size_t lastShown = 0;
    // The bound is inclusive, so the last round walks the complete file and must show everything.
    for (std::size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "prefix of " << size << " bytes");
        const Walk cut = walk(ExactCopy(full, size).span());
        // Eight bytes are the signature and the version word; a shorter prefix is not recognised.
        EXPECT_EQ(cut.isExr, size >= 8);
        // Has to be fatal: the next check advances an iterator of whole.log by this size, which
        // would run past its end if the cut showed more.
        ASSERT_LE(cut.log.size(), whole.log.size());
        EXPECT_EQ(cut.log,
                  std::vector<std::string>(whole.log.begin(), whole.log.begin() + cut.log.size()));
        EXPECT_GE(cut.log.size(), lastShown);
        lastShown = cut.log.size();
    }
    EXPECT_EQ(lastShown, whole.log.size());
}

TEST(ExrHeader, StopEndsTheWalk) {
    // One named copy serves all the walks, so it has to outlive the loop.
    const ExactCopy bytes(makeTwoPartExr());
    for (std::size_t stopAt = 0; stopAt < 20; ++stopAt)
        EXPECT_EQ(walk(bytes.span(), stopAt).log.size(), stopAt + 1);
}

// Owns its name, since the bytes that channelsOf reads from are destroyed when it returns.
struct Channel {
    std::string name;
    std::int32_t pixelType;
};

std::vector<Channel> channelsOf(const ByteWriter& value, std::size_t maxChannels = 100) {
    std::vector<Channel> channels;
    const ExactCopy bytes(value.bytes());
    for (const ExrChannel& channel : readExrChannels(bytes.span(), maxChannels))
        channels.push_back({std::string(channel.name), channel.pixelType});
    return channels;
}

// Appends one entry: the name, its NUL and 4 + 1 + 3 + 4 + 4 = 16 bytes. Returns the list so that
// calls can be nested.
ByteWriter& channel(ByteWriter& list, std::string_view name, std::uint32_t pixelType) {
    return list.text(name).u8(0).u32(pixelType).u8(1).fill(3, 0).u32(1).u32(1);
}

TEST(ExrHeader, ReadsChannelListsUpToWhereTheyBreakOff) {
    ByteWriter list(ByteOrder::littleEndian);
    // The innermost call runs first, so the order is A, B, G. The closing zero is the empty name
    // that ends the list, making 3 * 18 + 1 = 55 bytes.
    channel(channel(channel(list, "A", 1), "B", 2), "G", 0).u8(0);
    const auto names = [](const std::vector<Channel>& channels) {
        std::string joined;
        for (const Channel& c : channels)
            joined += c.name + "=" + std::to_string(c.pixelType) + " ";
        return joined;
    };
    EXPECT_EQ(names(channelsOf(list)), "A=1 B=2 G=0 ");
    // Reaching the limit keeps the channels read so far instead of dropping the list.
    EXPECT_EQ(names(channelsOf(list, 2)), "A=1 B=2 ");
    for (std::size_t size = 0; size < list.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "prefix of " << size << " bytes");
        ByteWriter cut(ByteOrder::littleEndian);
        cut.raw(std::vector<std::uint8_t>(list.bytes().begin(), list.bytes().begin() + size));
        // A partial entry is left out: 35 bytes give one channel, 36 give two. At 54 only the
        // closing zero is absent, and all three still count.
        EXPECT_EQ(channelsOf(cut).size(), size / 18); // each channel: a name of 1, NUL, 16 bytes
    }
}

TEST(ExrHeader, ReadsBoxesAndFloats) {
    ByteWriter box(ByteOrder::littleEndian);
    // 0xFFFFFFF6 is -10 in two's complement, which shows that the corners are read as signed
    // numbers.
    box.u32(0xFFFF'FFF6).u32(20).u32(73).u32(51);
    const auto read = readExrBox(ExactCopy(box.bytes()).span());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->xMin, -10);
    EXPECT_EQ(read->yMin, 20);
    EXPECT_EQ(read->xMax, 73);
    EXPECT_EQ(read->yMax, 51);
    // One byte short of the four 32-bit numbers gives no box at all, not a partly filled one.
    EXPECT_FALSE(readExrBox(ExactCopy(box.bytes(), 15).span()));
    ByteWriter real(ByteOrder::littleEndian);
    // The bits of 1.5: sign 0, exponent 127 for a factor of 1, and the top fraction bit for the
    // half. The value is exact, so comparing with == is sound.
    real.u32(0x3FC0'0000);
    EXPECT_EQ(readExrFloat(ExactCopy(real.bytes()).span()), 1.5f);
    EXPECT_FALSE(readExrFloat(ExactCopy(real.bytes(), 3).span()));
}

} // namespace
