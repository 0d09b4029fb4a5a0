// SPDX-License-Identifier: GPL-2.0-or-later
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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
  --help     show this help
  --version  show the version

Without a path, or for the path "-", paths are read from standard input, one per line.
Exit status: 0, 64 for a wrong command line, 74 when writing the output failed.
)";

} // namespace

int main(int argc, char** argv) {
    // The stream is written in large pieces; each report reaches it whole or in large parts.
    static char output[1 << 18];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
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
        return listBatch(commandLine.options, makeRecordStreamSink());
    }
    std::fflush(stdout);
    return std::ferror(stdout) ? kExitOutputError : kExitSuccess;
}
