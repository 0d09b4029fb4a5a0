// SPDX-License-Identifier: GPL-2.0-or-later
// The JPEG XL codestream header read on its own (formats/jxl_header.hpp): held to what
// libjxl states of files its encoder wrote, and on headers written field by field, in every
// form, cut at each byte, and split across 'jxlp' boxes.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/jxl_header.hpp"
#include "image_fixtures.hpp"
#include "jxl_fixtures.hpp"
#include "platform/jxl_structure.hpp"

namespace {

// The reader gets a copy holding just the first length bytes, so a test can cut a file at a chosen
// byte without building a shorter one. The copy is a named local because the span is read during
// the call on the next line. Callers keep length within bytes.size().
std::optional<JxlHeader> readHeader(const FixtureBytes& bytes, std::size_t length) {
    const ExactCopy exact(bytes, length);
    return readJxlHeader(exact.span());
}

std::optional<JxlHeader> readHeader(const FixtureBytes& bytes) {
    return readHeader(bytes, bytes.size());
}

// The brace lists in the tables fill these members by position: {200, 130, 8, 16, 1, 3} is 200
// wide, 130 high, 8 bits a sample, 16 bits of alpha, orientation 1 and three colour channels.
// Reordering the members would change what those rows mean, mostly without a compile error.
struct Facts {
    std::uint32_t width, height, bitsPerSample, alphaBits;
    int orientation;
    std::optional<std::uint32_t> colorChannels;
    // Compares member by member. An empty colorChannels equals only another empty one, so a header
    // without its colour space never passes for one with three channels.
    bool operator==(const Facts&) const = default;
};

// GoogleTest finds this through the namespace of Facts and uses it when a comparison fails,
// printing for instance "200x130 bits 8 alpha 8 orientation 1 channels 3" for each side.
std::ostream& operator<<(std::ostream& os, const Facts& f) {
    return os << f.width << "x" << f.height << " bits " << f.bitsPerSample << " alpha "
              << f.alphaBits << " orientation " << f.orientation << " channels "
              << (f.colorChannels ? std::to_string(*f.colorChannels) : "none");
}

Facts factsOf(const JxlHeader& header) {
    return {header.width,     header.height,      header.bitsPerSample,
            header.alphaBits, header.orientation, header.colorChannels};
}

// Files libjxl's encoder wrote, bare and in containers: the header states what libjxl states.
TEST(JxlHeader, StatesWhatLibjxlStates) {
    // The sizes reach different ways of storing a length: 8x16 and 256x256 are multiples of eight
    // no greater than 256, 300x200 is exactly 3:2, and 70000 needs more than 16 bits. Members left
    // out keep the fixture's defaults.
    std::vector<JxlFixture> fixtures = {
        {},
        {.width = 8, .height = 16},
        {.width = 256, .height = 256},
        {.width = 300, .height = 200, .alpha = true},
        {.width = 200, .height = 130, .colorChannels = 1, .alpha = true},
        {.width = 70000, .height = 1},
        {.bitsPerSample = 16, .alpha = true},
        {.boxes = {{"xml ", textBytes("<x/>"), false}}},
        {.colorChannels = 1, .iccProfile = makeGreyIccProfile("Grey")},
    };
    // Starts at 2 because the fixtures above already have orientation 1, the default. The cast is
    // needed since C++ does not turn an int into an enumeration by itself.
    for (int orientation = 2; orientation <= 8; ++orientation)
        fixtures.push_back({.orientation = static_cast<JxlOrientation>(orientation)});
    const JxlLibrary* library = findJxlLibrary();
    // Stops the test here, as the loop dereferences the pointer. A machine without libjxl
    // therefore fails this test and does not skip it.
    ASSERT_NE(library, nullptr);
    for (const JxlFixture& fixture : fixtures) {
        const FixtureBytes bytes = makeJxl(fixture);
        SCOPED_TRACE(std::to_string(fixture.width) + "x" + std::to_string(fixture.height) +
                     " orientation " + std::to_string(fixture.orientation));
        // The same bytes are read twice, once through libjxl and once by the header reader, which
        // is given no library. The expected values come from the first reading, so a new fixture
        // needs no numbers written by hand.
        const std::optional<JxlStructure> stated = readJxlStructure(bytes, *library);
        const std::optional<JxlHeader> header = readHeader(bytes);
        ASSERT_TRUE(stated);
        ASSERT_TRUE(header);
        EXPECT_EQ(factsOf(*header),
                  (Facts{stated->pixelWidth, stated->pixelHeight, stated->bitsPerSample,
                         stated->alphaBits, stated->orientation, stated->colorChannels}));
    }
}

// A row of the table below. Fields a row does not name keep the defaults of JxlHeaderFields, which
// the first row shows: 200x130, 8 bits, an alpha channel of 8 bits, orientation 1 and three colour
// channels.
struct HeaderCase {
    const char* name;
    JxlHeaderFields fields;
    Facts expected;
};

// With a ratio the width comes from the height and the default 200 plays no part: 130 * 12 / 10 is
// 156, while 130 * 4 / 3, 130 * 16 / 9 and 130 * 5 / 4 lose their fractions and give 173, 231 and
// 162. The expected alpha is the depth of the first extra channel of type 0, or 0 when there is
// none, so channels before it, names included, must be stepped over by their right length.
const HeaderCase kHeaderCases[] = {
    {"200x130 with alpha", {}, {200, 130, 8, 8, 1, 3}},
    {"lengths in eighths", {.height = 64, .width = 256, .small = true}, {256, 64, 8, 8, 1, 3}},
    {"square", {.ratio = 1}, {130, 130, 8, 8, 1, 3}},
    {"12:10", {.ratio = 2}, {156, 130, 8, 8, 1, 3}},
    {"4:3, rounded down", {.ratio = 3}, {173, 130, 8, 8, 1, 3}},
    {"3:2", {.ratio = 4}, {195, 130, 8, 8, 1, 3}},
    {"16:9, rounded down", {.ratio = 5}, {231, 130, 8, 8, 1, 3}},
    {"5:4, rounded down", {.ratio = 6}, {162, 130, 8, 8, 1, 3}},
    {"2:1 of a height in eighths",
     {.height = 256, .small = true, .ratio = 7},
     {512, 256, 8, 8, 1, 3}},
    {"lengths of 13, 18 and 30 bits",
     {.height = 5000, .width = 1u << 30, .extraChannels = {}},
     {1u << 30, 5000, 8, 0, 1, 3}},
    {"300000 high", {.height = 300000, .width = 1}, {1, 300000, 8, 8, 1, 3}},
    {"rotated, with an intrinsic size, a preview and an animation",
     {.orientation = 6, .intrinsicSize = true, .preview = true, .animation = true},
     {200, 130, 8, 8, 6, 3}},
    {"orientation 8 alone", {.orientation = 8}, {200, 130, 8, 8, 8, 3}},
    {"10 bits", {.bitsPerSample = 10}, {200, 130, 10, 8, 1, 3}},
    {"12 bits", {.bitsPerSample = 12}, {200, 130, 12, 8, 1, 3}},
    {"1 bit", {.bitsPerSample = 1}, {200, 130, 1, 8, 1, 3}},
    {"31 bits", {.bitsPerSample = 31}, {200, 130, 31, 8, 1, 3}},
    {"32-bit floats", {.bitsPerSample = 32, .floatingPoint = true}, {200, 130, 32, 8, 1, 3}},
    {"16-bit floats",
     {.bitsPerSample = 16, .floatingPoint = true, .exponentBits = 5},
     {200, 130, 16, 8, 1, 3}},
    {"no extra channel", {.extraChannels = {}}, {200, 130, 8, 0, 1, 3}},
    {"alpha of 16 bits after a depth channel",
     {.extraChannels = {{1, 12, "depth"}, {0, 16, ""}}},
     {200, 130, 8, 16, 1, 3}},
    {"alpha after a spot colour and a CFA channel",
     {.extraChannels = {{2, 8, "spot"}, {5, 8, ""}, {0, 10, "a long name for alpha"}}},
     {200, 130, 8, 10, 1, 3}},
    {"the first of two alpha channels",
     {.extraChannels = {{0, 12, ""}, {0, 16, ""}}},
     {200, 130, 8, 12, 1, 3}},
    {"twenty depth channels",
     {.extraChannels = std::vector<JxlExtraChannelField>(20, {1, 8, ""})},
     {200, 130, 8, 0, 1, 3}},
    {"grey", {.colourSpace = 1}, {200, 130, 8, 8, 1, 1}},
    {"XYB", {.colourSpace = 2}, {200, 130, 8, 8, 1, 3}},
};

class JxlHeaderTable : public testing::TestWithParam<HeaderCase> {};

// GoogleTest calls this to describe the parameter of a failing test; without it the output would
// be a dump of the struct's bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.name;
}

