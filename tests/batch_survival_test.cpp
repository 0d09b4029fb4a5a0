// SPDX-License-Identifier: GPL-2.0-or-later
// imgmeta-batch against what its caller does to it: standard streams left closed, a
// descriptor limit below the depth of the tree, and the batch ended by a signal. Each time
// it must end, with a report for every path, and leave no worker behind. (Workers that
// crash, stop or allocate without end: batch_end_to_end_test.cpp.)

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "batch_runner.hpp"
#include "image_fixtures.hpp"
#include "status_records.hpp"
#include "tool_runner.hpp"

extern char** environ;

namespace {

void writePhotos(const ScratchFolder& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        writeFile(folder / name, makeJpegWithModel(name));
}

// Whether a child of the process is stopped (state T in /proc).
bool hasStoppedChild(pid_t parent) {
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(processes)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (name) state ppid ...: the name may hold spaces and parentheses.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 > line.size()) continue;
        char state = '?';
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 2, "%c %ld", &state, &ppid) == 2 && ppid == parent &&
            state == 'T') {
            found = true;
        }
    }
    closedir(processes);
    return found;
}

} // namespace

// The caller may leave descriptors 0 to 2 closed; a worker's channel must not be taken for
// them (the batch then read its own worker as paths, or a worker its report as a path).
TEST(BatchSurvival, ClosedStandardStreamsAreTakenAsEmpty) {
    ScratchFolder folder;
    writePhotos(folder, {"a.jpg", "b.jpg"});
    ToolOptions options;
    options.workingFolder = folder.path.string();
    const std::string both = expectedBatch({"a.jpg", "b.jpg"}, options);
    const std::string withMissing = expectedBatch({"a.jpg", "missing.jpg", "b.jpg"}, options);
    options.binary = "/bin/sh";
    options.timeLimitSeconds = 20;
    const struct {
        const char* script; // run by sh with the batch as $0
        std::string out;
        int status;
    } cases[] = {
        {R"(exec "$0" -j2 a.jpg - b.jpg <&-)", both, 0},
        {R"(exec "$0" -j2 a.jpg b.jpg >&-)", "", 0},
        {R"(exec "$0" -j2 a.jpg missing.jpg b.jpg 2>&-)", withMissing, 1},
        {R"(exec "$0" -j2 a.jpg b.jpg <&- >&- 2>&-)", "", 0},
    };
    for (const auto& c : cases) {
        const ToolRun run = runToolWith({"-c", c.script, IMGMETA_BATCH_BINARY}, options);
        EXPECT_EQ(run.status, c.status) << c.script;
        EXPECT_EQ(run.out, c.out) << c.script;
        EXPECT_EQ(run.err, "") << c.script;
    }
}

// The time limit counts the time the batch waits for a worker, not the time it waits for
// its own reader: a reader that pauses for longer than the limit costs no report.
TEST(BatchSurvival, AReaderThatPausesMakesNoWorkerLate) {
    ScratchFolder folder;
    std::string tags;
    for (int tag = 0; tag < 2000; ++tag)
        tags += "<dc:t" + std::to_string(tag) + ">" + std::string(100, 'v') + "</dc:t" + std::to_string(tag) + ">";
    const std::string sidecar = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                                "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>" +
                                tags + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    std::vector<std::string> paths;
    for (const char* name : {"a", "b", "c", "d"}) {
        writeFile(folder / (std::string(name) + ".jpg"), makeJpegWithModel(name));
        writeFile(folder / (std::string(name) + ".xmp"), sidecar);
        paths.push_back(std::string(name) + ".jpg");
    }
    ToolOptions options;
    options.workingFolder = folder.path.string();
    const std::string expected = expectedBatch(paths, options);
    ASSERT_GT(expected.size(), 512u << 10) << "far more than a pipe and the channels hold";
    options.binary = "/bin/sh";
    const ToolRun run = runToolWith(
        {"-c", R"("$0" --timeout 1 -j2 a.jpg b.jpg c.jpg d.jpg | { sleep 3; cat; })", IMGMETA_BATCH_BINARY},
        options);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
}

