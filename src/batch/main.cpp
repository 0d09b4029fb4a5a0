// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/catalog_run.hpp"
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

constexpr char kHelpStart[] =
    R"(Reports the metadata of many image files, each as imgmeta reports it, in one
stream. For each path, in order: the record Original, File / Path, the absolute
path, then the records imgmeta writes for that path. Options may stand anywhere;
-- ends them.

)";

constexpr char kHelpEnd[] =
    R"(
Without a path, or for the path "-", paths are read from standard input, one per
line. Each file that could not be read gets a line on standard error, and a
count at the end. Exit status: 0, 1 when a file could not be read, 64 for a
wrong command line, 74 when writing the output (or the catalogue) failed, 75
when another imgmeta-batch is writing the catalogue.
)";

// Descriptors 0 to 2 that the caller left closed are opened on /dev/null, so that nothing
// the batch opens later (a worker's channel) is taken for standard input or output.
void openClosedStandardStreams() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != descriptor) {
            dup2(opened, descriptor);
            close(opened);
        }
    }
}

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
    openClosedStandardStreams();
    // The stream is written in large pieces; each report reaches it whole or in large parts.
    static char output[1 << 18];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const BatchCommandLine commandLine = readBatchCommandLine(arguments, countProcessors());
    switch (commandLine.request) {
    case BatchRequest::help:
        std::fputs(batchUsage().c_str(), stdout);
        std::fputs(kHelpStart, stdout);
        std::fputs(batchOptionHelp().c_str(), stdout);
        std::fputs(kHelpEnd, stdout);
        break;
    case BatchRequest::version:
        std::fputs("imgmeta-batch " IMGMETA_VERSION "\n", stdout);
        break;
    case BatchRequest::usageError:
        std::fprintf(stderr, "imgmeta-batch: %s\n%s", commandLine.problem.c_str(),
                     batchUsage().c_str());
        return kExitUsage;
    case BatchRequest::run:
        if (commandLine.options.merge) return mergeCatalogs(commandLine.options);
        if (!commandLine.options.catalog.empty()) return writeCatalog(commandLine.options);
        return listBatch(commandLine.options, makeSink(commandLine.options));
    }
    std::fflush(stdout);
    return std::ferror(stdout) ? kExitOutputError : kExitSuccess;
}