// Every form of each field, bare and in a container.
TEST_P(JxlHeaderTable, StatesTheFields) {
    // The fields are written to bytes and read back, so the expected facts, worked out by hand in
    // the table, check the reader and not just that it agrees with the writer.
    const JxlWrittenHeader header = writeJxlHeader(GetParam().fields);
    const std::optional<JxlHeader> bare = readHeader(header.bytes);
    ASSERT_TRUE(bare);
    EXPECT_EQ(factsOf(*bare), GetParam().expected);
    const std::optional<JxlHeader> contained = readHeader(makeJxlContainer(header.bytes, {}));
    ASSERT_TRUE(contained);
    EXPECT_EQ(factsOf(*contained), GetParam().expected);
}

// Tests are named by index because GoogleTest does not accept the spaces and punctuation of names
// such as "4:3, rounded down". A row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(JxlHeader, JxlHeaderTable, testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::to_string(info.index); });

// A header cut at each byte, bare and in a container: nothing before its extra channels are
// whole, then the header without its colour space, then all of it.
TEST(JxlHeader, CutAtEachByte) {
    const JxlWrittenHeader header = writeJxlHeader({});
    const FixtureBytes container = makeJxlContainer(header.bytes, {});
    // The codestream is the last thing in the container, so the difference of the two sizes is the
    // offset at which it begins.
    const std::size_t codestreamAt = container.size() - header.bytes.size();
    // Runs up to and including the full size, so both the empty input and the uncut header are
    // tried.
    for (std::size_t length = 0; length <= header.bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const std::optional<JxlHeader> bare = readHeader(header.bytes, length);
        const std::optional<JxlHeader> contained = readHeader(container, codestreamAt + length);
        ASSERT_EQ(bare.has_value(), length >= header.extraChannelsEnd);
        // Held to the same condition as the bare header, and with an assertion that stops the
        // test, so the check of bare below is enough before both are dereferenced.
        ASSERT_EQ(contained.has_value(), length >= header.extraChannelsEnd);
        if (!bare) continue;
        // Between extraChannelsEnd and colourSpaceEnd a header is returned with its channel count
        // empty; from colourSpaceEnd on the count is 3.
        const std::optional<std::uint32_t> channels =
            length >= header.colourSpaceEnd ? std::optional<std::uint32_t>(3) : std::nullopt;
        EXPECT_EQ(factsOf(*bare), (Facts{200, 130, 8, 8, 1, channels}));
        EXPECT_EQ(factsOf(*contained), (Facts{200, 130, 8, 8, 1, channels}));
    }
    // Cuts inside the boxes that come before the codestream. The cut exactly at codestreamAt was
    // the first step of the loop above.
    for (std::size_t length = 0; length < codestreamAt; ++length)
        EXPECT_FALSE(readHeader(container, length)) << length;
}

