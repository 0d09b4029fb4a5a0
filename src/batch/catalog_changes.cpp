// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/catalog_changes.hpp"

#include <sys/stat.h>

#include <cerrno>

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

FileState readFileState(const std::string& path) {
    FileState state;
    state.file = statItem(path);
    if (!state.file) return state;
    for (const std::string& candidate : sidecarCandidates(path)) {
        std::optional<StatedItem> item = statItem(candidate);
        if (!item) {
            // A sidecar the report may still reach (a name too long for stat) leaves the
            // state unknown, so the file is read every time.
            if (errno == ENOENT || errno == ENOTDIR) continue;
            state.file.reset();
            return state;
        }
        state.sidecar = candidate;
        // The catalogue keeps a sidecar's size and times only.
        item->inode = item->device = 0;
        state.sidecarItem = item;
        break;
    }
    return state;
}
