// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/options.hpp"

#include <charconv>

namespace {

BatchCommandLine usageError(std::string problem) {
    BatchCommandLine commandLine;
    commandLine.request = BatchRequest::usageError;
    commandLine.problem = std::move(problem);
    return commandLine;
}

// The value of -j: a decimal count from 1 to kMostJobs, digits only.
bool readJobs(std::string_view text, unsigned& jobs) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if (value < 1 || value > kMostJobs) return false;
    jobs = value;
    return true;
}

} // namespace

BatchCommandLine readBatchCommandLine(std::span<const std::string> arguments,
                                      unsigned defaultJobs) {
    BatchCommandLine commandLine;
    commandLine.options.jobs = defaultJobs;
    BatchOptions& options = commandLine.options;
    std::size_t at = 0;
    for (; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--") {
            ++at;
            break;
        }
        if (argument == "--help" || argument == "--version") {
            commandLine.request = argument == "--help" ? BatchRequest::help : BatchRequest::version;
            return commandLine;
        }
        if (argument.size() < 2 || argument.front() != '-') break; // a path, "-" included
        if (argument == "--merge") {
            options.merge = true;
            continue;
        }
        if (argument == "--catalog" || argument.starts_with("--catalog=")) {
            if (argument.size() > 9) {
                options.catalog = argument.substr(10);
            } else if (at + 1 < arguments.size()) {
                options.catalog = arguments[++at];
            } else {
                return usageError("--catalog needs a file");
            }
            if (options.catalog.empty()) return usageError("--catalog needs a file");
            continue;
        }
        if (argument[1] == '-') return usageError("unknown option " + argument);
        for (std::size_t letter = 1; letter < argument.size(); ++letter) {
            const char option = argument[letter];
            if (option == '0') {
                options.nulSeparated = true;
            } else if (option == 'r') {
                options.recursive = true;
            } else if (option == 'j') {
                // The count is the rest of the argument, else the next argument.
                std::string_view count = std::string_view(argument).substr(letter + 1);
                if (count.empty()) {
                    if (at + 1 == arguments.size()) return usageError("-j needs a count");
                    count = arguments[++at];
                }
                if (!readJobs(count, options.jobs)) {
                    return usageError("-j takes a count from 1 to " + std::to_string(kMostJobs) +
                                      ", not " + std::string(count));
                }
                break;
            } else {
                return usageError("unknown option -" + std::string(1, option));
            }
        }
    }
    options.paths.assign(arguments.begin() + static_cast<std::ptrdiff_t>(at), arguments.end());
    if (options.merge && !options.catalog.empty())
        return usageError("--merge and --catalog do not go together");
    if (options.merge && options.paths.size() < 2)
        return usageError("--merge needs the catalogue to merge into and at least one shard");
    return commandLine;
}

std::string batchUsage() {
    return "usage: imgmeta-batch [-0] [-r] [-j N] [--] [path ...]\n"
           "       imgmeta-batch --catalog FILE [-0] [-r] [-j N] [--] [path ...]\n"
           "       imgmeta-batch --merge INTO SHARD...\n";
}
