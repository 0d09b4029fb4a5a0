// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/options.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "batch/file_names.hpp"

namespace {

// One option: its letter and its long name (either may be absent), the name of its value
// when it takes one, its help, and what it does to the command line (false and a problem
// when the value is wrong). Every option is one row of kOptions.
struct OptionSpec {
    char letter;          // '\0': no short form
    const char* longName; // nullptr: no long form
    const char* valueName;
    const char* help;
    bool (*apply)(BatchCommandLine& commandLine, std::string_view value, std::string& problem);
};

// A decimal count from lowest to highest, digits only.
bool readCount(std::string_view text, unsigned lowest, unsigned highest, unsigned& count) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if (value < lowest || value > highest) return false;
    count = value;
    return true;
}

bool readJobs(BatchCommandLine& commandLine, std::string_view value, std::string& problem) {
    if (readCount(value, 1, kMostJobs, commandLine.options.jobs)) return true;
    problem = "-j takes a count from 1 to " + std::to_string(kMostJobs) + ", not " + std::string(value);
    return false;
}

constexpr unsigned kLongestTimeout = 86400;

bool readTimeout(BatchCommandLine& commandLine, std::string_view value, std::string& problem) {
    if (readCount(value, 0, kLongestTimeout, commandLine.options.timeoutSeconds)) return true;
    problem = "--timeout takes seconds from 0 to " + std::to_string(kLongestTimeout) + ", not " +
              std::string(value);
    return false;
}

// Below this, the libraries themselves may not start.
constexpr unsigned kLeastMemoryLimitMiB = 64;
constexpr unsigned kMostMemoryLimitMiB = 1u << 20;

bool readMemoryLimit(BatchCommandLine& commandLine, std::string_view value, std::string& problem) {
    unsigned limit = 0;
    if (readCount(value, 0, kMostMemoryLimitMiB, limit) && (limit == 0 || limit >= kLeastMemoryLimitMiB)) {
        commandLine.options.memoryLimitMiB = limit;
        return true;
    }
    problem = "--memory-limit takes 0 or MiB from " + std::to_string(kLeastMemoryLimitMiB) + " to " +
              std::to_string(kMostMemoryLimitMiB) + ", not " + std::string(value);
    return false;
}

// A list such as "jpg,.HEIC,tif": each extension without its period, in lower case.
bool readExtensions(BatchCommandLine& commandLine, std::string_view value, std::string& problem) {
    std::vector<std::string> extensions;
    for (std::size_t start = 0; start <= value.size();) {
        const std::size_t end = std::min(value.find(',', start), value.size());
        std::string_view item = value.substr(start, end - start);
        if (item.starts_with('.')) item.remove_prefix(1);
        if (item.empty() || item.find_first_of("./") != std::string_view::npos) {
            problem = "--ext takes extensions separated by commas, not " + std::string(value);
            return false;
        }
        extensions.push_back(lowerAscii(item));
        start = end + 1;
    }
    auto& all = commandLine.options.extensions;
    all.insert(all.end(), extensions.begin(), extensions.end());
    return true;
}

bool readFormat(BatchCommandLine& commandLine, std::string_view value, std::string& problem) {
    OutputFormat& format = commandLine.options.format;
    if (value == "records") format = OutputFormat::records;
    else if (value == "jsonl") format = OutputFormat::jsonl;
    else if (value == "csv") format = OutputFormat::csv;
    else {
        problem = "--format takes records, jsonl or csv, not " + std::string(value);
        return false;
    }
    return true;
}

bool readCatalog(BatchCommandLine& commandLine, std::string_view value, std::string& problem) {
    if (value.empty()) {
        problem = "--catalog needs a file";
        return false;
    }
    commandLine.options.catalog = value;
    return true;
}

bool readKey(BatchCommandLine& commandLine, std::string_view value, std::string&) {
    commandLine.options.keys.emplace_back(value);
    return true;
}

template <auto member, auto value>
bool set(BatchCommandLine& commandLine, std::string_view, std::string&) {
    commandLine.options.*member = value;
    return true;
}

template <BatchRequest request> bool ask(BatchCommandLine& commandLine, std::string_view, std::string&) {
    commandLine.request = request;
    return true;
}

