// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/run.hpp"

#include <poll.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/paths.hpp"
#include "batch/workers.hpp"
#include "report/exit_status.hpp"

namespace {

// A report from the time its path is handed out until it is written whole.
struct PendingReport {
    std::string path;
    std::string records;   // arrived and not yet written
    bool started = false;  // its "File / Path" record is written
    bool finished = false; // nothing more will arrive
    bool failed = false;   // its worker died before the end
};

struct Batch {
    const ReportSink* sink = nullptr;
    std::vector<Worker> workers;
    std::deque<PendingReport> pending; // in the order of the paths
    std::uint64_t firstPending = 0;    // the number of pending.front()
    std::size_t mostPending = 0;
    std::optional<std::string> held; // taken from the feed, waiting for a free worker
    bool fed = false;                // the feed has ended
};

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
        if (whole > 0) sink.addRecords(std::string_view(report.records).substr(0, whole));
        report.records.erase(0, whole);
        if (!report.finished) return;
        sink.endReport(report.failed ? ReportEnd::workerFailed : ReportEnd::complete);
        batch.pending.pop_front();
        ++batch.firstPending;
    }
}

PendingReport& reportOf(Batch& batch, const Worker& worker) {
    return batch.pending[worker.report - batch.firstPending];
}

void endReport(Batch& batch, Worker& worker, bool failed) {
    PendingReport& report = reportOf(batch, worker);
    report.finished = true;
    report.failed = failed;
    if (failed) stopWorker(worker);
    worker.busy = false;
}

// Reads what the worker has sent; its report ends at a NUL byte, or failed when the worker
// has gone.
void readWorker(Batch& batch, Worker& worker) {
    char buffer[65536];
    const ssize_t count = read(worker.channel, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) return;
    if (count <= 0) {
        endReport(batch, worker, true);
        return;
    }
    const std::string_view received(buffer, static_cast<std::size_t>(count));
    const std::size_t end = received.find('\0');
    reportOf(batch, worker).records.append(received.substr(0, end));
    if (end != std::string_view::npos) endReport(batch, worker, false);
}

// A worker free for a report, started when needed; nullptr when all are busy or none can be
// started.
Worker* findFreeWorker(Batch& batch) {
    for (Worker& worker : batch.workers) {
        if (worker.channel >= 0 && !worker.busy) return &worker;
    }
    for (Worker& worker : batch.workers) {
        if (worker.channel < 0 && startWorker(worker, batch.workers)) return &worker;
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
void listReportHere(Batch& batch, const std::string& path) {
    writeReadyReports(batch);
    const ReportSink& sink = *batch.sink;
    sink.startReport(path);
    std::fflush(stdout);
    char* records = nullptr;
    std::size_t size = 0;
    FILE* memory = open_memstream(&records, &size);
    if (memory == nullptr) {
        sink.endReport(ReportEnd::workerFailed);
        return;
    }
    FILE* const output = stdout;
    stdout = memory;
    listBatchReport(path);
    stdout = output;
    const bool written = std::fclose(memory) == 0;
    if (written && size > 0) sink.addRecords(std::string_view(records, size));
    std::free(records);
    sink.endReport(written ? ReportEnd::complete : ReportEnd::workerFailed);
}

// Hands out paths while few enough reports are pending and a worker is free. Returns false
// when the feed waits for standard input.
bool handOutPaths(Batch& batch, PathFeed& feed) {
    while (batch.pending.size() < batch.mostPending) {
        if (!batch.held) {
            if (batch.fed) return true;
            FeedResult next = findNextPath(feed);
            if (next.step == FeedStep::needsInput) return false;
            if (next.step == FeedStep::ended) {
                batch.fed = true;
                return true;
            }
            if (batch.sink->wantsReport && !batch.sink->wantsReport(next.path)) continue;
            batch.held = std::move(next.path);
        }
        Worker* worker = findFreeWorker(batch);
        if (worker == nullptr) {
            if (anyWorkerBusy(batch)) return true;
            listReportHere(batch, *batch.held);
        } else {
            PendingReport report;
            report.path = *batch.held;
            batch.pending.push_back(std::move(report));
            worker->busy = true;
            worker->report = batch.firstPending + batch.pending.size() - 1;
            if (!sendPath(*worker, *batch.held)) endReport(batch, *worker, true);
        }
        batch.held.reset();
    }
    return true;
}

} // namespace

int listBatch(const BatchOptions& options, const ReportSink& sink) {
    Batch batch;
    batch.sink = &sink;
    batch.workers.resize(options.jobs);
    // Enough that a slow report holds up the others only after they have made a few each.
    batch.mostPending = 4 * static_cast<std::size_t>(options.jobs);
    PathFeed feed =
        makePathFeed(options.paths, options.nulSeparated ? '\0' : '\n', options.recursive);
    for (;;) {
        writeReadyReports(batch);
        const bool inputWanted = !handOutPaths(batch, feed);
        if (std::ferror(stdout)) break;
        if (batch.fed && !batch.held && batch.pending.empty()) break;
        // A report that ended while paths were handed out (its worker gone) is written first.
        if (!batch.pending.empty() && batch.pending.front().finished) continue;

        std::vector<pollfd> ready;
        for (const Worker& worker : batch.workers) {
            if (worker.busy) ready.push_back({worker.channel, POLLIN, 0});
        }
        if (inputWanted) ready.push_back({feed.inputDescriptor, POLLIN, 0});
        if (poll(ready.data(), ready.size(), -1) < 0) continue;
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
    // After a failed write nothing more is written: the reports being made are abandoned.
    const bool outputFailed = std::ferror(stdout);
    for (Worker& worker : batch.workers) {
        if (worker.channel < 0) continue;
        if (outputFailed && worker.busy) kill(worker.process, SIGKILL);
        stopWorker(worker);
    }
    std::fflush(stdout);
    return std::ferror(stdout) ? kExitOutputError : kExitSuccess;
}
