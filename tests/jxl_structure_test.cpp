// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image_fixtures.hpp"
#include "jxl_fixtures.hpp"
#include "platform/jxl_structure.hpp"

namespace {

const JxlLibrary& library() {
    const JxlLibrary* jxl = findJxlLibrary();
    if (jxl == nullptr) ADD_FAILURE() << "libjxl cannot be loaded";
    static const JxlLibrary none;
    return jxl != nullptr ? *jxl : none;
}

std::optional<JxlStructure> readStructure(const FixtureBytes& bytes,
                                          std::size_t maxCopiedBytes = kJxlMaxCopiedBytes) {
    StderrCapture stderrCapture;
    std::optional<JxlStructure> structure = readJxlStructure(bytes, library(), maxCopiedBytes);
    EXPECT_EQ(stderrCapture.text(), "");
    return structure;
}

FixtureBytes cut(FixtureBytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// Contents that Brotli packs far below their size, longer than a first box buffer.
FixtureBytes makeLongContents(std::size_t size) {
    FixtureBytes contents(size);
    for (std::size_t i = 0; i < size; ++i)
        contents[i] = static_cast<std::uint8_t>((i % 97) * (i % 13));
    return contents;
}

TEST(JxlStructure, StatesTheHeaderAsStored) {
    struct Case {
        const char* name;
        JxlFixture fixture;
        std::uint32_t bitsPerSample, colorChannels, alphaBits;
    };
    std::vector<Case> cases = {
        {"grey", {.colorChannels = 1}, 8, 1, 0},
        {"grey and alpha, 16 bits",
         {.colorChannels = 1, .bitsPerSample = 16, .alpha = true},
         16,
         1,
         16},
        {"colour", {}, 8, 3, 0},
        {"colour and alpha", {.alpha = true}, 8, 3, 8},
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        cases.push_back(
            {"orientation", {.orientation = static_cast<JxlOrientation>(orientation)}, 8, 3, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.fixture.orientation));
        const std::optional<JxlStructure> structure = readStructure(makeJxl(c.fixture));
        ASSERT_TRUE(structure);
        // A rotating orientation leaves the stored size as it is.
        EXPECT_EQ(structure->pixelWidth, 3u);
        EXPECT_EQ(structure->pixelHeight, 2u);
        EXPECT_EQ(structure->orientation, static_cast<int>(c.fixture.orientation));
        EXPECT_EQ(structure->bitsPerSample, c.bitsPerSample);
        EXPECT_EQ(structure->colorChannels, c.colorChannels);
        EXPECT_EQ(structure->alphaBits, c.alphaBits);
        EXPECT_FALSE(structure->iccProfile.empty());
    }
}

TEST(JxlStructure, TakesTheCodestreamsOwnProfile) {
    const FixtureBytes profile = makeGreyIccProfile("Fixture Grey");
    const std::optional<JxlStructure> structure =
        readStructure(makeJxl({.colorChannels = 1, .iccProfile = profile}));
    ASSERT_TRUE(structure);
    EXPECT_EQ(structure->iccProfile, profile);
}

// Each kept box comes out whole, a Brotli-compressed one unpacked, however far it outgrows
// the buffer it starts with; of several boxes of one kind, the first.
TEST(JxlStructure, KeepsTheFirstWholeBoxOfEachKind) {
    const FixtureBytes exif = makeLongContents(100'000);
    const FixtureBytes xml = makeLongContents(9'000);
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "stored");
        const FixtureBytes bytes = makeJxl({.boxes = {{"Exif", exif, compressed},
                                                      {"xml ", xml, compressed},
                                                      {"Exif", textBytes("second"), false},
                                                      {"xml ", textBytes("second"), false}}});
        ASSERT_EQ(findTopLevelBox(bytes, "brob").has_value(), compressed);
        const std::optional<JxlStructure> structure = readStructure(bytes);
        ASSERT_TRUE(structure);
        EXPECT_EQ(structure->exif, exif);
        EXPECT_EQ(structure->xml, xml);
    }
}

// The profile and the boxes share one bound on the bytes the decoder writes out: a box that
// would pass it is left out, and takes what was left of it; the boxes before it stay.
TEST(JxlStructure, LeavesOutBoxesPastTheCopyBound) {
    const FixtureBytes exif = makeLongContents(4000);
    const FixtureBytes xml = makeLongContents(500);
    const FixtureBytes bytes = makeJxl({.boxes = {{"Exif", exif, true}, {"xml ", xml, false}}});
    const std::optional<JxlStructure> unbounded = readStructure(bytes);
    ASSERT_TRUE(unbounded);
    const std::size_t profile = unbounded->iccProfile.size();
    struct Case {
        std::size_t bound;
        bool profile, exif, xml;
    };
    const Case cases[] = {
        {profile + exif.size() + xml.size(), true, true, true},
        {profile + exif.size() + xml.size() - 1, true, true, false},
        {profile + exif.size() - 1, true, false, false},
        {profile - 1, false, false, false},
        {0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bound);
        const std::optional<JxlStructure> structure = readStructure(bytes, c.bound);
        ASSERT_TRUE(structure);
        EXPECT_EQ(structure->pixelWidth, 3u);
        EXPECT_EQ(!structure->iccProfile.empty(), c.profile);
        EXPECT_EQ(structure->exif == exif, c.exif);
        EXPECT_EQ(structure->xml == xml, c.xml);
    }
}

// Every box is one decoder event, and the events are bounded: an Exif box behind tens of
// thousands of empty boxes is not reached.
TEST(JxlStructure, StopsAtTheEventBound) {
    const FixtureBytes codestream = makeJxl({});
    for (const std::size_t emptyBoxes : {kJxlMaxEvents - 16, kJxlMaxEvents}) {
        SCOPED_TRACE(emptyBoxes);
        std::vector<FixtureBytes> boxes(emptyBoxes, writeBox("free", {}));
        boxes.push_back(writeBox("Exif", textBytes("exif")));
        const std::optional<JxlStructure> structure =
            readStructure(makeJxlContainer(codestream, boxes));
        ASSERT_TRUE(structure);
        EXPECT_EQ(structure->exif.empty(), emptyBoxes == kJxlMaxEvents);
    }
}

TEST(JxlStructure, KeepsWhatPrecedesABreakInTheFile) {
    const FixtureBytes codestream = makeJxl({});
    const FixtureBytes exifBox = writeBox("Exif", textBytes("exif"));
    const FixtureBytes xmlBox = writeBox("xml ", textBytes("<xml/>"));
    const FixtureBytes whole = makeJxlContainer(codestream, {exifBox, xmlBox});
    const std::size_t codestreamAt = makeJxlContainerStart().size() + 8;
    const std::size_t exifAt = codestreamAt + codestream.size();

    FixtureBytes exifToTheEnd = makeJxlContainer(codestream, {xmlBox, exifBox});
    exifToTheEnd[exifToTheEnd.size() - exifBox.size() + 3] = 0;
    FixtureBytes exifPastTheEnd = whole;
    exifPastTheEnd[exifAt + 2] = 0x10;
    FixtureBytes exifBelowItsHeader = whole;
    exifBelowItsHeader[exifAt + 3] = 4;
    FixtureBytes xmlPastTheEnd = whole;
    xmlPastTheEnd[exifAt + exifBox.size()] = 0x7F;
    FixtureBytes xmlLargeSize = makeJxlContainer(codestream, {exifBox});
    appendBig32(xmlLargeSize, 1);
    appendText(xmlLargeSize, "xml ");
    appendBytes(xmlLargeSize, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0});
    appendText(xmlLargeSize, "<xml/>");
    const FixtureBytes compressed = makeJxl({.boxes = {{"Exif", makeLongContents(300), true}}});
    const std::size_t brobAt = findTopLevelBox(compressed, "brob").value();
    FixtureBytes brokenBrotli = compressed;
    for (std::size_t at = brobAt + 12; at < brobAt + 20; ++at)
        brokenBrotli[at] = 0xFF;
    FixtureBytes brokenBrotliThenXml = makeJxlContainer(codestream, {exifBox});
    const std::size_t brobSize = compressed[brobAt + 2] << 8 | compressed[brobAt + 3];
    for (std::size_t at = brobAt; at < brobAt + brobSize; ++at)
        brokenBrotliThenXml.push_back(brokenBrotli[at]);

    struct Case {
        const char* name;
        FixtureBytes bytes;
        bool header, exif, xml;
    };
    const Case cases[] = {
        {"the whole file", whole, true, true, true},
        {"cut in the xml box", cut(whole, whole.size() - 2), true, true, false},
        {"cut in the Exif box", cut(whole, exifAt + 9), true, false, false},
        {"cut after the Exif box's header", cut(whole, exifAt + 8), true, false, false},
        {"cut in the codestream", cut(whole, exifAt - 10), true, false, false},
        {"cut in the codestream header", cut(whole, codestreamAt + 4), false, false, false},
        {"cut in a box header", cut(whole, 14), false, false, false},
        {"a bare codestream cut in its header", cut(codestream, 4), false, false, false},
        {"a bare codestream cut right after its header", cut(codestream, 5), true, false, false},
        {"an Exif box to the end of the file", exifToTheEnd, true, true, true},
        {"an Exif box past the end of the file", exifPastTheEnd, true, false, false},
        {"an Exif box shorter than its header", exifBelowItsHeader, true, false, false},
        {"an xml box past the end of the file", xmlPastTheEnd, true, true, false},
        {"an xml box with a 64-bit size past the end", xmlLargeSize, true, true, false},
        {"a compressed box that does not unpack", brokenBrotli, true, false, false},
        {"a compressed box that does not unpack after the Exif box", brokenBrotliThenXml, true,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<JxlStructure> structure = readStructure(c.bytes);
        ASSERT_EQ(structure.has_value(), c.header);
        if (!structure) continue;
        EXPECT_EQ(structure->pixelWidth, 3u);
        EXPECT_EQ(structure->exif == textBytes("exif"), c.exif);
        EXPECT_EQ(structure->xml == textBytes("<xml/>"), c.xml);
    }
}

// Where libjxl gives up before it states the header (a colour space it cannot make a profile
// of, a file cut in the metadata after the extra channels), the header is read on its own:
// alone, cut at each byte of it, bare and in a container.
TEST(JxlStructure, ReadsTheHeaderWhereLibjxlGivesUp) {
    for (const std::uint32_t colourSpace : {0u, 1u, 2u}) {
        const JxlWrittenHeader header = writeJxlHeader({.colourSpace = colourSpace});
        const FixtureBytes container = makeJxlContainer(header.bytes, {});
        const std::size_t codestreamAt = container.size() - header.bytes.size();
        for (std::size_t length = 0; length <= header.bytes.size(); ++length) {
            SCOPED_TRACE("colour space " + std::to_string(colourSpace) + ", " +
                         std::to_string(length) + " bytes");
            for (const std::optional<JxlStructure>& structure :
                 {readStructure(cut(header.bytes, length)),
                  readStructure(cut(container, codestreamAt + length))}) {
                ASSERT_EQ(structure.has_value(), length >= header.extraChannelsEnd);
                if (!structure) continue;
                EXPECT_EQ(structure->pixelWidth, 200u);
                EXPECT_EQ(structure->pixelHeight, 130u);
                EXPECT_EQ(structure->bitsPerSample, 8u);
                EXPECT_EQ(structure->alphaBits, 8u);
                EXPECT_EQ(structure->orientation, 1);
                const std::uint32_t channels = colourSpace == 1 ? 1 : 3;
                EXPECT_EQ(structure->colorChannels,
                          length >= header.colourSpaceEnd ? channels : 0u);
            }
        }
    }
}

// A 'brob' box whose Brotli stream is damaged stops libjxl wherever it lies; passed over, it
// costs only itself: the header and the boxes before and after it stay.
TEST(JxlStructure, PassesOverADamagedCompressedBox) {
    const FixtureBytes codestream = makeJxl({.alpha = true});
    const FixtureBytes exif = makeLongContents(300);
    const auto compressedBox = [&](const char* type, const FixtureBytes& contents, bool damaged) {
        const FixtureBytes file = makeJxl({.boxes = {{type, contents, true}}});
        const std::size_t at = findTopLevelBox(file, "brob").value();
        const std::size_t size = file[at + 2] << 8 | file[at + 3];
        FixtureBytes box(file.begin() + at, file.begin() + at + size);
        if (damaged) std::fill(box.begin() + 12, box.begin() + 20, 0xFF);
        return box;
    };
    const FixtureBytes damagedExif = compressedBox("Exif", exif, true);
    const FixtureBytes goodExif = compressedBox("Exif", exif, false);
    const FixtureBytes damagedXml = compressedBox("xml ", makeLongContents(200), true);
    const FixtureBytes codestreamBox = writeBox("jxlc", codestream);
    const FixtureBytes xmlBox = writeBox("xml ", textBytes("<xml/>"));
    const FixtureBytes plainExif = writeBox("Exif", textBytes("exif"));
    const auto container = [](std::initializer_list<std::span<const std::uint8_t>> boxes) {
        FixtureBytes bytes = makeJxlContainerStart();
        for (const auto box : boxes)
            appendBytes(bytes, box);
        return bytes;
    };
    struct Case {
        const char* name;
        FixtureBytes bytes;
        FixtureBytes exif, xml;
    };
    const Case cases[] = {
        {"before the codestream",
         container({damagedExif, codestreamBox, xmlBox}),
         {},
         textBytes("<xml/>")},
        {"before the codestream, after a sound one",
         container({goodExif, damagedXml, codestreamBox, xmlBox}), exif, textBytes("<xml/>")},
        {"before a plain box of its kind",
         container({damagedExif, plainExif, codestreamBox}),
         textBytes("exif"),
         {}},
        {"after the codestream",
         container({codestreamBox, damagedExif, xmlBox}),
         {},
         textBytes("<xml/>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<JxlStructure> structure = readStructure(c.bytes);
        ASSERT_TRUE(structure);
        EXPECT_EQ(structure->pixelWidth, 3u);
        EXPECT_EQ(structure->pixelHeight, 2u);
        EXPECT_EQ(structure->alphaBits, 8u);
        EXPECT_FALSE(structure->iccProfile.empty());
        EXPECT_EQ(structure->exif, c.exif);
        EXPECT_EQ(structure->xml, c.xml);
    }
}

// libjxl's messages on a broken file go nowhere, and standard error works again afterwards.
TEST(JxlStructure, KeepsLibjxlsMessagesFromStandardError) {
    StderrCapture stderrCapture;
    const FixtureBytes whole = makeJxlContainer(makeJxl({}), {writeBox("Exif", textBytes("exif"))});
    EXPECT_TRUE(readJxlStructure(cut(whole, whole.size() - 2), library()));
    std::fputs("after", stderr);
    EXPECT_EQ(stderrCapture.text(), "after");
}

} // namespace
