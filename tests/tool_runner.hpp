// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Helpers for tests that run the built imgmeta binary or need scratch files.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "unprivileged.hpp"

extern char** environ;

// A fresh folder under the system's temporary folder, removed with everything in it.
struct ScratchFolder {
    std::filesystem::path path;

    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "imgmeta-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::filesystem::path operator/(std::string_view name) const { return path / name; }
};

inline void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline void writeFile(const std::string& path, const std::vector<unsigned char>& content) {
    writeFile(path, std::string(content.begin(), content.end()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef IMGMETA_BINARY // the test suite's own build knows where the tool is

struct ToolRun {
    std::string out;
    std::string err;
    int status = -1; // exit status; -1 when the tool did not exit normally, -2 when it was
                     // stopped for running past the time limit, kCouldNotDropPrivileges
                     // when an unprivileged run could not drop root
    long peakKilobytes = -1; // the child's largest resident set, as getrusage measures it
};

// How runToolWith runs imgmeta.
struct ToolOptions {
    std::string binary = IMGMETA_BINARY; // another program of the build, such as imgmeta-batch
    std::string stdinPath = "/dev/null";
    std::string workingFolder;        // the test's own when empty
    int workingFolderDescriptor = -1; // in place of workingFolder: a folder too deep to name
    std::string stdoutPath;           // for instance /dev/full; captured when empty
    int timeLimitSeconds = 60;
    bool unprivileged = false;            // as the user nobody when the suite runs as root
    std::vector<std::string> environment; // NAME=value entries in place of the suite's own
    rlim_t descriptorLimit = 0;           // RLIMIT_NOFILE of the run when not 0
};

// Runs imgmeta (or options.binary) with the arguments; standard error is always captured,
// standard input is options.stdinPath.
inline ToolRun runToolWith(const std::vector<std::string>& arguments, const ToolOptions& options) {
    ScratchFolder capture;
    const std::string outPath =
        options.stdoutPath.empty() ? (capture / "out").string() : options.stdoutPath;
    const std::string errPath = capture / "err";

    // Everything the child needs is made before the fork: between fork and exec it makes
    // system calls only. The tool is executed through a descriptor opened now, so that an
    // unprivileged child needs no search permission on the folders of the build.
    std::vector<std::string> argumentTexts{options.binary};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environmentTexts = options.environment;
    const auto isSet = [&](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(options.environment.begin(), options.environment.end(),
                           [&](const std::string& set) { return set.starts_with(name); });
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!isSet(*entry)) environmentTexts.push_back(*entry);
    }
    std::vector<char*> environment;
    for (auto& text : environmentTexts)
        environment.push_back(text.data());
    environment.push_back(nullptr);
    const UnprivilegedUser nobody = findUnprivilegedUser();
    const int binary = open(options.binary.c_str(), O_RDONLY | O_CLOEXEC);
    const int in = open(options.stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    ToolRun run;
    const pid_t pid = binary < 0 || in < 0 || out < 0 || err < 0 ? -1 : fork();
    if (pid == 0) {
        const bool ready =
            dup2(in, 0) == 0 && dup2(out, 1) == 1 && dup2(err, 2) == 2 &&
            (options.workingFolderDescriptor >= 0 ? fchdir(options.workingFolderDescriptor) == 0
             : options.workingFolder.empty()      ? true
                                                  : chdir(options.workingFolder.c_str()) == 0);
        if (!ready) _exit(127);
        // Under a descriptor limit the tool inherits nothing but 0 to 2 (and the binary's,
        // closed on exec), so that the limit is what it has whoever runs the suite.
        const rlimit descriptors{options.descriptorLimit, options.descriptorLimit};
        if (options.descriptorLimit != 0) {
            if (binary > 3) close_range(3, static_cast<unsigned>(binary) - 1, 0);
            close_range(static_cast<unsigned>(binary) + 1, ~0U, 0);
            if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0) _exit(127);
        }
        if (options.unprivileged && !dropPrivileges(nobody)) _exit(kCouldNotDropPrivileges);
        fexecve(binary, argv.data(), environment.data());
        _exit(127);
    }
    for (const int fd : {binary, in, out, err}) {
        if (fd >= 0) close(fd);
    }
    if (pid > 0) {
        int waitStatus = 0;
        bool stopped = false;
        struct rusage usage {};
        for (int waited = 0; wait4(pid, &waitStatus, WNOHANG, &usage) == 0; waited += 10) {
            if (waited >= options.timeLimitSeconds * 1000) {
                kill(pid, SIGKILL);
                wait4(pid, &waitStatus, 0, &usage);
                stopped = true;
                break;
            }
            usleep(10 * 1000);
        }
        run.peakKilobytes = usage.ru_maxrss;
        if (stopped) {
            run.status = -2;
        } else if (WIFEXITED(waitStatus)) {
            run.status = WEXITSTATUS(waitStatus);
        }
    }
    if (options.stdoutPath.empty()) run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

// Runs imgmeta with the arguments in the folder given (the test's own when empty). Its
// standard output goes to stdoutPath when given (for instance /dev/full), else it is
// captured; standard error is always captured.
inline ToolRun runTool(const std::vector<std::string>& arguments,
                       const std::string& workingFolder = {}, const std::string& stdoutPath = {},
                       int timeLimitSeconds = 60) {
    ToolOptions options;
    options.workingFolder = workingFolder;
    options.stdoutPath = stdoutPath;
    options.timeLimitSeconds = timeLimitSeconds;
    return runToolWith(arguments, options);
}

#endif // IMGMETA_BINARY
