// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <span>
#include <string>
#include <vector>

// The command line of imgmeta-batch: options first (-0, -r, -j N, bundled as in -0rj4, or
// --help and --version), then the paths. "--" ends the options; the first argument that is
// not an option ends them too, so a path after it that starts with "-" is a path. The path
// "-" stands for standard input.

struct BatchOptions {
    bool nulSeparated = false; // standard input holds paths ended by NUL, not by LF
    bool recursive = false;    // a folder stands for the regular files below it
    unsigned jobs = 1;         // reports made at the same time
    std::vector<std::string> paths;
    std::string catalog; // --catalog FILE: the reports go into this SQLite catalogue
    bool merge = false;  // --merge: paths are the catalogue to merge into, then its shards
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
