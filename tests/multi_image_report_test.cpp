#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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
