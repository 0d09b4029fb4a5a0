// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/run.hpp"

#include <poll.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/paths.hpp"
#include "batch/read_failures.hpp"
#include "batch/workers.hpp"
#include "record/record.hpp"
#include "report/exit_status.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Reports waiting to be written hold at most about this many bytes (a worker's records are
// read only while they fit, or when its report is the next to be written), so that slow
// reports ahead cannot make the batch hold the large ones behind them.
constexpr std::size_t kMostWaitingBytes = std::size_t{16} << 20;

// A report from the time its path is handed out until it is written whole.
struct PendingReport {
    std::string path;
    std::string records;   // arrived and not yet written
    std::string failure;   // why it could not be read, when known before its records
    bool started = false;  // its "File / Path" record is written
    bool finished = false; // nothing more will arrive
    bool failed = false;   // its worker died or was stopped before the end
    bool unreadable = false; // its records say the original could not be read
};

struct Batch {
    const BatchOptions* options = nullptr;
    const ReportSink* sink = nullptr;
    std::vector<Worker> workers;
    std::deque<PendingReport> pending; // in the order of the paths
    std::uint64_t firstPending = 0;    // the number of pending.front()
    std::size_t mostPending = 0;
    std::size_t waitingBytes = 0;    // of the records of the pending reports
    std::optional<FeedResult> held;  // taken from the feed, waiting for a free worker
    bool fed = false;                // the feed has ended
    SidecarCheck sidecars;

    // For the progress line and the summary.
    bool showProgress = false;
    bool progressShown = false; // a progress line stands on the terminal's last line
    Clock::time_point started = Clock::now();
    Clock::time_point lastProgress;
    std::uint64_t found = 0;    // paths taken from the feed
    std::uint64_t reported = 0; // reports written
    std::uint64_t unread = 0;   // of them, files that could not be read
};

// The workers' processes, for the handler of SIGTERM and SIGINT; sized before the handler
// is set.
volatile sig_atomic_t* gWorkerProcesses = nullptr;
std::size_t gWorkerCount = 0;

void endWorkersAndBatch(int signal) {
    for (std::size_t at = 0; at < gWorkerCount; ++at) {
        if (gWorkerProcesses[at] > 0) kill(gWorkerProcesses[at], SIGKILL);
    }
    // The batch ends as the signal ends a program, for its caller to see.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void noteWorkerProcess(const Batch& batch, const Worker& worker) {
    const std::size_t slot = static_cast<std::size_t>(&worker - batch.workers.data());
    if (slot < gWorkerCount) gWorkerProcesses[slot] = worker.process;
}

// A line on standard error, clearing the progress line it would run into.
void say(Batch& batch, const std::string& path, const std::string& what) {
    if (batch.options->quiet) return;
    if (batch.progressShown) std::fputs("\r\033[K", stderr);
    batch.progressShown = false;
    // Escaped as in the records, so that each line stays one line whatever the name holds.
    std::fprintf(stderr, "imgmeta-batch: %s: %s\n", escape(path).c_str(), what.c_str());
}

void showProgress(Batch& batch, bool last) {
    const Clock::time_point now = Clock::now();
    if (!batch.showProgress || (!last && now - batch.lastProgress < std::chrono::milliseconds(250))) return;
    batch.lastProgress = now;
    const double seconds = std::chrono::duration<double>(now - batch.started).count();
    const double rate = seconds > 0 ? static_cast<double>(batch.reported) / seconds : 0;
    std::fprintf(stderr, "\rimgmeta-batch: %llu of %llu%s files, %.0f files/s, %llu could not be read\033[K%s",
                 static_cast<unsigned long long>(batch.reported),
                 static_cast<unsigned long long>(batch.found), batch.fed ? "" : "+", rate,
                 static_cast<unsigned long long>(batch.unread), last ? "\n" : "");
    batch.progressShown = !last;
}

// Why the report's file could not be read; empty when it was, or when it is a sidecar read
// with its original.
std::string findFailure(Batch& batch, const PendingReport& report) {
    if (!report.failure.empty()) return report.failure;
    if (!report.unreadable) return {};
    std::string failure = findReadFailure(report.path);
    if (failure == "Not an image imgmeta can read" && batch.sidecars.hasOriginalBeside(report.path)) return {};
    return failure;
}

