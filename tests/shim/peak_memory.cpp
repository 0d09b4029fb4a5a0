// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a program and writes its peak resident set in kilobytes to a file:
//   imgmeta_peak_memory <file> <program> [argument…]
// A process forked from the test suite would count the suite's own pages: the kernel's peak
// of a process carries over from the process it was forked from and across exec. Forked
// from this small program, the program's peak is its own. Exits with the program's status,
// 126 when it could not be run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) return 64;
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(126);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 126;
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 126;
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
