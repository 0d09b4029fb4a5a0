// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <vector>

// The worker processes of a batch. Each is forked from the batch after its libraries are
// prepared, and makes one report at a time: it reads a path from its channel (a stream
// socket), writes the path's report to the channel as imgmeta would write it to standard
// output, then one NUL byte, which no record holds, to end it. A worker that dies takes only
// the report it was making with it.
//
// A worker holds nothing of the batch but its channel: it closes every other descriptor it
// inherits (the folders being walked among them), dies with the batch, and may allocate
// only up to its memory limit; a worker that needs more ends with kExitWorkerOutOfMemory.

struct Worker {
    pid_t process = -1;
    int channel = -1;         // the batch's end of the socket; -1 when no worker runs
    bool busy = false;        // making a report
    std::uint64_t report = 0; // the number of the report it makes, when busy
    // The number of the report whose path it has been handed behind the one it makes, so that
    // it starts that one without waiting for the batch.
    std::optional<std::uint64_t> queued;
    std::chrono::steady_clock::duration timeLeft{}; // of its time limit, when busy and one is set
};

// Writes imgmeta's report for one path of a batch to standard output, and leaves nothing
// behind that could change the reports after it.
void listBatchReport(const std::string& path);

// Records a sink wants written after each report, by the process that made it (the
// catalogue's lens, which only the reading knows); none unless set before the workers start.
void setReportAddition(std::function<void(const std::string& path)> addition);

// Forks a worker into the slot; false when no process could be made. Whatever the batch's
// standard output holds is flushed first, so that the worker inherits nothing of it; the
// worker keeps none of the other workers' channels. memoryLimitMiB 0 sets no limit.
bool startWorker(Worker& worker, unsigned memoryLimitMiB);

// Hands the worker a path to report on; false when the worker has gone.
bool sendPath(Worker& worker, const std::string& path);

// Closes the worker's channel, which ends a worker waiting for a path, and waits for its
// process; answers its wait status (-1 when it could not be had). The slot is then empty.
int stopWorker(Worker& worker);
