// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/catalog_changes.hpp"

#include <sys/stat.h>

#include "io/file_access.hpp"
#include "report/sidecar_report.hpp"

namespace {

std::optional<StatedItem> statItem(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    constexpr std::int64_t kBillion = 1000000000;
    return StatedItem{static_cast<std::int64_t>(status.st_size),
                      status.st_mtim.tv_sec * kBillion + status.st_mtim.tv_nsec,
                      status.st_ctim.tv_sec * kBillion + status.st_ctim.tv_nsec,
                      static_cast<std::int64_t>(status.st_ino), static_cast<std::int64_t>(status.st_dev)};
}

} // namespace

FileState readFileState(const std::string& fileLocation) {
    FileState state;
    state.file = statItem(fileLocation);
    for (const std::string& candidate : sidecarCandidates(fileLocation)) {
        if (!itemExists(candidate)) continue;
        state.sidecar = candidate;
        // The catalogue keeps a sidecar's size and times only.
        state.sidecarItem = statItem(candidate);
        if (state.sidecarItem) state.sidecarItem->inode = state.sidecarItem->device = 0;
        break;
    }
    return state;
}
