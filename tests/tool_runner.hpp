#pragma once

// Helpers for tests that run the built imgmeta binary or need scratch files.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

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
                     // stopped for running past the time limit
};

// Runs imgmeta with the arguments in the folder given (the test's own when empty). Its
// standard output goes to stdoutPath when given (for instance /dev/full), else it is
// captured; standard error is always captured.
inline ToolRun runTool(const std::vector<std::string>& arguments, const std::string& workingFolder = {},
                       const std::string& stdoutPath = {}, int timeLimitSeconds = 60) {
    ScratchFolder capture;
    const std::string outPath = stdoutPath.empty() ? (capture / "out").string() : stdoutPath;
    const std::string errPath = capture / "err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());

    std::vector<std::string> argumentTexts{IMGMETA_BINARY};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argumentTexts) argv.push_back(text.data());
    argv.push_back(nullptr);

    ToolRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, IMGMETA_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
        int waitStatus = 0;
        bool stopped = false;
        for (int waited = 0; waitpid(pid, &waitStatus, WNOHANG) == 0; waited += 10) {
            if (waited >= timeLimitSeconds * 1000) {
                kill(pid, SIGKILL);
                waitpid(pid, &waitStatus, 0);
                stopped = true;
                break;
            }
            usleep(10 * 1000);
        }
        if (stopped) {
            run.status = -2;
        } else if (WIFEXITED(waitStatus)) {
            run.status = WEXITSTATUS(waitStatus);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    if (stdoutPath.empty()) run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

#endif // IMGMETA_BINARY
