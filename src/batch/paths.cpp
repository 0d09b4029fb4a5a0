// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "batch/file_names.hpp"
#include "io/file_access.hpp"

FolderLevel::FolderLevel(FolderLevel&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)), device(other.device), inode(other.inode),
      name(std::move(other.name)), path(std::move(other.path)), entries(std::move(other.entries)),
      next(other.next) {}

FolderLevel& FolderLevel::operator=(FolderLevel&& other) noexcept {
    if (this != &other) {
        if (descriptor >= 0) close(descriptor);
        descriptor = std::exchange(other.descriptor, -1);
        device = other.device;
        inode = other.inode;
        name = std::move(other.name);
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

// Descriptors held by the innermost folders of the way down; those above are released
// and opened again when the walk comes back to them.
constexpr std::size_t kHeldFolders = 16;

bool isOutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

std::string folderFailure(int error) { return std::string("Cannot list the folder: ") + std::strerror(error); }

// Closes the descriptors of every level but the innermost `keep`.
void releaseOuterFolders(PathFeed& feed, std::size_t keep) {
    for (std::size_t level = 0; level + keep < feed.folders.size(); ++level) {
        FolderLevel& outer = feed.folders[level];
        if (outer.descriptor >= 0) close(std::exchange(outer.descriptor, -1));
    }
}

bool hasChosenExtension(const PathFeed& feed, const std::string& name) {
    if (feed.extensions.empty()) return true;
    const std::string extension = findExtension(name);
    return !extension.empty() &&
           std::find(feed.extensions.begin(), feed.extensions.end(), extension) != feed.extensions.end();
}

// The kind of an entry as the walk takes it: a regular file, a folder, or neither (DT_UNKNOWN).
unsigned char walkedType(const PathFeed& feed, int descriptor, const dirent& entry) {
    unsigned char type = entry.d_type;
    struct stat status {};
    if (type == DT_UNKNOWN || (type == DT_LNK && feed.followLinks)) {
        const int flags = feed.followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
        if (fstatat(descriptor, entry.d_name, &status, flags) != 0) return DT_UNKNOWN;
        type = S_ISREG(status.st_mode) ? DT_REG : S_ISDIR(status.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    return type == DT_REG || type == DT_DIR ? type : static_cast<unsigned char>(DT_UNKNOWN);
}

// The regular files and folders of an open folder, in the byte order of their names; 0, or
// the error that kept the folder from being listed whole.
int listFolderEntries(const PathFeed& feed, int descriptor, std::vector<FolderLevel::Entry>& entries) {
    const int listing = dup(descriptor);
    if (listing < 0) return errno;
    DIR* folder = fdopendir(listing);
    if (folder == nullptr) {
        const int error = errno;
        close(listing);
        return error;
    }
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(folder);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const unsigned char type = walkedType(feed, descriptor, *entry);
        if (type == DT_DIR || (type == DT_REG && hasChosenExtension(feed, name)))
            entries.push_back({name, type == DT_DIR});
    }
    closedir(folder);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return error;
}

int subfolderFlags(const PathFeed& feed) {
    // Without following links, not through a symbolic link put in its place since the listing.
    return O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | (feed.followLinks ? 0 : O_NOFOLLOW);
}

// Opens a subfolder of the innermost folder, releasing the folders above when descriptors
// run out.
int openSubfolder(PathFeed& feed, const std::string& name) {
    const int parent = feed.folders.back().descriptor;
    int descriptor = openat(parent, name.c_str(), subfolderFlags(feed));
    if (descriptor < 0 && isOutOfDescriptors(errno)) {
        releaseOuterFolders(feed, 1);
        descriptor = openat(parent, name.c_str(), subfolderFlags(feed));
    }
    return descriptor;
}

// Opens the innermost folder again after its descriptor was released: from the nearest
// folder above that holds one, or from the path as given, checking that each folder on the
// way is the one listed. Answers why it could not, for the entry that needed it.
std::optional<std::string> reopenInnermostFolder(PathFeed& feed) {
    std::size_t from = feed.folders.size() - 1;
    while (from > 0 && feed.folders[from - 1].descriptor < 0) --from;
    for (std::size_t level = from; level < feed.folders.size(); ++level) {
        FolderLevel& folder = feed.folders[level];
        const auto open = [&] {
            return level == 0 ? openFolder(folder.name)
                              : openat(feed.folders[level - 1].descriptor, folder.name.c_str(), subfolderFlags(feed));
        };
        int descriptor = open();
        if (descriptor < 0 && isOutOfDescriptors(errno) && level > 0) {
            // Only the folder it is opened from is needed.
            for (std::size_t outer = 0; outer + 1 < level; ++outer) {
                if (feed.folders[outer].descriptor >= 0) close(std::exchange(feed.folders[outer].descriptor, -1));
            }
            descriptor = open();
        }
        if (descriptor < 0) return folderFailure(errno);
        struct stat status {};
        if (fstat(descriptor, &status) != 0 || status.st_dev != folder.device || status.st_ino != folder.inode) {
            close(descriptor);
            return "A folder above it was moved while it was listed";
        }
        folder.descriptor = descriptor;
        // The way down holds no more descriptors than the walk down did.
        if (level >= kHeldFolders) {
            FolderLevel& behind = feed.folders[level - kHeldFolders];
            if (behind.descriptor >= 0) close(std::exchange(behind.descriptor, -1));
        }
    }
    releaseOuterFolders(feed, kHeldFolders);
    return std::nullopt;
}

enum class Entering { entered, loop, walkedBefore, unlisted };

struct EnterResult {
    Entering outcome = Entering::entered;
    int error = 0; // for unlisted
};

// Starts listing the folder open on the descriptor, which the feed then owns.
EnterResult enterFolder(PathFeed& feed, int descriptor, const std::string& path, const std::string& name) {
    FolderLevel level;
    level.descriptor = descriptor;
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return {Entering::unlisted, errno};
    // Only a link (or a bind mount) can lead back to a folder on its own way.
    const bool onTheWay =
        std::any_of(feed.folders.begin(), feed.folders.end(), [&](const FolderLevel& outer) {
            return outer.device == status.st_dev && outer.inode == status.st_ino;
        });
    if (onTheWay) return {Entering::loop, 0};
    const std::pair<dev_t, ino_t> identity{status.st_dev, status.st_ino};
    const auto walked = std::lower_bound(feed.walked.begin(), feed.walked.end(), identity);
    if (feed.followLinks && walked != feed.walked.end() && *walked == identity) return {Entering::walkedBefore, 0};
    level.device = status.st_dev;
    level.inode = status.st_ino;
    level.name = name;
    level.path = path.ends_with('/') ? path : path + "/";
    int error = listFolderEntries(feed, descriptor, level.entries);
    if (isOutOfDescriptors(error)) {
        releaseOuterFolders(feed, 0);
        level.entries.clear();
        error = listFolderEntries(feed, descriptor, level.entries);
    }
    if (error != 0) return {Entering::unlisted, error};
    if (feed.followLinks) feed.walked.insert(walked, identity);
    feed.folders.push_back(std::move(level));
    releaseOuterFolders(feed, kHeldFolders);
    return {};
}

// What the walk gives for a folder it could not enter: the folder as a path, with the reason
// when it could not be listed, or a notice for a loop; nothing for a folder walked before.
std::optional<FeedResult> giveUnentered(const EnterResult& entering, std::string path) {
    switch (entering.outcome) {
    case Entering::entered:
    case Entering::walkedBefore:
        return std::nullopt;
    case Entering::loop:
        return FeedResult{FeedStep::notice, std::move(path),
                          "Symbolic link to a folder on its own way; not followed"};
    case Entering::unlisted:
        break;
    }
    return FeedResult{FeedStep::path, std::move(path), folderFailure(entering.error)};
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

// Whether a path that openFolder refused is a folder all the same (one that may not be read,
// or for which no descriptor was left).
bool isFolderAt(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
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
            if (!entry.isFolder) return {FeedStep::path, std::move(path), {}};
            if (level.descriptor < 0) {
                if (std::optional<std::string> failure = reopenInnermostFolder(feed))
                    return {FeedStep::path, std::move(path), std::move(*failure)};
            }
            const std::string name = entry.name;
            const int descriptor = openSubfolder(feed, name);
            if (descriptor < 0) return {FeedStep::path, std::move(path), folderFailure(errno)};
            const EnterResult entering = enterFolder(feed, descriptor, path, name);
            if (std::optional<FeedResult> given = giveUnentered(entering, std::move(path))) return *given;
            continue;
        }
        if (feed.readingInput) {
            if (!takeInputEntry(feed, path)) {
                if (!feed.inputEnded) return {FeedStep::needsInput, {}, {}};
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
            return {FeedStep::ended, {}, {}};
        }
        if (feed.recursive) {
            const int descriptor = openFolder(path);
            if (descriptor < 0) {
                const int error = errno;
                if (error != ENOTDIR && error != ENOENT && isFolderAt(path))
                    return {FeedStep::path, std::move(path), folderFailure(error)};
                return {FeedStep::path, std::move(path), {}};
            }
            const EnterResult entering = enterFolder(feed, descriptor, path, path);
            if (std::optional<FeedResult> given = giveUnentered(entering, std::move(path))) return *given;
            continue;
        }
        return {FeedStep::path, std::move(path), {}};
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
