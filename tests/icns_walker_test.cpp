// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/icns_walker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_writer.hpp"
#include "still_format_fixtures.hpp"

namespace {

// Logs each element as "type@offset:size", "cut" when it breaks off, and checks that its
// data are the span's own bytes after its header.
struct RecordingHandler : IcnsHandler {
    // The same span that walk hands to walkIcns. visitElement measures data pointers against it,
    // so a handler made for other bytes would report false mismatches.
    ByteSpan walked;
    // Zero-based index of the element at which visitElement answers stop. The default is an index
    // no log reaches, so the walk then runs to its own end.
    std::size_t stopAt = SIZE_MAX;
    std::vector<std::string> log;

    explicit RecordingHandler(ByteSpan bytes) : walked(bytes) {}

    WalkStep visitElement(const IcnsElement& element) override {
        log.push_back(std::string(element.type) + "@" + std::to_string(element.offset) + ":" +
                      std::to_string(element.data.size()) + (element.complete ? "" : " cut"));
        // Elements without data, such as an "s8mk" of length 8, have no byte to point at, so their
        // pointer is left unchecked. For the others, the offset is that of the element's header,
        // hence the 8 bytes added for type and length.
        if (!element.data.empty()) {
            EXPECT_EQ(element.data.data(), walked.data() + element.offset + 8);
        }
        // The element has just been logged, so its index is the log's size less one. With stopAt 0
        // the first visit answers stop and leaves one entry in the log.
        return log.size() - 1 == stopAt ? WalkStep::stop : WalkStep::proceed;
    }
};

struct Walk {
    // What walkIcns returned. It says only whether the header was accepted: a file whose elements
    // are all unusable gives true with an empty log.
    bool isIcns;
    std::vector<std::string> log;
};

// Each call uses a fresh handler and copies its log out as strings, so the result may outlive both
// the handler and the walked bytes.
Walk walk(ByteSpan bytes, std::size_t stopAt = SIZE_MAX) {
    RecordingHandler handler(bytes);
    handler.stopAt = stopAt;
    const bool isIcns = walkIcns(bytes, handler);
    return {isIcns, handler.log};
}

struct Icns : BasicByteWriter<Icns> {
    Icns() : BasicByteWriter(ByteOrder::bigEndian) {}

