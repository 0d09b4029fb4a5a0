// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// A chain of folders deeper than PATH_MAX below a scratch folder. No path reaches its
// bottom in one system call, so it is made, filled and removed through descriptors.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "tool_runner.hpp"

// Builds the chain one level at a time, each folder made and opened relative to its parent's
// descriptor. The descriptors stay open for the object's whole life: the bottom one serves the
// methods that make entries, and the others serve the destructor, which climbs back up. Names made
// at the bottom are recorded, because a folder can only be removed once it is empty.
struct DeepFolder {
    ScratchFolder top;
    std::string levelName = std::string(200, 'd');
    std::vector<int> levels;        // descriptors of the chain, top first
    std::vector<std::string> items; // names made at the bottom
    std::string path;               // the bottom's absolute path

    // The default gives 40 levels of 201 characters each, slash included: 8040 on top of the
    // scratch folder's own path.
    explicit DeepFolder(int depth = 40) {
        levels.push_back(open(top.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        path = top.path.string();
        for (int level = 0; level < depth; ++level) {
            mkdirat(levels.back(), levelName.c_str(), 0755);
            levels.push_back(
                openat(levels.back(), levelName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            path += "/" + levelName;
        }
    }
    ~DeepFolder() {
        // The items go first, or the bottom folder could not be removed. Those that a plain unlink
        // refuses are tried as folders.
        for (const auto& item : items) {
            if (unlinkat(bottom(), item.c_str(), 0) != 0)
                unlinkat(bottom(), item.c_str(), AT_REMOVEDIR);
        }
        for (std::size_t level = levels.size() - 1; level > 0; --level) {
            close(levels[level]);
            unlinkat(levels[level - 1], levelName.c_str(), AT_REMOVEDIR);
        }
        close(levels.front());
    }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    int bottom() const { return levels.back(); }
    // Once an open fails, each later openat starts from -1 and fails too, so the last descriptor
    // vouches for the whole chain.
    bool isDeeperThanPathMax() const { return path.size() >= PATH_MAX && levels.back() >= 0; }

    void writeFileAt(const std::string& name, const std::string& content) {
        items.push_back(name);
        const int fd =
            openat(bottom(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        // A write may take only part of the content, so the loop goes on from what is done.
        for (std::size_t done = 0; done < content.size();) {
            const ssize_t written = write(fd, content.data() + done, content.size() - done);
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
        }
        close(fd);
    }
    void makeFolderAt(const std::string& name) {
        items.push_back(name);
        mkdirat(bottom(), name.c_str(), 0755);
    }
    void makeLinkAt(const std::string& name, const std::string& target) {
        items.push_back(name);
        if (symlinkat(target.c_str(), bottom(), name.c_str()) != 0) items.pop_back();
    }
};
