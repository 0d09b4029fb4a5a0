// SPDX-License-Identifier: GPL-2.0-or-later
// The manual pages doc/imgmeta.1 and doc/imgmeta-batch.1: they format without warnings,
// quote the tool's Status sentences as the tool prints them, name every format that
// README.md lists, and describe every option that imgmeta-batch --help lists.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "program_runner.hpp"
#include "tool_runner.hpp"

namespace {

const std::string kManualPath = IMGMETA_SOURCE_DIR "/doc/imgmeta.1";
const std::string kBatchManualPath = IMGMETA_SOURCE_DIR "/doc/imgmeta-batch.1";

// The values of the Status records in a report.
std::vector<std::string> statusValues(const std::string& report) {
    std::vector<std::string> values;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Status\t", 0) == 0) values.push_back(line.substr(line.find('\t', 7) + 1));
    }
    return values;
}

} // namespace

TEST(ManualPage, FormatsWithoutWarnings) {
    const auto groff = findProgram("groff");
    if (!groff) GTEST_SKIP() << "groff is not installed";
    for (const std::string& page : {kManualPath, kBatchManualPath}) {
        const ProgramRun run = runProgram({*groff, "-man", "-Tutf8", "-ww", "-z", page}, "/dev/null");
        EXPECT_EQ(run.status, 0) << page;
        EXPECT_EQ(run.err, "") << page;
    }
}

TEST(ManualPage, QuotesTheStatusSentencesThatTheToolPrints) {
    ScratchFolder folder;
    writeFile(folder / "notes.txt", "not an image\n");
    ASSERT_EQ(mkdir((folder / "photo.xmp").c_str(), 0700), 0);

    std::vector<std::string> sentences;
    for (const std::filesystem::path& argument :
         {folder / "missing.jpg", folder / "notes.txt", folder / "photo.jpg"}) {
        for (const std::string& value : statusValues(runTool({argument.string()}).out)) sentences.push_back(value);
    }
    // Missing original (twice), original that is no image, sidecar that cannot be read.
    ASSERT_EQ(sentences.size(), 4u);

    const std::string manual = readFile(kManualPath);
    const std::string readme = readFile(IMGMETA_SOURCE_DIR "/README.md");
    for (const std::string& sentence : sentences) {
        EXPECT_NE(manual.find(sentence), std::string::npos) << "doc/imgmeta.1 lacks: " << sentence;
        EXPECT_NE(readme.find(sentence), std::string::npos) << "README.md lacks: " << sentence;
    }
}

TEST(ManualPage, NamesEveryFormatOfTheReadme) {
    const std::string manual = readFile(kManualPath);
    const std::string readme = readFile(IMGMETA_SOURCE_DIR "/README.md");
    // Rows of the README's format table: | Format | `type identifier` | extensions |
    const std::regex row(R"(\n\| [^|\n]+ \| `([a-z0-9.-]+)` \| [^|\n]+ \|)");
    int formats = 0;
    for (auto match = std::sregex_iterator(readme.begin(), readme.end(), row); match != std::sregex_iterator();
         ++match) {
        ++formats;
        std::string roff = (*match)[1];
        for (std::size_t at = roff.find('-'); at != std::string::npos; at = roff.find('-', at + 2)) {
            roff.replace(at, 1, "\\-");
        }
        EXPECT_NE(manual.find(".B " + roff + "\n"), std::string::npos) << "doc/imgmeta.1 lacks " << (*match)[1];
    }
    EXPECT_GE(formats, 25);
}

// Each option line of the help ("  -j N    ...", "  --timeout SECONDS  ...") has its tagged
// paragraph in the manual, and the synopsis shows every option.
TEST(ManualPage, DescribesEveryOptionOfTheBatchHelp) {
    ToolOptions options;
    options.binary = IMGMETA_BATCH_BINARY;
    const ToolRun help = runToolWith({"--help"}, options);
    ASSERT_EQ(help.status, 0);
    const std::string manual = readFile(kBatchManualPath);
    const std::regex optionLine(R"(\n  (-[-a-zA-Z0-9]+)( [A-Z]+)? )");
    int described = 0;
    for (auto match = std::sregex_iterator(help.out.begin(), help.out.end(), optionLine);
         match != std::sregex_iterator(); ++match, ++described) {
        const std::string roff = std::regex_replace((*match)[1].str(), std::regex("-"), "\\-");
        const std::string tag = (*match)[2].matched ? ".BI " + roff + " \"" + (*match)[2].str() + "\"\n"
                                                    : ".B " + roff + "\n";
        EXPECT_NE(manual.find(".TP\n" + tag), std::string::npos) << "doc/imgmeta-batch.1 lacks " << tag;
    }
    EXPECT_EQ(described, 16);
    for (const char* synopsis :
         {".RB [ \\-0 ]\n", ".RB [ \\-r ]\n", ".RB [ \\-L ]\n", ".RB [ \\-q ]\n", ".RB [ \\-j\n.IR N ]\n",
          ".RB [ \\-\\-ext\n.IR LIST ]\n", ".RB [ \\-\\-timeout\n.IR SECONDS ]\n",
          ".RB [ \\-\\-memory\\-limit\n.IR MIB ]\n", ".RB [ \\-\\-progress | \\-\\-no\\-progress ]\n",
          ".RB [ \\-\\-format\n.IR FORMAT ]\n", ".RB [ \\-k\n.IR PATTERN ].\\|.\\|.\n",
          ".RB [ \\-\\- ]\n"}) {
        EXPECT_NE(manual.find(synopsis), std::string::npos) << synopsis;
    }
}
