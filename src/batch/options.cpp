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

// The value of --format.
bool readFormat(std::string_view text, OutputFormat& format) {
    if (text == "records") format = OutputFormat::records;
    else if (text == "jsonl") format = OutputFormat::jsonl;
    else if (text == "csv") format = OutputFormat::csv;
    else return false;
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
        if (argument == "--format" || argument.starts_with("--format=")) {
            std::string_view format = std::string_view(argument).substr(std::string_view("--format").size());
            if (format.empty()) {
                if (at + 1 == arguments.size()) return usageError("--format needs records, jsonl or csv");
                format = arguments[++at];
            } else {
                format.remove_prefix(1); // the "="
            }
            if (!readFormat(format, options.format))
                return usageError("--format takes records, jsonl or csv, not " + std::string(format));
            continue;
        }
        if (argument.size() < 2 || argument.front() != '-') break; // a path, "-" included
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
            } else if (option == 'k') {
                // The pattern is the rest of the argument, else the next argument.
                if (letter + 1 < argument.size()) {
                    options.keys.push_back(argument.substr(letter + 1));
                } else {
                    if (at + 1 == arguments.size()) return usageError("-k needs a key pattern");
                    options.keys.push_back(arguments[++at]);
                }
                break;
            } else {
                return usageError("unknown option -" + std::string(1, option));
            }
        }
    }
    options.paths.assign(arguments.begin() + static_cast<std::ptrdiff_t>(at), arguments.end());
    if (options.format == OutputFormat::csv && options.keys.empty())
        return usageError("--format csv needs a column: -k KEY");
    return commandLine;
}

std::string batchUsage() {
    return "usage: imgmeta-batch [-0] [-r] [-j N] [--format FORMAT] [-k PATTERN]... [--] [path ...]\n";
}