const OptionSpec kOptions[] = {
    {'0', nullptr, nullptr, "paths on standard input end with NUL, as find -print0\n"
     "writes them",
     set<&BatchOptions::nulSeparated, true>},
    {'r', nullptr, nullptr,
     "report every regular file below a folder, names in\n"
     "byte order; symbolic links inside are not followed",
     set<&BatchOptions::recursive, true>},
    {'L', nullptr, nullptr,
     "with -r, follow symbolic links too; each folder is\n"
     "entered once, and a link back to a folder on its own\n"
     "way is reported, not followed",
     set<&BatchOptions::followLinks, true>},
    {'\0', "ext", "LIST",
     "with -r, only the files whose extension is in LIST, in\n"
     "any case, as in --ext jpg,heic,dng",
     readExtensions},
    {'j', nullptr, "N", "make N reports at the same time (default: the number\n"
     "of processors)", readJobs},
    {'\0', "timeout", "SECONDS",
     "stop a file's report after SECONDS (default 30;\n"
     "0: no limit)", readTimeout},
    {'\0', "memory-limit", "MIB",
     "stop a file's report when it needs more than MIB MiB\n"
     "(default 2048; 0: no limit)",
     readMemoryLimit},
    {'\0', "format", "FORMAT",
     "write the reports as FORMAT: records (the default),\n"
     "jsonl (one JSON object per file) or csv (one row per\n"
     "file, one column per -k KEY)",
     readFormat},
    {'k', nullptr, "PATTERN",
     "write only the records whose key path matches PATTERN\n"
     "(shell wildcards; a leading Image N / may be left out);\n"
     "with csv, one column per -k; may be given more than once",
     readKey},
    {'\0', "catalog", "FILE",
     "write the reports into the SQLite catalogue FILE, made\n"
     "when missing, in place of the stream; a re-run reads\n"
     "only the files that changed, and with -r removes the\n"
     "rows of files gone from the folders",
     readCatalog},
    {'\0', "merge", nullptr,
     "merge catalogues: the first path is the catalogue to\n"
     "merge into, the others its shards (of a file in two,\n"
     "the newer reading stays)",
     set<&BatchOptions::merge, true>},
    {'q', nullptr, nullptr, "write nothing on standard error about the files that\n"
     "could not be read",
     set<&BatchOptions::quiet, true>},
    {'\0', "progress", nullptr, "show a progress line on standard error, also when it\n"
     "is no terminal",
     set<&BatchOptions::progress, ProgressLine::always>},
    {'\0', "no-progress", nullptr, "show no progress line, also on a terminal",
     set<&BatchOptions::progress, ProgressLine::never>},
    {'\0', "help", nullptr, "show this help", ask<BatchRequest::help>},
    {'\0', "version", nullptr, "show the version", ask<BatchRequest::version>},
};

BatchCommandLine usageError(std::string problem) {
    BatchCommandLine commandLine;
    commandLine.request = BatchRequest::usageError;
    commandLine.problem = std::move(problem);
    return commandLine;
}

std::string nameOf(const OptionSpec& spec) {
    return spec.letter != '\0' ? std::string{'-', spec.letter} : "--" + std::string(spec.longName);
}

} // namespace

BatchCommandLine readBatchCommandLine(std::span<const std::string> arguments,
                                      unsigned defaultJobs) {
    BatchCommandLine commandLine;
    commandLine.options.jobs = defaultJobs;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            commandLine.options.paths.push_back(argument); // "-" included
            continue;
        }
        // The options of this argument: one long one, or a bundle of letters.
        const bool isLong = argument[1] == '-';
        for (std::size_t letter = 1; letter < argument.size(); ++letter) {
            const std::string_view text(argument);
            const std::string_view name =
                isLong ? text.substr(2, text.find('=') - 2) : text.substr(letter, 1);
            const OptionSpec* spec = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const OptionSpec& s) {
                return isLong ? s.longName != nullptr && name == s.longName : s.letter == name[0];
            });
            if (spec == std::end(kOptions)) {
                return usageError("unknown option " + (isLong ? std::string(text.substr(0, text.find('=')))
                                                              : std::string{'-', name[0]}));
            }
            // A value is the rest of the argument ("-j4", "--ext=jpg"), else the next one.
            std::string_view value;
            const bool attached = isLong ? text.find('=') != std::string_view::npos : letter + 1 < text.size();
            if (spec->valueName != nullptr) {
                if (attached) {
                    value = isLong ? text.substr(text.find('=') + 1) : text.substr(letter + 1);
                } else if (at + 1 < arguments.size()) {
                    value = arguments[++at];
                } else {
                    return usageError(nameOf(*spec) + " needs " +
                                      (spec->letter == 'j' ? std::string("a count") : spec->valueName));
                }
            } else if (isLong && attached) {
                return usageError(nameOf(*spec) + " takes no value");
            }
            std::string problem;
            if (!spec->apply(commandLine, value, problem)) return usageError(problem);
            if (commandLine.request != BatchRequest::run) return commandLine;
            if (isLong || spec->valueName != nullptr) break;
        }
    }
    if (commandLine.options.format == OutputFormat::csv && commandLine.options.keys.empty())
        return usageError("--format csv needs a column: -k KEY");
    const BatchOptions& options = commandLine.options;
    if (options.merge && !options.catalog.empty())
        return usageError("--merge and --catalog do not go together");
    if ((options.merge || !options.catalog.empty()) && (options.format != OutputFormat::records || !options.keys.empty()))
        return usageError("--format and -k choose what the stream holds; a catalogue holds every record");
    if (options.merge && options.paths.size() < 2)
        return usageError("--merge needs the catalogue to merge into and at least one shard");
    return commandLine;
}

std::string batchUsage() {
    return "usage: imgmeta-batch [option ...] [--] [path ...]\n";
}

std::string batchOptionHelp() {
    constexpr std::size_t kHelpColumn = 22;
    std::string help;
    for (const OptionSpec& spec : kOptions) {
        std::string line = "  " + nameOf(spec);
        if (spec.valueName != nullptr) line += std::string(" ") + spec.valueName;
        line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
        for (const char* c = spec.help; *c != '\0'; ++c) {
            line += *c;
            if (*c == '\n') line += std::string(kHelpColumn, ' ');
        }
        help += line + "\n";
    }
    return help;
}