// A 'jxlp' box holds a big-endian 32-bit index and then its piece of the codestream. The top bit
// of the index marks the last piece, so 0x80000001 is piece 1 and the last. The piece may be
// empty.
FixtureBytes partialCodestreamBox(std::uint32_t index, std::span<const std::uint8_t> piece) {
    FixtureBytes contents;
    appendBig32(contents, index);
    appendBytes(contents, piece);
    return writeBox("jxlp", contents);
}

// The codestream in two 'jxlp' boxes split at each byte, with another box between them; and
// the pieces after one marked the last are not the codestream's.
TEST(JxlHeader, JoinsTheCodestreamsPieces) {
    const JxlWrittenHeader header = writeJxlHeader({.orientation = 3});
    const std::span<const std::uint8_t> bytes(header.bytes);
    // At the first and the last split one of the two boxes carries an index and no codestream
    // bytes, which must not stop the reading.
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
        SCOPED_TRACE(split);
        const FixtureBytes container =
            joinBytes({makeJxlContainerStart(), partialCodestreamBox(0, bytes.first(split)),
                       writeBox("Exif", {0, 0, 0, 0}),
                       partialCodestreamBox(0x80000001, bytes.subspan(split))});
        const std::optional<JxlHeader> read = readHeader(container);
        ASSERT_TRUE(read);
        EXPECT_EQ(factsOf(*read), (Facts{200, 130, 8, 8, 3, 3}));
        // Piece 0 is marked the last here, so the bytes of piece 1 do not count and the result is
        // that of a header cut at split.
        const FixtureBytes endedEarly = joinBytes(
            {makeJxlContainerStart(), partialCodestreamBox(0x80000000, bytes.first(split)),
             partialCodestreamBox(1, bytes.subspan(split))});
        EXPECT_EQ(readHeader(endedEarly).has_value(), split >= header.extraChannelsEnd);
    }
}

