// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// Writes the whole report for one argument naming an original: the report of the original
// when the file can be read, else its one "Status" record; then the sidecar's records.
void listReport(const std::string& argument);
