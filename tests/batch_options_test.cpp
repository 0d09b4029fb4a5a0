// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of imgmeta-batch: options anywhere among the paths, bundled or apart,
// "--" ending them, and the wrong command lines that end the run with a usage error.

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

TEST(BatchOptions, ReadsOptionsAnywhereUntilDoubleDash) {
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
        {"options after a path",
         {"a", "-r", "-j2", "b"},
         BatchRequest::run,
         false,
         true,
         2,
         {"a", "b"}},
        {"only -- ends the options",
         {"a", "-0", "--", "-r", "--", "-j2"},
         BatchRequest::run,
         true,
         false,
         kProcessors,
         {"a", "-r", "--", "-j2"}},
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
         true,
         kProcessors,
         {""}},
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
        {"help after a path",
         {"a", "--help"},
         BatchRequest::help,
         false,
         false,
         kProcessors,
         {"a"}},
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

TEST(BatchOptions, ReadsTheOptionsOfLinksExtensionsLimitsAndProgress) {
    using Strings = std::vector<std::string>;
    const struct {
        const char* name;
        Strings arguments;
        bool followLinks;
        bool quiet;
        unsigned timeoutSeconds;
        unsigned memoryLimitMiB;
        ProgressLine progress;
        Strings extensions;
    } cases[] = {
        {"defaults", {"a"}, false, false, 30, 2048, ProgressLine::whileTerminal, {}},
        {"bundled letters", {"-rLq", "a"}, true, true, 30, 2048, ProgressLine::whileTerminal, {}},
        {"values apart", {"--timeout", "2", "a", "--memory-limit", "512"}, false, false, 2, 512,
         ProgressLine::whileTerminal, {}},
        {"values attached", {"--timeout=0", "--memory-limit=0"}, false, false, 0, 0,
         ProgressLine::whileTerminal, {}},
        {"the last progress option counts", {"--no-progress", "--progress"}, false, false, 30, 2048,
         ProgressLine::always, {}},
        {"no progress", {"--progress", "--no-progress"}, false, false, 30, 2048, ProgressLine::never, {}},
        {"extensions in lower case without periods, lists added up",
         {"--ext", "JPG,.heic", "--ext=Dng"}, false, false, 30, 2048, ProgressLine::whileTerminal,
         {"jpg", "heic", "dng"}},
    };
    for (const auto& c : cases) {
        const BatchCommandLine read = readBatchCommandLine(c.arguments, kProcessors);
        EXPECT_EQ(read.request, BatchRequest::run) << c.name << ": " << read.problem;
        EXPECT_EQ(read.options.followLinks, c.followLinks) << c.name;
        EXPECT_EQ(read.options.quiet, c.quiet) << c.name;
        EXPECT_EQ(read.options.timeoutSeconds, c.timeoutSeconds) << c.name;
        EXPECT_EQ(read.options.memoryLimitMiB, c.memoryLimitMiB) << c.name;
        EXPECT_EQ(read.options.progress, c.progress) << c.name;
        EXPECT_EQ(read.options.extensions, c.extensions) << c.name;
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
        {{"--help=1"}, "--help takes no value"},
        {{"a", "--progres"}, "unknown option --progres"},
        {{"--ext"}, "--ext needs LIST"},
        {{"--ext", "jpg,,png"}, "--ext takes extensions separated by commas, not jpg,,png"},
        {{"--ext="}, "--ext takes extensions separated by commas, not "},
        {{"--ext", "a/b"}, "--ext takes extensions separated by commas, not a/b"},
        {{"--timeout"}, "--timeout needs SECONDS"},
        {{"--timeout", "-1"}, "--timeout takes seconds from 0 to 86400, not -1"},
        {{"--timeout=86401"}, "--timeout takes seconds from 0 to 86400, not 86401"},
        {{"--memory-limit=10"}, "--memory-limit takes 0 or MiB from 64 to 1048576, not 10"},
        {{"--memory-limit", "1x"}, "--memory-limit takes 0 or MiB from 64 to 1048576, not 1x"},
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
        {{"--catalog"}, "--catalog needs FILE"},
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

TEST(BatchOptions, ReadsTheFormatAndTheKeysInTheOrderGiven) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        OutputFormat format;
        std::vector<std::string> keys;
        std::vector<std::string> paths;
    } cases[] = {
        {"the default", {"a"}, OutputFormat::records, {}, {"a"}},
        {"apart", {"--format", "jsonl", "a"}, OutputFormat::jsonl, {}, {"a"}},
        {"joined by =", {"--format=csv", "-k", "TIFF / Model"}, OutputFormat::csv, {"TIFF / Model"}, {}},
        {"the last one counts", {"--format=csv", "--format", "records"}, OutputFormat::records, {}, {}},
        {"keys in order, attached or apart",
         {"-k", "B", "-kA*", "-rk", "-x", "--", "-k"},
         OutputFormat::records,
         {"B", "A*", "-x"},
         {"-k"}},
        {"an empty key", {"-k", "", "a"}, OutputFormat::records, {""}, {"a"}},
        {"--format after a path", {"a", "--format=jsonl"}, OutputFormat::jsonl, {}, {"a"}},
        {"--format after -- is a path", {"--", "--format=csv"}, OutputFormat::records, {}, {"--format=csv"}},
    };
    for (const auto& c : cases) {
        const BatchCommandLine read = readBatchCommandLine(c.arguments, kProcessors);
        EXPECT_EQ(read.request, BatchRequest::run) << c.name << ": " << read.problem;
        EXPECT_EQ(read.options.format, c.format) << c.name;
        EXPECT_EQ(read.options.keys, c.keys) << c.name;
        EXPECT_EQ(read.options.paths, c.paths) << c.name;
    }
}

TEST(BatchOptions, AWrongFormatOrAMissingKeyIsAUsageError) {
    const struct {
        std::vector<std::string> arguments;
        const char* problem;
    } cases[] = {
        {{"--format"}, "--format needs FORMAT"},
        {{"--format", "json"}, "--format takes records, jsonl or csv, not json"},
        {{"--format="}, "--format takes records, jsonl or csv, not "},
        {{"--format=CSV"}, "--format takes records, jsonl or csv, not CSV"},
        {{"--formats=csv"}, "unknown option --formats"},
        {{"-k"}, "-k needs PATTERN"},
        {{"-rk"}, "-k needs PATTERN"},
        {{"-j2k", "X"}, "-j takes a count from 1 to 1024, not 2k"}, // the count takes the rest
        {{"--format=csv", "a.jpg"}, "--format csv needs a column: -k KEY"},
    };
    for (const auto& c : cases) {
        const BatchCommandLine read = readBatchCommandLine(c.arguments, kProcessors);
        EXPECT_EQ(read.request, BatchRequest::usageError) << c.problem;
        EXPECT_EQ(read.problem, c.problem);
    }
}