// Hands the sink the reports at the front that can go: every finished one, then the whole
// records that have arrived of the first unfinished one.
void writeReadyReports(Batch& batch) {
    const ReportSink& sink = *batch.sink;
    while (!batch.pending.empty()) {
        PendingReport& report = batch.pending.front();
        if (!report.started) {
            sink.startReport(report.path);
            report.started = true;
        }
        // A record cut off by a dying worker is left out.
        const std::size_t lastEnd = report.records.rfind('\n');
        const std::size_t whole = lastEnd == std::string::npos ? 0 : lastEnd + 1;
        if (whole > 0) {
            const std::string_view records = std::string_view(report.records).substr(0, whole);
            // Each part starts at a record: the Status record of an original that could not
            // be read begins one.
            constexpr std::string_view kUnreadStatusLine = "\nStatus\tOriginal\t";
            report.unreadable = report.unreadable || records.starts_with(kUnreadStatusLine.substr(1)) ||
                                records.find(kUnreadStatusLine) != std::string_view::npos;
            sink.addRecords(records);
        }
        report.records.erase(0, whole);
        batch.waitingBytes -= whole;
        if (!report.finished) return;
        ReportOutcome outcome;
        outcome.end = report.failed ? ReportEnd::workerFailed : ReportEnd::complete;
        outcome.failure = findFailure(batch, report);
        sink.endReport(outcome);
        ++batch.reported;
        if (!outcome.failure.empty()) {
            ++batch.unread;
            say(batch, report.path, outcome.failure);
        }
        batch.waitingBytes -= report.records.size();
        batch.pending.pop_front();
        ++batch.firstPending;
    }
}

PendingReport& reportOf(Batch& batch, const Worker& worker) {
    return batch.pending[worker.report - batch.firstPending];
}

// The worker takes up the report it was handed behind the one that ended. A worker that was
// stopped lost that path with it: a new worker in its slot is handed it again, and where none
// can be started the report cannot be made.
void takeUpQueuedReport(Batch& batch, Worker& worker, std::uint64_t number) {
    PendingReport& report = batch.pending[number - batch.firstPending];
    if (worker.channel < 0) {
        const bool started = startWorker(worker, batch.options->memoryLimitMiB);
        if (started) noteWorkerProcess(batch, worker);
        if (!started || !sendPath(worker, report.path)) {
            if (worker.channel >= 0) {
                stopWorker(worker);
                noteWorkerProcess(batch, worker);
            }
            report.finished = true;
            report.failed = true;
            report.failure = "The report could not be made";
            return;
        }
    }
    worker.busy = true;
    worker.report = number;
    worker.timeLeft = std::chrono::seconds(batch.options->timeoutSeconds);
}

// Ends the worker's report; a failure (the worker gone, or stopped by the batch) also ends
// the worker, and says why unless it is already said. The report it was handed next, if any,
// becomes the one it makes.
void endReport(Batch& batch, Worker& worker, std::optional<std::string> failure) {
    PendingReport& report = reportOf(batch, worker);
    report.finished = true;
    report.failed = failure.has_value();
    worker.busy = false;
    const std::optional<std::uint64_t> queued = std::exchange(worker.queued, std::nullopt);
    if (failure) {
        const int status = stopWorker(worker);
        noteWorkerProcess(batch, worker);
        report.failure = failure->empty() ? describeWorkerEnd(status, batch.options->memoryLimitMiB) : *failure;
    }
    if (queued) takeUpQueuedReport(batch, worker, *queued);
}

// Reads what the worker has sent; each report ends at a NUL byte, and the one after it may
// follow in the same read. A report fails when the worker has gone.
void readWorker(Batch& batch, Worker& worker) {
    char buffer[65536];
    const ssize_t count = read(worker.channel, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) return;
    if (count <= 0) {
        endReport(batch, worker, std::string());
        return;
    }
    std::string_view received(buffer, static_cast<std::size_t>(count));
    while (worker.busy && !received.empty()) {
        const std::size_t end = received.find('\0');
        const std::string_view records = received.substr(0, end);
        reportOf(batch, worker).records.append(records);
        batch.waitingBytes += records.size();
        if (end == std::string_view::npos) return;
        endReport(batch, worker, std::nullopt);
        received.remove_prefix(end + 1);
    }
}

// A worker free for a report, started when needed; nullptr when all are busy or none can be
// started.
Worker* findFreeWorker(Batch& batch) {
    for (Worker& worker : batch.workers) {
        if (worker.channel >= 0 && !worker.busy) return &worker;
    }
    for (Worker& worker : batch.workers) {
        if (worker.channel < 0 && startWorker(worker, batch.options->memoryLimitMiB)) {
            noteWorkerProcess(batch, worker);
            return &worker;
        }
    }
    return nullptr;
}

