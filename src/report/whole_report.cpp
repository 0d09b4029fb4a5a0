// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/whole_report.hpp"

#include "io/file_access.hpp"
#include "record/record.hpp"
#include "report/file_location.hpp"
#include "report/original_report.hpp"
#include "report/sidecar_report.hpp"

void listReport(const std::string& argument) {
    const std::string fileLocation = makeFileLocation(argument);
    if (isReadable(fileLocation)) {
        listOriginal(fileLocation);
    } else {
        emit("Status", "Original", "The original is offline or unreadable.");
    }
    listSidecar(fileLocation);
}
