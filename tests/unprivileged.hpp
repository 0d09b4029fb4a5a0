// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Permission tests that run whoever runs the suite. Permission bits do not bind root, and
// the suite runs as root in CI, so a test of an unreadable file drops to the user nobody
// in a forked child when it runs as root; as any other user it runs as that user.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

// The user and group a root suite drops to, looked up before any fork.
struct UnprivilegedUser {
    uid_t user = 65534;
    gid_t group = 65534;
};

inline UnprivilegedUser findUnprivilegedUser() {
    UnprivilegedUser nobody;
    if (const passwd* entry = getpwnam("nobody")) {
        nobody.user = entry->pw_uid;
        nobody.group = entry->pw_gid;
    }
    return nobody;
}

// In a forked child, before anything else: drops every group and the root user. True when
// the child then runs unprivileged (or never was root). Calls only system calls, so it is
// safe between fork and exec.
inline bool dropPrivileges(const UnprivilegedUser& nobody) {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(nobody.group) == 0 && setuid(nobody.user) == 0 &&
           setuid(0) != 0; // the way back is closed
}

// The exit status of a child that could not drop its privileges.
inline constexpr int kCouldNotDropPrivileges = 125;

// Runs the action in a forked child without privileges and answers its result (0 to 124),
// kCouldNotDropPrivileges, or -1 when the child did not exit normally.
inline int runUnprivileged(const std::function<int()>& action) {
    const UnprivilegedUser nobody = findUnprivilegedUser();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!dropPrivileges(nobody)) _exit(kCouldNotDropPrivileges);
        _exit(action());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// One case of a permission test: the mode of a folder on the file's way, the file's own
// mode, and what the test expects of them.
template <typename Expected> struct PermissionCase {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    Expected expected;
};

// Lets every user search and read the folder, so that an unprivileged run reaches what
// a test lays out in it.
inline void openToEveryone(const std::filesystem::path& folder) {
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec);
}