// A worker making a report with none handed behind it, to hand one to; nullptr when none is.
Worker* findQueueableWorker(Batch& batch) {
    for (Worker& worker : batch.workers) {
        if (worker.channel >= 0 && worker.busy && !worker.queued) return &worker;
    }
    return nullptr;
}

bool anyWorkerBusy(const Batch& batch) {
    return std::any_of(batch.workers.begin(), batch.workers.end(),
                       [](const Worker& w) { return w.busy; });
}

// Without any worker (the system makes no more processes), the batch makes the report
// itself, once all earlier ones are written: into memory, so that it reaches the sink as a
// worker's would. The GNU C library lets a program point stdout at another stream.
void listReportHere(Batch& batch, PendingReport report) {
    writeReadyReports(batch);
    std::fflush(stdout);
    char* records = nullptr;
    std::size_t size = 0;
    FILE* memory = open_memstream(&records, &size);
    report.finished = true;
    if (memory == nullptr) {
        report.failed = true;
    } else {
        FILE* const output = stdout;
        stdout = memory;
        listBatchReport(report.path);
        stdout = output;
        report.failed = std::fclose(memory) != 0;
        if (!report.failed) report.records.assign(records, size);
        std::free(records);
    }
    if (report.failed && report.failure.empty()) report.failure = "The report could not be made";
    batch.waitingBytes += report.records.size();
    batch.pending.push_back(std::move(report));
    writeReadyReports(batch);
}

// Hands out paths while few enough reports are pending and a worker is free. Returns false
// when the feed waits for standard input.
bool handOutPaths(Batch& batch, PathFeed& feed) {
    while (batch.pending.size() < batch.mostPending && batch.waitingBytes < kMostWaitingBytes) {
        if (!batch.held) {
            if (batch.fed) return true;
            FeedResult next = findNextPath(feed);
            if (next.step == FeedStep::needsInput) return false;
            if (next.step == FeedStep::ended) {
                batch.fed = true;
                return true;
            }
            if (next.step == FeedStep::notice) {
                say(batch, next.path, next.failure);
                continue;
            }
            // A sink that keeps what it has of a path (an unchanged file in the catalogue)
            // has no report made for it.
            if (batch.sink->wantsReport && !batch.sink->wantsReport(next.path)) continue;
            ++batch.found;
            batch.held = std::move(next);
        }
        PendingReport report;
        report.path = batch.held->path;
        report.failure = batch.held->failure;
        Worker* worker = findFreeWorker(batch);
        if (worker == nullptr) {
            // A busy worker is handed the path behind its report, so that it goes on to it
            // without waiting for the batch to read what it sent.
            if (Worker* queueable = findQueueableWorker(batch)) {
                batch.pending.push_back(std::move(report));
                if (!sendPath(*queueable, batch.held->path)) {
                    // The worker has gone; the batch finds it so when it reads it, and the
                    // path waits for another.
                    batch.pending.pop_back();
                    return true;
                }
                queueable->queued = batch.firstPending + batch.pending.size() - 1;
                batch.held.reset();
                continue;
            }
            if (anyWorkerBusy(batch)) return true;
            listReportHere(batch, std::move(report));
        } else {
            batch.pending.push_back(std::move(report));
            worker->busy = true;
            worker->report = batch.firstPending + batch.pending.size() - 1;
            worker->timeLeft = std::chrono::seconds(batch.options->timeoutSeconds);
            if (!sendPath(*worker, batch.held->path)) endReport(batch, *worker, std::string());
        }
        batch.held.reset();
    }
    return true;
}

// Stops the workers that have run past the time limit; their reports end as failed.
void stopLateWorkers(Batch& batch) {
    if (batch.options->timeoutSeconds == 0) return;
    for (Worker& worker : batch.workers) {
        if (!worker.busy || worker.timeLeft > Clock::duration::zero()) continue;
        kill(worker.process, SIGKILL);
        const unsigned seconds = batch.options->timeoutSeconds;
        endReport(batch, worker, "Stopped after the time limit of " + std::to_string(seconds) +
                                     (seconds == 1 ? " second" : " seconds"));
    }
}

// Whether the batch reads the worker now: while the waiting reports are full, only the
// worker of the next report to be written is read.
bool isRead(const Batch& batch, const Worker& worker) {
    return worker.busy && (batch.waitingBytes < kMostWaitingBytes || worker.report == batch.firstPending);
}