// Depths the format does not allow, and bytes that hold no codestream.
TEST(JxlHeader, FindsNoHeader) {
    FixtureBytes otherSignature = writeJxlHeader({}).bytes;
    otherSignature[1] = 0x0B;
    FixtureBytes noCodestream = makeJxlContainerStart();
    appendBytes(noCodestream, writeBox("Exif", {0, 0, 0, 0}));
    // The box claims a length of 4, less than the 8 bytes its own length and type take up, so
    // there is no telling where the next box starts. The good 'jxlc' box after it must stay
    // unfound.
    FixtureBytes lyingBox = makeJxlContainerStart();
    appendBytes(lyingBox, writeBoxClaiming("Exif", 4, {}));
    appendBytes(lyingBox, writeBox("jxlc", writeJxlHeader({}).bytes));
    // For floats the mantissa is what the sign and the exponent leave: 32 - 1 - 6 is 25 and 8 - 1
    // - 6 is 1, both refused, while the 16-bit floats accepted in the table above have 16 - 1 - 5,
    // or 10.
    const struct {
        const char* name;
        FixtureBytes bytes;
    } cases[] = {
        {"32-bit integers", writeJxlHeader({.bitsPerSample = 32}).bytes},
        {"an alpha channel of 32-bit integers",
         writeJxlHeader({.extraChannels = {{0, 32, ""}}}).bytes},
        {"floats of one exponent bit",
         writeJxlHeader({.bitsPerSample = 16, .floatingPoint = true, .exponentBits = 1}).bytes},
        {"floats of 25 mantissa bits",
         writeJxlHeader({.bitsPerSample = 32, .floatingPoint = true, .exponentBits = 6}).bytes},
        {"floats of 1 mantissa bit",
         writeJxlHeader({.bitsPerSample = 8, .floatingPoint = true, .exponentBits = 6}).bytes},
        {"another signature", otherSignature},
        {"a container without a codestream", noCodestream},
        {"a box shorter than its header before the codestream", lyingBox},
        {"the container signature alone", makeJxlContainerStart()},
        {"nothing", {}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(readHeader(c.bytes)) << c.name;
}

} // namespace
