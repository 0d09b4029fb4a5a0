// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>

#include "report/exit_status.hpp"
#include "report/whole_report.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return kExitUsage;

    listReport(argv[1]);

    // One flush before the test, so that a failure to write what is still buffered is
    // caught too instead of being lost after the exit status was chosen.
    std::fflush(stdout);
    return std::ferror(stdout) ? kExitOutputError : kExitSuccess;
}
