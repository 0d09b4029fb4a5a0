// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/whole_report.hpp"

#include <sys/stat.h>

#include "io/file_access.hpp"
#include "record/record.hpp"
#include "record/report_budget.hpp"
#include "report/file_location.hpp"
#include "report/original_report.hpp"
#include "report/sidecar_report.hpp"

namespace {

// The bytes of the regular file at the path, links followed; 0 for anything else.
std::uint64_t regularFileSize(const std::string& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

// The original and the sidecar that would be read with it: the report may grow with both.
std::uint64_t reportedFileBytes(const std::string& fileLocation) {
    std::uint64_t bytes = regularFileSize(fileLocation);
    for (const std::string& candidate : sidecarCandidates(fileLocation)) {
        if (!itemExists(candidate)) continue;
        bytes += regularFileSize(candidate);
        break;
    }
    return bytes;
}

} // namespace

void listReport(const std::string& argument) {
    const std::string fileLocation = makeFileLocation(argument);
    startReportBudget(reportedFileBytes(fileLocation));
    if (isReadable(fileLocation)) {
        listOriginal(fileLocation);
    } else {
        emit("Status", "Original", kUnreadableOriginalSentence);
    }
    listSidecar(fileLocation);
    endReportBudget();
}
