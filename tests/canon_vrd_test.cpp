// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "formats/canon_vrd.hpp"
#include "maker_note_fixtures.hpp"
#include "tool_runner.hpp"

namespace {

constexpr std::uint32_t kEditData = 0xFFFF00F4;

std::string blockText(const FixtureBytes& file) {
    const ExactCopy exact(file);
    const auto trailer = findCanonVrdTrailer(exact.span());
    if (!trailer) return "no trailer";
    const auto block = findCanonVrdBlock(*trailer, kCanonVrdBlockXmp);
    return block ? std::string(asChars(*block)) : "no block";
}

TEST(CanonVrd, FindsTheXmpBlockOfAWholeTrailerOnly) {
    const FixtureBytes image = textBytes("image bytes");
    const auto after = [&image](const FixtureBytes& trailer) {
        FixtureBytes file = image;
        appendBytes(file, trailer);
        return file;
    };
    const FixtureBytes whole = after(makeCanonVrdTrailer({{kEditData, "recipe"}, {kCanonVrdBlockXmp, "<x/>"}}));
    FixtureBytes cutBlock = after(makeCanonVrdTrailer({{kCanonVrdBlockXmp, "<x/>"}}));
    patchBig32(cutBlock, image.size() + 0x1C + 4, 5); // the block claims a byte more than it holds
    const struct {
        const char* name;
        FixtureBytes file;
        std::string found;
    } cases[] = {
        {"after another block", whole, "<x/>"},
        {"no XMP block", after(makeCanonVrdTrailer({{kEditData, "recipe"}})), "no block"},
        {"a block longer than the trailer", cutBlock, "no block"},
        {"a footer claiming more than the file", after(makeCanonVrdTrailer({{kCanonVrdBlockXmp, "<x/>"}}, 4000)),
         "no trailer"},
        {"a footer whose length misses the header", after(makeCanonVrdTrailer({{kCanonVrdBlockXmp, "<x/>"}}, 4)),
         "no trailer"},
        {"a file cut inside the footer", FixtureBytes(whole.begin(), whole.end() - 1), "no trailer"},
        {"no trailer", image, "no trailer"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(blockText(test.file), test.found);
    }
}

TEST(CanonVrd, CrwWithARecipeTrailerIsReadWithItsXmp) {
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/>"
        "</rdf:RDF></x:xmpmeta>";
    ScratchFolder folder;
    const struct {
        const char* name;
        FixtureBytes crw;
        std::string tail;
    } cases[] = {
        {"without a trailer", makeCrw(), ""},
        {"with a trailer", makeCrw({{kEditData, "recipe"}, {kCanonVrdBlockXmp, packet}}),
         "Original\tMetadata tags / xmp:Rating\t4\n"},
        {"with a trailer after a padding byte", makeCrw({{kCanonVrdBlockXmp, packet}}, true),
         "Original\tMetadata tags / xmp:Rating\t4\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = folder / "photo.crw";
        writeFile(path, test.crw);
        const ToolRun run = runTool({path});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "Original\tFile / Type\tcom.canon.crw-raw-image\nOriginal\tFile / FileSize\t" +
                               std::to_string(test.crw.size()) + "\n" + test.tail);
    }
}

} // namespace
