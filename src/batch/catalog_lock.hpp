// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

// One writer at a time on a catalogue: a run or a merge holds an exclusive flock(2) on the
// catalogue file for as long as it writes, so that a second one finds it busy at once
// rather than reading the same files again between the first one's commits. The lock goes
// with the process, however it ends. SQLite's own locks (fcntl) are separate, and still
// guard every transaction, readers' included.

enum class CatalogLock { held, busy, failed };

struct CatalogLockResult {
    CatalogLock state = CatalogLock::failed;
    int descriptor = -1; // kept open while held
    std::string problem; // for failed
};

// Creates the file when missing (an empty file is an empty SQLite database).
CatalogLockResult lockCatalogFile(const std::string& file);
