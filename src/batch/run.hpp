// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "batch/options.hpp"
#include "batch/report_sink.hpp"

// Hands the sink, for each path of the batch in order, exactly the records imgmeta writes for
// the path (report_sink.hpp). The reports are made by options.jobs worker processes at the
// same time and written in the order of the paths whatever order they end in. A busy worker
// is handed the next path behind its report, so that it goes on without waiting for the
// batch; a worker that fails takes only its own report, and the path behind it goes to the
// worker that replaces it. At most a few
// reports, and about 16 MiB of their records, wait to be written at any time, so memory
// grows neither with the number of paths nor with the size of their reports. A worker that
// dies in the middle of a report (a library failing on a hostile file), runs past the time
// limit or needs more than its memory limit is replaced: that report keeps the records that
// had arrived whole and ends as failed. Each file that could not be read is named on
// standard error with the reason, and counted at the end, unless options.quiet. SIGTERM and
// SIGINT end the workers, then the batch by that signal. Returns the exit status: 74 once
// writing to standard output has failed (the batch then stops), else 1 when a file could
// not be read, else 0.
int listBatch(const BatchOptions& options, const ReportSink& sink);
