// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "image_fixtures.hpp"
#include "multi_image_fixtures.hpp"
#include "tool_runner.hpp"

namespace {

// The report of an 11-page TIFF walks the pages in index order, Image 1 to Image 11, each
// with its own size, and no image record goes without its prefix.
TEST(MultiImageReport, ElevenPagesAreReportedInIndexOrder) {
    ScratchFolder folder;
    std::vector<PageSize> pages;
    for (std::uint16_t width = 1; width <= 11; ++width)
        pages.push_back({width, 1});
    writeFile(folder / "pages.tif", makeTiffPages(pages));

    const ToolRun run = runTool({folder / "pages.tif"});
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> prefixes;
    std::vector<std::string> widths;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t keyAt = line.find('\t') + 1;
        const std::size_t valueAt = line.find('\t', keyAt) + 1;
        const std::string key = line.substr(keyAt, valueAt - 1 - keyAt);
        if (key.starts_with("File / ")) continue;
        ASSERT_TRUE(key.starts_with("Image ")) << line;
        const std::string prefix = key.substr(0, key.find(" / "));
        if (prefixes.empty() || prefixes.back() != prefix) prefixes.push_back(prefix);
        if (key == prefix + " / PixelWidth") widths.push_back(line.substr(valueAt));
    }
    std::vector<std::string> expectedPrefixes, expectedWidths;
    for (int number = 1; number <= 11; ++number) {
        expectedPrefixes.push_back("Image " + std::to_string(number));
        expectedWidths.push_back(std::to_string(number));
    }
    EXPECT_EQ(prefixes, expectedPrefixes);
    EXPECT_EQ(widths, expectedWidths);
}

} // namespace

namespace {

// The records of the tool's report whose key path ends with the suffix, as key path and value.
std::vector<std::pair<std::string, std::string>> findRecords(const std::string& report, const std::string& suffix) {
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t keyAt = line.find('\t') + 1;
        const std::size_t valueAt = line.find('\t', keyAt) + 1;
        const std::string key = line.substr(keyAt, valueAt - 1 - keyAt);
        if (key.ends_with(suffix)) found.emplace_back(key, line.substr(valueAt));
    }
    return found;
}

// A fill byte may stand before any marker, also right after the first image's start marker:
// the multi-picture index behind it must still be found.
TEST(MultiImageReport, FillByteAfterTheStartMarkerKeepsTheSecondPicture) {
    ScratchFolder folder;
    FixtureBytes jpeg = makeMultiPictureJpeg();
    jpeg.insert(jpeg.begin() + 2, 0xFF);
    writeFile(folder / "stereo.jpg", jpeg);
    const ToolRun run = runTool({folder / "stereo.jpg"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(findRecords(run.out, "TIFF / Model"),
              (std::vector<std::pair<std::string, std::string>>{{"Image 1 / TIFF / Model", "Left"},
                                                                {"Image 2 / TIFF / Model", "Right"}}));
}

// Every frame of an animated GIF, the first included, has one delay by one rule.
TEST(MultiImageReport, EachGifFrameHasOneDelay) {
    ScratchFolder folder;
    writeFile(folder / "anim.gif", makeAnimatedGif({1, 30, 55}));
    const ToolRun run = runTool({folder / "anim.gif"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(findRecords(run.out, "GIF / DelayTime"),
              (std::vector<std::pair<std::string, std::string>>{{"Image 1 / GIF / DelayTime", "0.1"},
                                                                {"Image 2 / GIF / DelayTime", "0.3"},
                                                                {"Image 3 / GIF / DelayTime", "0.55"}}));
    EXPECT_EQ(findRecords(run.out, "GIF / UnclampedDelayTime"),
              (std::vector<std::pair<std::string, std::string>>{{"Image 1 / GIF / UnclampedDelayTime", "0.01"},
                                                                {"Image 2 / GIF / UnclampedDelayTime", "0.3"},
                                                                {"Image 3 / GIF / UnclampedDelayTime", "0.55"}}));
}

} // namespace
