// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <span>
#include <string>
#include <vector>

// The command line of imgmeta-batch, read as GNU programs read theirs: options and paths in
// any order, short options bundled as in -0rj4 with a value attached or in the next
// argument, long options with "=VALUE" or the value in the next argument, and "--" ending
// the options, so that every argument after it is a path. "-" is a path: standard input.

// What a progress line on standard error does.
enum class ProgressLine { whileTerminal, always, never };

// The form of standard output: the record stream, JSON lines or CSV (see the sinks).
enum class OutputFormat { records, jsonl, csv };

struct BatchOptions {
    bool nulSeparated = false;  // standard input holds paths ended by NUL, not by LF
    bool recursive = false;     // a folder stands for the regular files below it
    bool followLinks = false;   // -r follows symbolic links too
    bool quiet = false;         // nothing on standard error but usage errors
    unsigned jobs = 1;          // reports made at the same time
    unsigned timeoutSeconds = kDefaultTimeoutSeconds; // per file; 0: none
    unsigned memoryLimitMiB = kDefaultMemoryLimitMiB; // per worker; 0: none
    ProgressLine progress = ProgressLine::whileTerminal;
    std::vector<std::string> extensions; // -r gives only files with these (lower case); all when empty
    OutputFormat format = OutputFormat::records; // --format
    std::vector<std::string> keys;               // -k, in the order given
    std::vector<std::string> paths;
    std::string catalog; // --catalog FILE: the reports go into this SQLite catalogue
    bool merge = false;  // --merge: paths are the catalogue to merge into, then its shards

    static constexpr unsigned kDefaultTimeoutSeconds = 30;
    static constexpr unsigned kDefaultMemoryLimitMiB = 2048;
};

enum class BatchRequest { run, help, version, usageError };

struct BatchCommandLine {
    BatchRequest request = BatchRequest::run;
    BatchOptions options;
    std::string problem; // for usageError: what is wrong, for the user
};

// The most reports made at the same time.
inline constexpr unsigned kMostJobs = 1024;

// Reads the arguments after the program name; jobs is defaultJobs unless -j gives it.
BatchCommandLine readBatchCommandLine(std::span<const std::string> arguments, unsigned defaultJobs);

// The usage line, ending in LF.
std::string batchUsage();

// The lines of --help that describe the options, each "  -x ARG  what it does".
std::string batchOptionHelp();
