// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/read_failures.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "batch/file_names.hpp"
#include "io/file_access.hpp"
#include "report/exit_status.hpp"

std::string findReadFailure(const std::string& path) {
    // A path holding a NUL names no file (the worker reports it as the empty path).
    if (path.find('\0') != std::string::npos) return std::strerror(ENOENT);
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        // A path too long for one call is reached through its folders.
        if (errno != ENAMETOOLONG) return std::strerror(errno);
        if (!itemExists(path)) return std::strerror(ENOENT);
        if (const int folder = openFolder(path); folder >= 0) {
            close(folder);
            status.st_mode = S_IFDIR;
        } else {
            status.st_mode = S_IFREG;
        }
    }
    if (S_ISDIR(status.st_mode)) return "Is a folder (use -r for the files below it)";
    if (!isReadable(path)) return std::strerror(EACCES);
    return "Not an image imgmeta can read";
}

std::string describeWorkerEnd(int waitStatus, unsigned memoryLimitMiB) {
    if (waitStatus != -1 && WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == kExitWorkerOutOfMemory) {
        return "Needed more memory than the limit of " + std::to_string(memoryLimitMiB) + " MiB";
    }
    if (waitStatus != -1 && WIFSIGNALED(waitStatus)) {
        return std::string("The worker reading it crashed (") + strsignal(WTERMSIG(waitStatus)) + ")";
    }
    return "The worker reading it ended before the report";
}

namespace {

bool isSidecarName(const std::string& name) { return findExtension(name) == "xmp"; }

std::vector<std::string> listNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return names;
    while (const dirent* entry = readdir(listing))
        names.emplace_back(entry->d_name);
    closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

bool SidecarCheck::hasOriginalBeside(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = path.substr(folder.size());
    if (!isSidecarName(name)) return false;
    if (!listed_ || folder != folder_) {
        names_ = listNames(folder);
        folder_ = folder;
        listed_ = true;
    }
    // The names that begin with the sidecar's base and a period stand together in order.
    const std::string stem = name.substr(0, name.size() - 3);
    for (auto at = std::lower_bound(names_.begin(), names_.end(), stem);
         at != names_.end() && at->starts_with(stem); ++at) {
        if (!isSidecarName(*at) && at->size() > stem.size()) return true;
    }
    return false;
}