// How long poll may wait: until the first worker read runs out of time, or the next progress
// line.
int findPollTimeout(const Batch& batch) {
    std::optional<Clock::duration> wait;
    if (batch.options->timeoutSeconds > 0) {
        for (const Worker& worker : batch.workers) {
            if (isRead(batch, worker)) wait = std::min(wait.value_or(Clock::duration::max()), worker.timeLeft);
        }
    }
    if (batch.showProgress) wait = std::min(wait.value_or(Clock::duration::max()), Clock::duration(std::chrono::milliseconds(250)));
    if (!wait) return -1;
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
    return static_cast<int>(std::clamp<long long>(milliseconds, 0, 1000 * 1000));
}

bool wantsProgress(const BatchOptions& options) {
    switch (options.progress) {
    case ProgressLine::always:
        return true;
    case ProgressLine::never:
        return false;
    case ProgressLine::whileTerminal:
        break;
    }
    return !options.quiet && isatty(2) == 1;
}

} // namespace

int listBatch(const BatchOptions& options, const ReportSink& sink) {
    Batch batch;
    batch.options = &options;
    batch.sink = &sink;
    batch.workers.resize(options.jobs);
    batch.showProgress = wantsProgress(options);
    // Enough that a slow report holds up the others only after they have made a few each.
    batch.mostPending = 4 * static_cast<std::size_t>(options.jobs);
    std::vector<sig_atomic_t> processes(options.jobs, 0);
    gWorkerProcesses = processes.data();
    gWorkerCount = processes.size();
    std::signal(SIGTERM, endWorkersAndBatch);
    std::signal(SIGINT, endWorkersAndBatch);

    PathFeed feed =
        makePathFeed(options.paths, options.nulSeparated ? '\0' : '\n', options.recursive);
    feed.followLinks = options.followLinks;
    feed.extensions = options.extensions;
    for (;;) {
        writeReadyReports(batch);
        const bool inputWanted = !handOutPaths(batch, feed);
        showProgress(batch, false);
        if (std::ferror(stdout)) break;
        if (batch.fed && !batch.held && batch.pending.empty()) break;
        // A report that ended while paths were handed out (its worker gone) is written first.
        if (!batch.pending.empty() && batch.pending.front().finished) continue;

        std::vector<pollfd> ready;
        std::vector<Worker*> waitedFor;
        for (Worker& worker : batch.workers) {
            if (!isRead(batch, worker)) continue;
            ready.push_back({worker.channel, POLLIN, 0});
            waitedFor.push_back(&worker);
        }
        if (inputWanted) ready.push_back({feed.inputDescriptor, POLLIN, 0});
        const Clock::time_point before = Clock::now();
        const int polled = poll(ready.data(), ready.size(), findPollTimeout(batch));
        // A worker's time runs only while the batch waits for it: not while the batch writes
        // (to a reader that may pause), nor while it holds the worker back.
        const Clock::duration waited = Clock::now() - before;
        for (Worker* worker : waitedFor)
            worker->timeLeft -= waited;
        if (polled > 0) {
            for (const pollfd& entry : ready) {
                if (entry.revents == 0) continue;
                if (inputWanted && entry.fd == feed.inputDescriptor) {
                    readFeedInput(feed);
                    continue;
                }
                for (Worker& worker : batch.workers) {
                    if (worker.busy && worker.channel == entry.fd) readWorker(batch, worker);
                }
            }
        }
        stopLateWorkers(batch);
    }
    // After a failed write nothing more is written: the reports being made are abandoned.
    const bool outputFailed = std::ferror(stdout);
    for (Worker& worker : batch.workers) {
        if (worker.channel < 0) continue;
        if (outputFailed && worker.busy) kill(worker.process, SIGKILL);
        stopWorker(worker);
        noteWorkerProcess(batch, worker);
    }
    std::fflush(stdout);
    if (std::ferror(stdout)) return kExitOutputError;
    if (batch.progressShown || (batch.showProgress && batch.reported > 0)) showProgress(batch, true);
    if (batch.unread > 0 && !options.quiet) {
        std::fprintf(stderr, "imgmeta-batch: %llu of %llu files could not be read\n",
                     static_cast<unsigned long long>(batch.unread),
                     static_cast<unsigned long long>(batch.reported));
    }
    return batch.unread > 0 ? kExitSomeUnread : kExitSuccess;
}
