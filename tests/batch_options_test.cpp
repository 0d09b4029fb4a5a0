// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of imgmeta-batch: options before the paths, bundled or apart, and the
// wrong command lines that end the run with a usage error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/options.hpp"

namespace {

constexpr unsigned kProcessors = 3;

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    BatchRequest request;
    bool nulSeparated;
    bool recursive;
    unsigned jobs;
    std::vector<std::string> paths;
};

} // namespace

TEST(BatchOptions, ReadsOptionsBeforeThePathsAndTakesTheRestAsPaths) {
    const CommandLineCase cases[] = {
        {"nothing: standard input", {}, BatchRequest::run, false, false, kProcessors, {}},
        {"paths only",
         {"a.jpg", "b.jpg"},
         BatchRequest::run,
         false,
         false,
         kProcessors,
         {"a.jpg", "b.jpg"}},
        {"every option apart",
         {"-0", "-r", "-j", "5", "a"},
         BatchRequest::run,
         true,
         true,
         5,
         {"a"}},
        {"bundled, count attached", {"-0rj12", "a"}, BatchRequest::run, true, true, 12, {"a"}},
        {"bundled, count apart", {"-r0j", "7"}, BatchRequest::run, true, true, 7, {}},
        {"the most jobs", {"-j1024"}, BatchRequest::run, false, false, 1024, {}},
        {"one job", {"-j", "1", "--", "-r"}, BatchRequest::run, false, false, 1, {"-r"}},
        {"-- ends the options",
         {"--", "-0", "--help"},
         BatchRequest::run,
         false,
         false,
         kProcessors,
         {"-0", "--help"}},
        {"a path ends the options",
         {"a", "-r", "-j2"},
         BatchRequest::run,
         false,
         false,
         kProcessors,
         {"a", "-r", "-j2"}},
        {"- is a path: standard input",
         {"-r", "-", "b"},
         BatchRequest::run,
         false,
         true,
         kProcessors,
         {"-", "b"}},
        {"an empty argument is a path",
         {"", "-r"},
         BatchRequest::run,
         false,
         false,
         kProcessors,
         {"", "-r"}},
        {"a repeated option", {"-r", "-r", "-j2", "-j3"}, BatchRequest::run, false, true, 3, {}},
        {"help", {"--help"}, BatchRequest::help, false, false, kProcessors, {}},
        {"help after options",
         {"-r", "--help", "a"},
         BatchRequest::help,
         false,
         true,
         kProcessors,
         {}},
        {"version", {"--version", "--help"}, BatchRequest::version, false, false, kProcessors, {}},
        {"help after a path is a path",
         {"a", "--help"},
         BatchRequest::run,
         false,
         false,
         kProcessors,
         {"a", "--help"}},
    };
    for (const auto& c : cases) {
        const BatchCommandLine read = readBatchCommandLine(c.arguments, kProcessors);
        EXPECT_EQ(read.request, c.request) << c.name;
        EXPECT_EQ(read.options.nulSeparated, c.nulSeparated) << c.name;
        EXPECT_EQ(read.options.recursive, c.recursive) << c.name;
        EXPECT_EQ(read.options.jobs, c.jobs) << c.name;
        EXPECT_EQ(read.options.paths, c.paths) << c.name;
        EXPECT_EQ(read.problem, "") << c.name;
    }
}

TEST(BatchOptions, CatalogueOptionsNameTheirFiles) {
    const struct {
        std::vector<std::string> arguments;
        std::string catalog;
        bool merge;
        std::vector<std::string> paths;
    } cases[] = {
        {{"--catalog", "c.sqlite", "-r", "photos"}, "c.sqlite", false, {"photos"}},
        {{"-r", "--catalog=c.sqlite", "photos"}, "c.sqlite", false, {"photos"}},
        {{"--catalog", "-r", "photos"}, "-r", false, {"photos"}}, // the file is the next argument
        {{"--merge", "all.sqlite", "a.sqlite", "b.sqlite"}, "", true, {"all.sqlite", "a.sqlite", "b.sqlite"}},
    };
    for (const auto& c : cases) {
        const BatchCommandLine read = readBatchCommandLine(c.arguments, kProcessors);
        EXPECT_EQ(read.request, BatchRequest::run) << read.problem;
        EXPECT_EQ(read.options.catalog, c.catalog);
        EXPECT_EQ(read.options.merge, c.merge);
        EXPECT_EQ(read.options.paths, c.paths);
    }
}

TEST(BatchOptions, WrongCommandLinesAreUsageErrorsThatSayWhatIsWrong) {
    const struct {
        std::vector<std::string> arguments;
        const char* problem;
    } cases[] = {
        {{"-x"}, "unknown option -x"},
        {{"-0x", "a"}, "unknown option -x"},
        {{"--jobs", "2"}, "unknown option --jobs"},
        {{"--help=1"}, "unknown option --help=1"},
        {{"-j"}, "-j needs a count"},
        {{"-rj"}, "-j needs a count"},
        {{"-j", "0"}, "-j takes a count from 1 to 1024, not 0"},
        {{"-j1025"}, "-j takes a count from 1 to 1024, not 1025"},
        {{"-j", "99999999999999999999"},
         "-j takes a count from 1 to 1024, not 99999999999999999999"},
        {{"-j", "+2"}, "-j takes a count from 1 to 1024, not +2"},
        {{"-j", " 2"}, "-j takes a count from 1 to 1024, not  2"},
        {{"-j2x"}, "-j takes a count from 1 to 1024, not 2x"},
        {{"-j", "-r"}, "-j takes a count from 1 to 1024, not -r"},
        {{"--catalog"}, "--catalog needs a file"},
        {{"--catalog="}, "--catalog needs a file"},
        {{"--catalogue", "c.sqlite"}, "unknown option --catalogue"},
        {{"--merge", "into.sqlite"}, "--merge needs the catalogue to merge into and at least one shard"},
        {{"--merge", "--catalog", "c", "a", "b"}, "--merge and --catalog do not go together"},
    };
    for (const auto& c : cases) {
        const BatchCommandLine read = readBatchCommandLine(c.arguments, kProcessors);
        EXPECT_EQ(read.request, BatchRequest::usageError) << c.problem;
        EXPECT_EQ(read.problem, c.problem);
    }
}
