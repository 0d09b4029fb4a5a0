// SPDX-License-Identifier: GPL-2.0-or-later
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/catalog_run.hpp"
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
  --catalog FILE  write the reports into the SQLite catalogue FILE, created when
          missing, in place of the stream; a re-run reads only the files that
          changed, and with -r removes the rows of files gone from the folders
  --merge   merge the catalogues SHARD... into the catalogue INTO (of a file in
          both, the newer reading stays)
  --help     show this help
  --version  show the version

Without a path, or for the path "-", paths are read from standard input, one per line.
Exit status: 0, 64 for a wrong command line, 74 when writing the output (or the
catalogue) failed, 75 when another imgmeta-batch is writing the catalogue.
)";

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
        if (commandLine.options.merge) return mergeCatalogs(commandLine.options);
        if (!commandLine.options.catalog.empty()) return writeCatalog(commandLine.options);
        return listBatch(commandLine.options, makeRecordStreamSink());
    }
    std::fflush(stdout);
    return std::ferror(stdout) ? kExitOutputError : kExitSuccess;
}
