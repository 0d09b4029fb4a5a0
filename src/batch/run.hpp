// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "batch/options.hpp"
#include "batch/report_sink.hpp"

// Hands the sink, for each path of the batch in order, exactly the records imgmeta writes for
// the path (report_sink.hpp). The reports are made by options.jobs worker processes at the same time and written
// in the order of the paths whatever order they end in; at most a few reports wait to be
// written at any time, so memory does not grow with the number of paths. A worker that dies
// in the middle of a report (a library failing on a hostile file) is replaced: that report
// keeps the records that had arrived whole and ends as failed. Returns the exit status: 74 once writing to standard output has
// failed (the batch then stops), else 0.
int listBatch(const BatchOptions& options, const ReportSink& sink);
