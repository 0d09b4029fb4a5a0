// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Where the reports of a batch go. The batch hands each path's report to its sink in the
// order of the paths, whatever order the workers finish in: startReport once, then
// addRecords with the report's records as they arrive (whole records only, each ending in
// LF and escaped as imgmeta writes them; one report may come in many parts, or in none),
// then endReport once with how the report ended. The record stream, JSON lines, CSV and the
// catalogue are sinks.

enum class ReportEnd {
    complete,     // the worker wrote the whole report
    workerFailed, // the worker died or was stopped before the end: the records that arrived
                  // whole are kept
};

struct ReportOutcome {
    ReportEnd end = ReportEnd::complete;
    // Why the file could not be read, for the user ("Permission denied", "Stopped after the
    // time limit of 30 seconds"); empty when it was read. A complete report can hold a
    // failure: its Status record says the same.
    std::string failure;
};

struct ReportSink {
    // Asked for each path before it is handed out: false leaves the path out of the batch
    // (the catalogue keeps what it read before). Every path is read when it is empty.
    std::function<bool(const std::string& path)> wantsReport;
    std::function<void(const std::string& path)> startReport;
    std::function<void(std::string_view records)> addRecords;
    std::function<void(const ReportOutcome& outcome)> endReport;
};

// The "Status" record, escaped and ending in LF, that ends the report of a worker that
// failed: the record of an original the service cannot read.
std::string unreadableMetadataRecord();

// The record stream on standard output: ("Original", "File / Path", the absolute location
// as imgmeta shows paths), the report's records as they are, and after a worker that failed
// the "Status" record of an original the service cannot read.
ReportSink makeRecordStreamSink();
