// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/catalog_changes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "report/sidecar_report.hpp"

namespace {

// stat(2) of the path, by its name in the open folder when the path has a folder part.
int statPath(const std::string& path, StatingFolder& folder, struct stat& status) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return stat(path.c_str(), &status);
    const std::string_view folderPath = std::string_view(path).substr(0, slash + 1);
    if (folder.descriptor < 0 || folder.path != folderPath) {
        if (folder.descriptor >= 0) close(folder.descriptor);
        folder.path = folderPath;
        folder.descriptor = open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        folder.pathsInARow = 0;
        folder.names.reset();
    }
    if (folder.descriptor < 0) return stat(path.c_str(), &status);
    return fstatat(folder.descriptor, path.c_str() + slash + 1, &status, 0);
}

std::optional<StatedItem> statItem(const std::string& path, StatingFolder& folder) {
    struct stat status {};
    if (statPath(path, folder, status) != 0) return std::nullopt;
    constexpr std::int64_t kBillion = 1000000000;
    return StatedItem{static_cast<std::int64_t>(status.st_size),
                      status.st_mtim.tv_sec * kBillion + status.st_mtim.tv_nsec,
                      status.st_ctim.tv_sec * kBillion + status.st_ctim.tv_nsec,
                      static_cast<std::int64_t>(status.st_ino), static_cast<std::int64_t>(status.st_dev)};
}

// Paths in a row from one folder after which its names are listed: a listing costs about as
// much as a few lookups of names it does not hold, and paths that jump between folders never
// pay for one.
constexpr std::size_t kPathsBeforeListing = 4;

// The names of the open folder's entries; nothing when it cannot be listed.
std::optional<std::unordered_set<std::string>> listNames(const StatingFolder& folder) {
    const int listing = openat(folder.descriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return std::nullopt;
    DIR* entries = fdopendir(listing);
    if (entries == nullptr) {
        close(listing);
        return std::nullopt;
    }
    std::unordered_set<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(entries)) names.emplace(entry->d_name);
    const bool listed = errno == 0;
    closedir(entries);
    if (!listed) return std::nullopt;
    return names;
}

// False only when the path's folder is the listed one and holds no entry of its name.
bool mayExist(const std::string& path, const StatingFolder& folder) {
    if (!folder.names || !path.starts_with(folder.path)) return true;
    const std::string_view name = std::string_view(path).substr(folder.path.size());
    return name.find('/') != std::string_view::npos || folder.names->contains(std::string(name));
}

} // namespace

StatingFolder::~StatingFolder() {
    if (descriptor >= 0) close(descriptor);
}

FileState readFileState(const std::string& path, StatingFolder& folder) {
    FileState state;
    state.file = statItem(path, folder);
    if (!state.file) return state;
    if (folder.descriptor >= 0 && ++folder.pathsInARow == kPathsBeforeListing && path.starts_with(folder.path))
        folder.names = listNames(folder);
    for (const std::string& candidate : sidecarCandidates(path)) {
        // A name the folder does not hold is no sidecar; one it holds is looked up, since
        // only stat(2) tells whether it leads to an item (a link may lead nowhere).
        if (!mayExist(candidate, folder)) continue;
        std::optional<StatedItem> item = statItem(candidate, folder);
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
