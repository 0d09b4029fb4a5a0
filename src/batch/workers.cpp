// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/workers.hpp"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>

#include "report/exit_status.hpp"
#include "report/whole_report.hpp"

namespace {

// Every byte of the buffer, or false at the end of the stream or on an error.
bool readExactly(int descriptor, char* buffer, std::size_t size) {
    while (size > 0) {
        const ssize_t count = read(descriptor, buffer, size);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        buffer += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

// A message is the path's length in 8 bytes of the machine's order, then its bytes.
bool readPath(int channel, std::string& path) {
    std::uint64_t size = 0;
    if (!readExactly(channel, reinterpret_cast<char*>(&size), sizeof size)) return false;
    path.resize(size);
    return readExactly(channel, path.data(), path.size());
}

[[noreturn]] void endOutOfMemory() { _exit(kExitWorkerOutOfMemory); }

// Private writable memory (RLIMIT_DATA) is what a hostile file makes a library allocate;
// the file itself, mapped read-only, does not count. AddressSanitizer reserves terabytes of
// shadow memory, so an instrumented worker goes without.
void limitMemory(unsigned memoryLimitMiB) {
#if !defined(__SANITIZE_ADDRESS__)
    if (memoryLimitMiB == 0) return;
    const rlim_t bytes = static_cast<rlim_t>(memoryLimitMiB) << 20;
    rlimit limit{};
    if (getrlimit(RLIMIT_DATA, &limit) != 0) return;
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    setrlimit(RLIMIT_DATA, &limit);
#else
    (void)memoryLimitMiB;
#endif
}

[[noreturn]] void runWorker(int channel, pid_t batch, unsigned memoryLimitMiB) {
    // The batch's handlers end the workers; a worker itself ends at once, and with the batch
    // however the batch ends.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != batch) _exit(0);
    // Nothing in a report reads standard input, and no library shall take the batch's paths.
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) dup2(nothing, 0);
    if (dup2(channel, 1) != 1) _exit(kExitOutputError);
    // The channel is read through standard output's descriptor, so that everything else
    // inherited can go: folders being walked, other workers' channels.
    close_range(3, ~0U, 0);
    channel = 1;
    __fpurge(stdout);
    clearerr(stdout);
    // A report goes to the batch in few large writes: each write wakes the batch.
    static char output[1 << 20];
    std::setvbuf(stdout, output, _IOFBF, sizeof output);
    limitMemory(memoryLimitMiB);
    std::set_new_handler(endOutOfMemory);
    std::string path;
    while (readPath(channel, path)) {
        listBatchReport(path);
        std::fputc('\0', stdout);
        std::fflush(stdout);
        if (std::ferror(stdout)) _exit(kExitOutputError);
    }
    _exit(0);
}

std::function<void(const std::string& path)> reportAddition;

} // namespace

void setReportAddition(std::function<void(const std::string& path)> addition) {
    reportAddition = std::move(addition);
}

void listBatchReport(const std::string& path) {
    // No file is named by a path holding a NUL (a line of standard input can); it is
    // reported as imgmeta reports the empty argument, which names none.
    listReport(path.find('\0') == std::string::npos ? path : std::string());
    if (reportAddition) reportAddition(path);
}

bool startWorker(Worker& worker, unsigned memoryLimitMiB) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    std::fflush(stdout);
    const pid_t batch = getpid();
    const pid_t process = fork();
    if (process == 0) runWorker(ends[1], batch, memoryLimitMiB);
    close(ends[1]);
    if (process < 0) {
        close(ends[0]);
        return false;
    }
    worker.process = process;
    worker.channel = ends[0];
    worker.busy = false;
    return true;
}

bool sendPath(Worker& worker, const std::string& path) {
    const std::uint64_t size = path.size();
    std::string message(reinterpret_cast<const char*>(&size), sizeof size);
    message += path;
    for (std::size_t sent = 0; sent < message.size();) {
        // MSG_NOSIGNAL: a worker that has died is found by the answer, not by SIGPIPE.
        const ssize_t count =
            send(worker.channel, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

int stopWorker(Worker& worker) {
    if (worker.channel >= 0) close(worker.channel);
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(worker.process, &status, 0);
    } while (waited < 0 && errno == EINTR);
    worker = Worker{};
    return waited >= 0 ? status : -1;
}
