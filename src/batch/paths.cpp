// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "io/file_access.hpp"

FolderLevel::FolderLevel(FolderLevel&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)), device(other.device), inode(other.inode),
      path(std::move(other.path)), entries(std::move(other.entries)), next(other.next) {}

FolderLevel& FolderLevel::operator=(FolderLevel&& other) noexcept {
    if (this != &other) {
        if (descriptor >= 0) close(descriptor);
        descriptor = std::exchange(other.descriptor, -1);
        device = other.device;
        inode = other.inode;
        path = std::move(other.path);
        entries = std::move(other.entries);
        next = other.next;
    }
    return *this;
}

FolderLevel::~FolderLevel() {
    if (descriptor >= 0) close(descriptor);
}

namespace {

// The regular files and folders of an open folder, in the byte order of their names. What
// a failed read leaves out is left out; the listing goes on with what was read.
std::vector<FolderLevel::Entry> listFolderEntries(int descriptor) {
    std::vector<FolderLevel::Entry> entries;
    const int listing = dup(descriptor);
    if (listing < 0) return entries;
    DIR* folder = fdopendir(listing);
    if (folder == nullptr) {
        close(listing);
        return entries;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISREG(status.st_mode) ? DT_REG : S_ISDIR(status.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (type == DT_REG || type == DT_DIR) entries.push_back({name, type == DT_DIR});
    }
    closedir(folder);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

// Starts listing the folder open on the descriptor, which the feed then owns; false (and
// the descriptor closed) when it is already being listed further out, which only a bind
// mount or a similar loop can bring about.
bool enterFolder(PathFeed& feed, int descriptor, const std::string& path) {
    FolderLevel level;
    level.descriptor = descriptor;
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return false;
    const bool entered =
        std::any_of(feed.folders.begin(), feed.folders.end(), [&](const FolderLevel& outer) {
            return outer.device == status.st_dev && outer.inode == status.st_ino;
        });
    if (entered) return false;
    level.device = status.st_dev;
    level.inode = status.st_ino;
    level.path = path.ends_with('/') ? path : path + "/";
    level.entries = listFolderEntries(descriptor);
    feed.folders.push_back(std::move(level));
    return true;
}

// The next entry of the input read so far, skipping empty ones; false when the input read
// so far holds no whole entry (and at its end, no entry at all).
bool takeInputEntry(PathFeed& feed, std::string& entry) {
    while (feed.inputOffset < feed.input.size()) {
        const std::size_t end = feed.input.find(feed.separator, feed.inputOffset);
        if (end == std::string::npos && !feed.inputEnded) break;
        const std::size_t stop = end == std::string::npos ? feed.input.size() : end;
        entry.assign(feed.input, feed.inputOffset, stop - feed.inputOffset);
        feed.inputOffset = end == std::string::npos ? feed.input.size() : end + 1;
        if (!entry.empty()) return true;
    }
    feed.input.erase(0, feed.inputOffset);
    feed.inputOffset = 0;
    return false;
}

} // namespace

PathFeed makePathFeed(std::vector<std::string> arguments, char separator, bool recursive) {
    PathFeed feed;
    feed.arguments = std::move(arguments);
    if (feed.arguments.empty()) feed.arguments.push_back("-");
    feed.separator = separator;
    feed.recursive = recursive;
    return feed;
}

FeedResult findNextPath(PathFeed& feed) {
    std::string path;
    for (;;) {
        if (!feed.folders.empty()) {
            FolderLevel& level = feed.folders.back();
            if (level.next == level.entries.size()) {
                feed.folders.pop_back();
                continue;
            }
            const FolderLevel::Entry& entry = level.entries[level.next++];
            path = level.path + entry.name;
            if (!entry.isFolder) return {FeedStep::path, std::move(path)};
            // Opened relative to its folder, and not through a symbolic link put in its
            // place since the listing.
            const int descriptor =
                openat(level.descriptor, entry.name.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (descriptor >= 0 && enterFolder(feed, descriptor, path)) continue;
            return {FeedStep::path, std::move(path)};
        }
        if (feed.readingInput) {
            if (!takeInputEntry(feed, path)) {
                if (!feed.inputEnded) return {FeedStep::needsInput, {}};
                feed.readingInput = false;
                continue;
            }
        } else if (feed.nextArgument < feed.arguments.size()) {
            path = feed.arguments[feed.nextArgument++];
            if (path == "-") {
                feed.readingInput = true;
                continue;
            }
        } else {
            return {FeedStep::ended, {}};
        }
        if (feed.recursive) {
            const int descriptor = openFolder(path);
            if (descriptor >= 0 && enterFolder(feed, descriptor, path)) continue;
        }
        return {FeedStep::path, std::move(path)};
    }
}

void readFeedInput(PathFeed& feed) {
    if (feed.inputEnded) return;
    char buffer[65536];
    const ssize_t count = read(feed.inputDescriptor, buffer, sizeof buffer);
    if (count > 0) {
        feed.input.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        feed.inputEnded = true;
    }
}
