// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

// What tells the catalogue that a file changed without reading it: its size, times, inode
// and device, and the same of its sidecar (the first candidate that exists, as the report
// chooses it). A file whose state cannot be taken is always read again.

struct StatedItem {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
    std::int64_t inode = 0;
    std::int64_t device = 0;
    bool operator==(const StatedItem&) const = default;
};

struct FileState {
    std::optional<StatedItem> file;    // absent when stat(2) fails
    std::optional<std::string> sidecar; // its path, when one exists
    std::optional<StatedItem> sidecarItem;
    bool operator==(const FileState&) const = default;
};

// The folder of the last path stated, kept open: the paths of a batch come folder by
// folder, and a name looked up in an open folder costs the kernel far less than a whole
// path. Once several paths in a row come from it, its names are listed once, so that a
// sidecar name it does not hold costs no lookup at all (most files have no sidecar).
struct StatingFolder {
    std::string path; // ends with "/"
    int descriptor = -1;
    std::size_t pathsInARow = 0; // paths stated in it since it was opened
    std::optional<std::unordered_set<std::string>> names; // its entries, once listed
    StatingFolder() = default;
    StatingFolder(const StatingFolder&) = delete;
    StatingFolder& operator=(const StatingFolder&) = delete;
    ~StatingFolder();
};

// The state of the original at the path (symbolic links followed, as the report follows
// them); without the file's own state when it cannot be taken. The sidecar's path is made
// from the path as the report makes it from the location.
FileState readFileState(const std::string& path, StatingFolder& folder);
