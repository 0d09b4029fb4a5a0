// SPDX-License-Identifier: GPL-2.0-or-later
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/csv_sink.hpp"
#include "batch/jsonl_sink.hpp"
#include "batch/key_selection.hpp"
#include "batch/options.hpp"
#include "batch/report_sink.hpp"
#include "batch/run.hpp"
#include "report/exit_status.hpp"

namespace {

// The processors this process may run on.
unsigned countProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? std::min(static_cast<unsigned>(count), kMostJobs) : 1;
}

constexpr char kHelp[] =
    R"(Reports the metadata of many image files, each as imgmeta reports it, in one stream.

For each path, in order: the record Original, File / Path, the absolute path, then
the records imgmeta writes for that path.

  -0      paths on standard input end with NUL (as find -print0 writes them)
  -r      report every regular file below a folder (names in byte order;
          symbolic links inside a folder are not followed)
  -j N    make N reports at the same time (default: the number of processors)
  -k PATTERN       write only the records whose key path matches PATTERN, a shell
                   wildcard pattern or the key path itself ("Image N / " may be
                   left out); repeat it for more keys. For csv: the columns
  --format FORMAT  records (the default), jsonl (one JSON object per file) or
                   csv (a row per file: its path, then the value of each -k key)
  --help     show this help
  --version  show the version

Without a path, or for the path "-", paths are read from standard input, one per line.
Exit status: 0, 64 for a wrong command line, 74 when writing the output failed.
)";

// The sink of the output format: the CSV's keys name its columns; for the others they
// choose the records written.
ReportSink makeSink(const BatchOptions& options) {
    switch (options.format) {
    case OutputFormat::jsonl: return selectRecords({options.keys.begin(), options.keys.end()}, makeJsonLinesSink());
    case OutputFormat::csv: return makeCsvSink(options.keys);
    case OutputFormat::records: break;
    }
    return selectRecords({options.keys.begin(), options.keys.end()}, makeRecordStreamSink());
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const BatchCommandLine commandLine = readBatchCommandLine(arguments, countProcessors());
    switch (commandLine.request) {
    case BatchRequest::help:
        std::fputs(batchUsage().c_str(), stdout);
        std::fputs(kHelp, stdout);
        break;
    case BatchRequest::version:
        std::fputs("imgmeta-batch " IMGMETA_VERSION "\n", stdout);
        break;
    case BatchRequest::usageError:
        std::fprintf(stderr, "imgmeta-batch: %s\n%s", commandLine.problem.c_str(),
                     batchUsage().c_str());
        return kExitUsage;
    case BatchRequest::run:
        return listBatch(commandLine.options, makeSink(commandLine.options));
    }
    std::fflush(stdout);
    return std::ferror(stdout) ? kExitOutputError : kExitSuccess;
}
