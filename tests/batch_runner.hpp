// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Runs imgmeta-batch as a user runs it, and what it must write for the paths.

#include <string>
#include <vector>

#include "record/record.hpp"
#include "report/file_location.hpp"
#include "tool_runner.hpp"

inline ToolRun runBatch(const std::vector<std::string>& arguments, ToolOptions options = {}) {
    options.binary = IMGMETA_BATCH_BINARY;
    return runToolWith(arguments, options);
}

// What imgmeta-batch writes for the paths: for each, the record of its absolute path, then
// what imgmeta writes for it when run alike (same folder, same user).
inline std::string expectedBatch(const std::vector<std::string>& paths, const ToolOptions& options) {
    std::string out;
    for (const std::string& path : paths) {
        const std::string location =
            path.empty() || path.front() == '/' ? path : options.workingFolder + "/" + path;
        out += "Original\tFile / Path\t" + escape(displayPath(location)) + "\n";
        out += runToolWith({path}, options).out;
    }
    return out;
}

// The record that begins the report of the path, relative to the working folder.
inline std::string pathRecord(const std::string& path, const ToolOptions& options) {
    return "Original\tFile / Path\t" + escape(displayPath(options.workingFolder + "/" + path)) + "\n";
}

// The environment that makes a worker act on the file when it maps it (tests/shim/kill_on_map):
// `action` is IMGMETA_KILL_SIGNAL=N or IMGMETA_KILL_ALLOCATE=MiB, or empty for SIGKILL.
inline std::vector<std::string> actOnMapping(const std::string& file, const std::string& action = {}) {
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> environment = {
        std::string("LD_PRELOAD=") + IMGMETA_KILL_ON_MAP,
        "IMGMETA_KILL_FILE=" + file,
        // An instrumented program wants its sanitizer first among its libraries.
        std::string("ASAN_OPTIONS=") + (asanOptions != nullptr ? asanOptions : "") +
            ":verify_asan_link_order=0",
    };
    if (!action.empty()) environment.push_back(action);
    return environment;
}