// Under a descriptor limit far below the depth of the tree, every file is reported; and a
// folder the batch has no descriptor left to list is reported as a path, and named.
TEST(BatchSurvival, ALowDescriptorLimitLosesNoFileAndNamesTheFolderItCannotList) {
    ScratchFolder folder;
    // A chain of folders "d", some holding a photo and some a folder "z" after "d", which
    // the walk opens on its way back up.
    std::vector<std::string> levels = {"top"};
    for (int depth = 1; depth <= 80; ++depth)
        levels.push_back(levels.back() + "/d");
    std::vector<std::string> paths; // in the order of the walk: the deepest first
    for (int depth = 80; depth >= 0; --depth) {
        if (depth % 20 == 0 && depth > 0) paths.push_back(levels[depth] + "/photo.jpg");
        if (depth % 20 == 10) paths.push_back(levels[depth] + "/z/photo.jpg");
    }
    for (const std::string& level : levels)
        mkdir((folder / level).c_str(), 0755);
    for (const std::string& path : paths) {
        mkdir((folder / path).parent_path().c_str(), 0755);
        writeFile(folder / path, makeJpegWithModel(path));
    }
    ToolOptions options;
    options.workingFolder = folder.path.string();
    const std::string expected = expectedBatch(paths, options);
    options.descriptorLimit = 32;
    const ToolRun deep = runBatch({"-j2", "-r", "top"}, options);
    EXPECT_EQ(deep.out, expected);
    EXPECT_EQ(deep.status, 0);
    EXPECT_EQ(deep.err, "");

    // Descriptors 0 to 2 and one more: the top folder opens, and nothing is left to list it.
    options.descriptorLimit = 4;
    const ToolRun starved = runBatch({"-j1", "-r", "top"}, options);
    EXPECT_TRUE(starved.out.starts_with(pathRecord("top", options) + "Status\tOriginal\t")) << starved.out;
    EXPECT_EQ(starved.status, 1);
    EXPECT_EQ(starved.err, "imgmeta-batch: top: Cannot list the folder: Too many open files\n"
                           "imgmeta-batch: 1 of 1 files could not be read\n");
}

// Ended by SIGTERM or SIGINT while a worker is stopped, the batch ends its workers and then
// itself by that signal. A subreaper between the test and the batch inherits what the batch
// leaves: it must be able to reap every process, none left running.
TEST(BatchSurvival, ASignalEndsTheBatchAndEveryWorker) {
    ScratchFolder folder;
    writePhotos(folder, {"a.jpg", "stop.jpg", "b.jpg"});
    const std::vector<std::string> environmentTexts = [&] {
        std::vector<std::string> texts = actOnMapping(folder / "stop.jpg", "IMGMETA_KILL_SIGNAL=" + std::to_string(SIGSTOP));
        for (char** entry = environ; *entry != nullptr; ++entry) texts.push_back(*entry);
        return texts;
    }();
    for (const int signal : {SIGTERM, SIGINT}) {
        std::vector<std::string> argumentTexts = {IMGMETA_BATCH_BINARY, "--timeout", "0", "-j2",
                                                  folder / "a.jpg", folder / "stop.jpg", folder / "b.jpg"};
        std::vector<char*> argv;
        for (std::string& text : argumentTexts) argv.push_back(text.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = environmentTexts;
        std::vector<char*> envp;
        for (std::string& text : environment) envp.push_back(text.data());
        envp.push_back(nullptr);

        const pid_t subreaper = fork();
        if (subreaper == 0) {
            prctl(PR_SET_CHILD_SUBREAPER, 1);
            const pid_t batch = fork();
            if (batch == 0) {
                const int nothing = open("/dev/null", O_RDWR);
                dup2(nothing, 0);
                dup2(nothing, 1);
                execve(argv[0], argv.data(), envp.data());
                _exit(127);
            }
            for (int waited = 0; !hasStoppedChild(batch) && waited < 20000; waited += 10) usleep(10 * 1000);
            if (!hasStoppedChild(batch)) _exit(3);
            kill(batch, signal);
            int status = 0;
            waitpid(batch, &status, 0);
            if (!WIFSIGNALED(status) || WTERMSIG(status) != signal) _exit(4);
            // Whatever is left is ours now: it must end without being told.
            for (int waited = 0; waited < 10000; waited += 10) {
                const pid_t reaped = waitpid(-1, &status, WNOHANG);
                if (reaped < 0 && errno == ECHILD) _exit(0);
                if (reaped == 0) usleep(10 * 1000);
            }
            _exit(5);
        }
        int status = 0;
        ASSERT_EQ(waitpid(subreaper, &status, 0), subreaper);
        ASSERT_TRUE(WIFEXITED(status));
        // 3: no worker stopped; 4: the batch did not end by the signal; 5: a worker was left.
        EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(signal);
    }
}