    // The length counts the whole file with these 8 bytes. Elements of 12 and 8 bytes therefore
    // need 8 + 12 + 8 = 28 to be covered.
    Icns& header(std::uint32_t length) { return text("icns").u32(length); }
    // The stated length includes the element's own 8-byte header, while size is the number of data
    // bytes really written. The two are independent so that a case can lie: length 12 with size 4
    // is honest, length 100 with size 4 promises 92 bytes and holds 4.
    Icns& element(std::string_view type, std::uint32_t length, std::size_t size) {
        return text(type).u32(length).fill(size, 0x11);
    }
};

struct IcnsCase {
    const char* name;
    Icns icns;
    bool isIcns;
    std::vector<std::string> log;
};

// clang-format off
const IcnsCase kIcnsCases[] = {
    {"Elements", Icns().header(8 + 12 + 8).element("is32", 12, 4).element("s8mk", 8, 0), true,
     {"is32@8:4", "s8mk@20:0"}},
    // The file's stated length bounds the walk, whatever follows it.
    {"FileLengthEndsTheWalk", Icns().header(8 + 12).element("is32", 12, 4).element("s8mk", 8, 0), true, {"is32@8:4"}},
    {"FileLengthCutsAnElement", Icns().header(8 + 10).element("is32", 12, 4), true, {"is32@8:2 cut"}},
    {"FileLengthPastTheSpan", Icns().header(0xFFFF'FFFF).element("ic08", 12, 4), true, {"ic08@8:4"}},
    {"FileLengthBelowTheHeader", Icns().header(3).element("ic08", 12, 4), true, {}},
    // Lying element lengths.
    {"ElementPastTheSpan", Icns().header(100).element("ic08", 100, 4), true, {"ic08@8:4 cut"}},
    {"LargestElementLength", Icns().header(100).element("ic08", 0xFFFF'FFFF, 4), true, {"ic08@8:4 cut"}},
    {"ElementBelowItsHeader", Icns().header(100).element("is32", 7, 0).element("s8mk", 8, 0), true, {}},
    {"ZeroLengthEndsTheWalk", Icns().header(100).element("is32", 8, 0).element("TOC ", 0, 0), true, {"is32@8:0"}},
    {"PartOfAnElementHeader", Icns().header(100).element("is32", 8, 0).text("s8m"), true, {"is32@8:0"}},
    {"NotIcns", Icns().text("ICNS").u32(8), false, {}},
    {"MagicOnly", Icns().text("icns"), false, {}},
    {"Empty", Icns(), false, {}},
};
// clang-format on

TEST(IcnsWalker, VisitsTheElementsWithinTheFileLength) {
    for (const IcnsCase& c : kIcnsCases) {
        SCOPED_TRACE(c.name);
        const Walk result = walk(ExactCopy(c.icns.bytes()).span());
        EXPECT_EQ(result.isIcns, c.isIcns);
        EXPECT_EQ(result.log, c.log);
    }
}

TEST(IcnsWalker, EveryPrefixShowsTheElementsItHoldsAndTheOneItCuts) {
    const FixtureBytes full = makeTwoIconIcns();
    const Walk whole = walk(ExactCopy(full).span());
    ASSERT_EQ(whole.log,
              (std::vector<std::string>{"TOC @8:8", "is32@24:4", "s8mk@36:256", "ic08@300:45"}));
    // Offsets just past each element, worked out from the log above as offset + 8 + data size: 8 +
    // 8 + 8 = 24, 24 + 8 + 4 = 36, 36 + 8 + 256 = 300 and 300 + 8 + 45 = 353.
    const std::uint64_t elementEnds[] = {24, 36, 300, 353};
    for (std::size_t size = 0; size <= full.size(); ++size) {
        SCOPED_TRACE(testing::Message() << "prefix of " << size << " bytes");
        const Walk cut = walk(ExactCopy(full, size).span());
        EXPECT_EQ(cut.isIcns, size >= 8);
        std::size_t whole_elements = 0;
        while (whole_elements < 4 && elementEnds[whole_elements] <= size)
            ++whole_elements;
        // A cut element is shown once its 8-byte header is there.
        const bool showsCut =
            whole_elements < 4 &&
            size >= (whole_elements == 0 ? 8 : elementEnds[whole_elements - 1]) + 8;
        // A prefix of 30 bytes holds the first element, which ends at 24, but not the second
        // header, which ends at 32, so one entry is expected. At 32 bytes the second element
        // appears as cut, which makes two.
        EXPECT_EQ(cut.log.size(), whole_elements + (showsCut ? 1 : 0));
        // The second bound keeps the index inside the log when the size check above has failed,
        // since that check does not end the test. The cut element is left out because its text
        // differs from that of the whole walk.
        for (std::size_t k = 0; k < whole_elements && k < cut.log.size(); ++k)
            EXPECT_EQ(cut.log[k], whole.log[k]);
    }
}

TEST(IcnsWalker, StopEndsTheWalk) {
    const ExactCopy bytes(makeTwoIconIcns());
    for (std::size_t stopAt = 0; stopAt < 4; ++stopAt)
        EXPECT_EQ(walk(bytes.span(), stopAt).log.size(), stopAt + 1);
}

TEST(IcnsWalker, KnowsTheIconTypes) {
    struct TypeCase {
        std::string_view type;
        std::uint32_t width;
        std::uint32_t height;
        IcnsEncoding encoding;
    };
    const TypeCase cases[] = {
        {"ICN#", 32, 32, IcnsEncoding::monochromeAndMask},
        {"icm8", 16, 12, IcnsEncoding::indexed8},
        {"it32", 128, 128, IcnsEncoding::packedRgb},
        {"t8mk", 128, 128, IcnsEncoding::mask8},
        {"ic05", 32, 32, IcnsEncoding::argbOrEmbedded},
        {"ic10", 1024, 1024, IcnsEncoding::embedded},
        {"SB24", 48, 48, IcnsEncoding::embedded},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(std::string(c.type));
        const auto type = findIcnsIconType(c.type);
        // This ends the test on an unknown type, before the result is dereferenced. The lookup of
        // "it32" further down relies on it too, as that type is among the cases.
        ASSERT_TRUE(type);
        EXPECT_EQ(type->width, c.width);
        EXPECT_EQ(type->height, c.height);
        EXPECT_EQ(type->encoding, c.encoding);
    }
    EXPECT_EQ(findIcnsIconType("it32")->mask, "t8mk");
    for (const std::string_view other : {"TOC ", "icnV", "name", "info", "IC08", ""})
        EXPECT_FALSE(findIcnsIconType(other)) << other;
}

} // namespace
