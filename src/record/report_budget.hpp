// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

// One allowance per report for what the report makes: every byte a reader unpacks, copies
// or expands out of the file, and every record written. It grows with the file, so that a
// small file cannot make a large report however its structures repeat or compress what they
// share. A part that would pass it is left out; what was charged before stays reported.
// Reading may not take the last quarter of the allowance, which is kept for the records, so
// that a file whose structures use up what reading may take still has the rest of its
// report written. Outside a report (before startReportBudget, after endReportBudget)
// nothing is limited.

// The allowance of a report on files of the given total size: a fixed part and a few times
// the size, capped.
std::uint64_t reportAllowance(std::uint64_t fileBytes);

// Starts a report's accounting with the allowance for files of the given total size.
void startReportBudget(std::uint64_t fileBytes);

// Ends the report's accounting: nothing is limited until the next start.
void endReportBudget();

// Charges bytes a reader makes when they fit what reading may still take, and answers true;
// else charges nothing and answers false.
bool chargeReport(std::uint64_t bytes);

// What reading may still take.
std::uint64_t reportBytesLeft();

// Charges a record's bytes when they fit what the report has left, the records' share
// included, and answers true; else charges nothing and answers false.
bool chargeRecord(std::uint64_t bytes);

// What the report has charged since it started, read and written.
std::uint64_t reportBytesCharged();
