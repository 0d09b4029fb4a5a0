#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "tool_runner.hpp"

namespace {

const std::string kUnreadableOriginal = "Status\tOriginal\tThe original is offline or unreadable.\n";

} // namespace

TEST(CommandLine, WrongArgumentCountEndsWith64AndWritesNothing) {
    for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"},
                                  std::vector<std::string>{"a", "b", "c"}}) {
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
    }
}

TEST(CommandLine, UnreadableOriginalsGetOneStatusRecord) {
    ScratchFolder folder;
    writeFile(folder / "file.txt", "text");
    ASSERT_EQ(symlink((folder / "nowhere").c_str(), (folder / "dangling.jpg").c_str()), 0);
    for (const std::string argument : std::vector<std::string>{folder / "missing.jpg", folder / "dangling.jpg",
                                                               folder / "file.txt/x", "-h", "--version", ""}) {
        SCOPED_TRACE(argument);
        const ToolRun run = runTool({argument}, folder.path.string());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, kUnreadableOriginal);
        EXPECT_EQ(run.err, "");
    }
}

TEST(CommandLine, FileWithoutReadPermissionIsUnreadable) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root from reading";
    ScratchFolder folder;
    writeFile(folder / "locked.jpg", "x");
    chmod((folder / "locked.jpg").c_str(), 0);
    const ToolRun run = runTool({folder / "locked.jpg"});
    EXPECT_EQ(run.out, kUnreadableOriginal);
    EXPECT_EQ(run.status, 0);
}

TEST(CommandLine, ArgumentIsTakenAsItStandsWithoutExpansion) {
    ScratchFolder folder;
    mkdir((folder / "~").c_str(), 0700);
    writeFile(folder / "~/$HOME.xmp", "not xmp");
    // The tilde and the variable name a folder and a file of the working directory.
    const ToolRun run = runTool({"~/$HOME.jpg"}, folder.path.string());
    EXPECT_EQ(run.out, kUnreadableOriginal + "Status\tXMP sidecar\tmacOS Image I/O could not read the XMP sidecar.\n");
    EXPECT_EQ(run.status, 0);
}

TEST(CommandLine, FailedWritesEndWith74) {
    ScratchFolder folder;
    // The one record of a missing original stays in the stream's buffer until the end.
    const ToolRun run = runTool({folder / "missing.jpg"}, {}, "/dev/full");
    EXPECT_EQ(run.status, 74);
    EXPECT_EQ(run.err, "");
}

TEST(CommandLine, WorkingOutputEndsWith0) {
    ScratchFolder folder;
    const ToolRun run = runTool({folder / "missing.jpg"}, {}, folder / "out.txt");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(folder / "out.txt"), kUnreadableOriginal);
}

TEST(CommandLine, ArgumentThatIsNotUtf8IsStillUsedAsAPath) {
    ScratchFolder folder;
    const std::string name = "caf\xE9";
    writeFile(folder / (name + ".xmp"), "");
    const ToolRun run = runTool({name + ".jpg"}, folder.path.string());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The sidecar exists under the raw bytes of the name and is found.
    EXPECT_EQ(run.out, kUnreadableOriginal + "Status\tXMP sidecar\tmacOS Image I/O could not read the XMP sidecar.\n");
}

TEST(CommandLine, OutputThroughAPipeEndsWith0) {
    ScratchFolder folder;
    const std::string command = std::string(IMGMETA_BINARY) + " '" + (folder / "missing.jpg").string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    for (int c; (c = std::fgetc(pipe)) != EOF;) out += static_cast<char>(c);
    const int status = pclose(pipe);
    EXPECT_EQ(out, kUnreadableOriginal);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
