// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/report_sink.hpp"

#include <cstdio>

#include "record/record.hpp"
#include "report/file_location.hpp"
#include "report/original_report.hpp"

std::string unreadableMetadataRecord() {
    return "Status\tOriginal\t" + escape(kUnreadableMetadataSentence) + "\n";
}

ReportSink makeRecordStreamSink() {
    ReportSink sink;
    sink.startReport = [](const std::string& path) {
        emit("Original", "File / Path", displayPath(makeFileLocation(path)));
    };
    sink.addRecords = [](std::string_view records) { std::fwrite(records.data(), 1, records.size(), stdout); };
    sink.endReport = [](const ReportOutcome& outcome) {
        if (outcome.end == ReportEnd::workerFailed) listUnreadableMetadata();
    };
    return sink;
}
