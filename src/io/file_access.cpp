// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/file_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// A path made ready for the *at calls: its name relative to a folder descriptor.
struct ReachedPath {
    ReachedPath() = default;
    ReachedPath(ReachedPath&& other) noexcept
        : folder(std::exchange(other.folder, AT_FDCWD)), name(std::move(other.name)) {}
    ReachedPath(const ReachedPath&) = delete;
    ReachedPath& operator=(const ReachedPath&) = delete;
    ReachedPath& operator=(ReachedPath&&) = delete;
    ~ReachedPath() {
        if (folder != AT_FDCWD) close(folder);
    }

    // Takes the folder at the relative path below the current one in its place; false
    // when it cannot be opened.
    bool enter(const std::string& relative) {
        const int next = openat(folder, relative.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) return false;
        if (folder != AT_FDCWD) close(folder);
        folder = next;
        return true;
    }

    int folder = AT_FDCWD; // owned unless AT_FDCWD
    std::string name;      // relative to folder, or the whole path as it stands
};

// The path as a folder and a name the *at calls take; nothing when a folder on the way of
// a long path cannot be opened. The name keeps the slashes that end the path, so that
// "photo.jpg/" still names a folder only.
std::optional<ReachedPath> reachPath(const std::string& path) {
    ReachedPath reached;
    if (path.size() < PATH_MAX) {
        reached.name = path;
        return reached;
    }
    const std::size_t lastNameEnd = path.find_last_not_of('/');
    if (lastNameEnd == std::string::npos) { // nothing but slashes: the root
        reached.name = path.substr(0, 1);
        return reached;
    }
    const std::size_t slash = path.rfind('/', lastNameEnd);
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    reached.name = path.substr(nameStart);
    if (path.front() == '/' && !reached.enter("/")) return std::nullopt;

    // The folders in runs that each stay below PATH_MAX; a single component too long for
    // any call fails in openat as it would in the plain call.
    const std::string_view folders = std::string_view(path).substr(0, nameStart);
    std::string run;
    for (std::size_t at = 0; at < folders.size();) {
        const std::size_t end = std::min(folders.find('/', at), folders.size());
        const std::string_view component = folders.substr(at, end - at);
        at = end + 1;
        if (component.empty()) continue;
        if (!run.empty() && run.size() + 1 + component.size() >= PATH_MAX) {
            if (!reached.enter(run)) return std::nullopt;
            run.clear();
        }
        if (!run.empty()) run += '/';
        run += component;
    }
    if (!run.empty() && !reached.enter(run)) return std::nullopt;
    return reached;
}

} // namespace

bool isReadable(const std::string& path) {
    if (path.empty()) return false;
    const std::optional<ReachedPath> reached = reachPath(path);
    return reached && faccessat(reached->folder, reached->name.c_str(), R_OK, 0) == 0;
}

bool itemExists(const std::string& path) {
    const std::optional<ReachedPath> reached = reachPath(path);
    struct stat status {};
    return reached && fstatat(reached->folder, reached->name.c_str(), &status, 0) == 0;
}

int openRegularFile(const std::string& path) {
    const std::optional<ReachedPath> reached = reachPath(path);
    if (!reached) return -1;
    // The kind is checked before opening, so a FIFO or device is never opened; O_NONBLOCK
    // covers one swapped in between the two calls.
    struct stat status {};
    if (fstatat(reached->folder, reached->name.c_str(), &status, 0) != 0 ||
        !S_ISREG(status.st_mode))
        return -1;
    const int fd =
        openat(reached->folder, reached->name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

int openFolder(const std::string& path) {
    const std::optional<ReachedPath> reached = reachPath(path);
    if (!reached) return -1;
    // O_DIRECTORY fails on any other kind before opening it, so a FIFO cannot block here.
    return openat(reached->folder, reached->name.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
}
