// SPDX-License-Identifier: GPL-2.0-or-later
// imgmeta-batch run as a user runs it: for every path, a "File / Path" record and then the
// very bytes imgmeta writes for that path, in every way paths can be given, whatever the
// number of workers, with failing files, a dying worker and a failing output among them.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "arw_builder.hpp"
#include "image_fixtures.hpp"
#include "record/record.hpp"
#include "report/file_location.hpp"
#include "status_records.hpp"
#include "still_format_fixtures.hpp"
#include "batch_runner.hpp"
#include "tool_runner.hpp"

using namespace std::string_literals;

namespace {

// The exit status of a batch whose stream is `out`: 1 when a report holds the Status record
// of an original that could not be read, but for a sidecar whose original stands beside it.
int expectedStatus(const std::string& out, const ToolOptions& options) {
    std::size_t at = 0;
    const std::string start = "Original\tFile / Path\t";
    while ((at = out.find(start, at)) != std::string::npos) {
        const std::size_t pathEnd = out.find('\n', at);
        const std::string path = out.substr(at + start.size(), pathEnd - at - start.size());
        const std::size_t next = out.find(start, pathEnd);
        const std::string report = out.substr(pathEnd + 1, next - pathEnd - 1);
        at = next;
        if (!report.starts_with("Status\tOriginal\t") && report.find("\nStatus\tOriginal\t") == std::string::npos)
            continue;
        const bool sidecar = path.ends_with(".xmp") &&
                             std::filesystem::exists(std::filesystem::path(options.workingFolder) /
                                                     (path.substr(0, path.size() - 4) + ".jpg"));
        if (!sidecar) return 1;
    }
    return 0;
}

std::string joined(const std::vector<std::string>& paths, char separator) {
    std::string text;
    for (const std::string& path : paths)
        text += path + separator;
    return text;
}

// The regular files below the folder, as -r lists them: the names of each folder in byte
// order, a subfolder at its place; each path starts with "./".
std::vector<std::string> listRegularFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.is_symlink())
            files.push_back(entry.path().lexically_relative(folder));
    }
    // Paths compare part by part, each part by its bytes.
    std::sort(files.begin(), files.end());
    std::vector<std::string> paths;
    for (const auto& file : files)
        paths.push_back("./" + file.string());
    return paths;
}

std::string makeXmpPacket(const std::string& description) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
           "rdf:about='' " +
           description + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// A folder of files of several kinds, with sidecars whose namespaces clash: the first binds
// the prefix foo to one namespace, the second binds foo to another and bar to the first's,
// the third binds foo to the first's again.
void writeMixedFolder(const std::filesystem::path& top) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "ACME";
    exif["Exif.Image.Model"] = "One";
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    writeImageWithMetadata(top / "first.jpg", makeJpeg(), exif, Exiv2::IptcData());
    writeFile(top / "first.xmp",
              makeXmpPacket("xmlns:foo='http://example.com/first/'><foo:Label>first</foo:Label>"));
    writeFile(top / "second.jpg", makeJpegWithModel("Two"));
    writeFile(top / "second.xmp",
              makeXmpPacket("xmlns:foo='http://example.com/second/' "
                            "xmlns:bar='http://example.com/first/'><foo:Label>second</foo:Label>"
                            "<bar:Label>first again</bar:Label>"));
    writeFile(top / "third.jpg", makeJpegWithModel("Three"));
    writeFile(top / "third.xmp", readFile(top / "first.xmp"));
    writeFile(top / "pages.tif", makeTiffPages({{3, 2}, {5, 4}}));
    writeFile(top / "animated.gif", makeAnimatedGif({10, 20}));
    writeFile(top / "notes.txt", textBytes("not an image\n"));
    writeFile(top / "photo.ARW", buildSyntheticARW(ArwLayout{}));
    writeFile(top / "caf\xE9 menu.jpg", makeJpegWithModel("Latin-1 name"));
    mkdir((top / "sub").c_str(), 0755);
    writeFile(top / "sub/inner.png", makePng({{"Title", "inner"}}));
    writeFile(top / "sub/empty.jpg", "");
    mkdir((top / "sub/photo.xmp").c_str(), 0755); // a sidecar that is a folder
    writeFile(top / "sub/photo.jpg", makeJpeg());
}

// Runs the batch over the folder's files in each way of giving paths, with the working
// folder in the folder and `jobs` workers; each run must write exactly `expected` of its
// paths, and nothing on standard error.
void expectEveryInputModeWritesTheReports(const std::filesystem::path& folder,
                                          const std::string& jobs) {
    ScratchFolder scratch;
    ToolOptions options;
    options.workingFolder = folder.string();
    const std::vector<std::string> paths = listRegularFiles(folder);
    ASSERT_FALSE(paths.empty());
    std::vector<std::string> lines;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(lines),
                 [](const std::string& path) { return path.find('\n') == std::string::npos; });
    writeFile(scratch / "lines", joined(lines, '\n'));
    writeFile(scratch / "nul", joined(paths, '\0'));
    writeFile(scratch / "rest",
              joined(std::vector<std::string>(lines.begin() + 1, lines.end()), '\n'));

    const struct {
        const char* mode;
        const char* option;
        std::vector<std::string> arguments; // after the options and "--"
        std::string stdinPath;
        const std::vector<std::string>& paths;
    } modes[] = {
        {"arguments", "-j", paths, "/dev/null", paths},
        {"lines", "-j", {}, scratch / "lines", lines},
        {"NUL-ended", "-0j", {}, scratch / "nul", paths},
        {"an argument, then lines", "-j", {lines.front(), "-"}, scratch / "rest", lines},
        {"recursion", "-rj", {"."}, "/dev/null", paths},
    };
    for (const auto& m : modes) {
        // -q: the lines for files that could not be read have tests of their own.
        std::vector<std::string> arguments = {"-q", m.option + jobs, "--"};
        arguments.insert(arguments.end(), m.arguments.begin(), m.arguments.end());
        options.stdinPath = m.stdinPath;
        const ToolRun run = runBatch(arguments, options);
        options.stdinPath = "/dev/null";
        const std::string expected = expectedBatch(m.paths, options);
        EXPECT_EQ(run.out, expected) << m.mode << ", -j" << jobs;
        EXPECT_EQ(run.status, expectedStatus(expected, options)) << m.mode;
        EXPECT_EQ(run.err, "") << m.mode;
    }
}

} // namespace

TEST(BatchEndToEnd, EveryInputModeWritesEachFilesPathAndItsReportInOrder) {
    ScratchFolder folder;
    writeMixedFolder(folder.path);
    writeFile(folder / "line\nfeed.jpg", makeJpegWithModel("LF in the name"));
    for (const char* jobs : {"1", "3"})
        expectEveryInputModeWritesTheReports(folder.path, jobs);
}

TEST(BatchEndToEnd, EverySampleInEveryInputModeIsReportedAsImgmetaReportsIt) {
    const std::filesystem::path samples = IMGMETA_SAMPLES_DIR;
    if (!std::filesystem::is_directory(samples)) GTEST_SKIP() << "no sample folder at " << samples;
    expectEveryInputModeWritesTheReports(samples, "2");
}

// One worker reports the three files, so the namespaces the earlier ones declared are known
// when the later ones are read; their tags must still be named as when each is reported
// alone (the second binds the first's namespace to another prefix).
TEST(BatchEndToEnd, NamespacesOfOneFileDoNotRenameTheTagsOfTheNext) {
    ScratchFolder folder;
    writeMixedFolder(folder.path);
    ToolOptions options;
    options.workingFolder = folder.path.string();
    const std::vector<std::string> paths = {"first.jpg", "second.jpg", "first.jpg"};
    const std::string expected = expectedBatch(paths, options);
    ASSERT_NE(expected.find("XMP sidecar\tbar:Label\tfirst again\n"), std::string::npos);
    ASSERT_NE(expected.find("XMP sidecar\tfoo:Label\tsecond\n"), std::string::npos);
    EXPECT_EQ(runBatch({"-j1", "first.jpg", "second.jpg", "first.jpg"}, options).out, expected);
}

// Run without privileges, so that the permission bits bind also when the suite runs as
// root: a missing file, a file and a folder that may not be read, between readable ones.
TEST(BatchEndToEnd, MissingAndUnreadableFilesInTheMiddleGetTheirStatusAndTheBatchGoesOn) {
    ScratchFolder folder;
    openToEveryone(folder.path);
    writeFile(folder / "a.jpg", makeJpegWithModel("A"));
    writeFile(folder / "b.jpg", makeJpegWithModel("B"));
    writeFile(folder / "locked.jpg", makeJpegWithModel("Locked"));
    chmod((folder / "a.jpg").c_str(), 0644);
    chmod((folder / "b.jpg").c_str(), 0644);
    chmod((folder / "locked.jpg").c_str(), 0200);
    mkdir((folder / "closed").c_str(), 0755);
    writeFile(folder / "closed/c.jpg", makeJpegWithModel("C"));
    chmod((folder / "closed").c_str(), 0311); // may be searched, not listed

    ToolOptions options;
    options.workingFolder = folder.path.string();
    options.unprivileged = true;
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> paths;
        std::string err;
    } cases[] = {
        {{"a.jpg", "missing.jpg", "locked.jpg", "closed/c.jpg", "b.jpg"},
         {"a.jpg", "missing.jpg", "locked.jpg", "closed/c.jpg", "b.jpg"},
         "imgmeta-batch: missing.jpg: No such file or directory\n"
         "imgmeta-batch: locked.jpg: Permission denied\n"
         "imgmeta-batch: 2 of 5 files could not be read\n"},
        // A folder that cannot be listed is reported as a path.
        {{"-r", "."},
         {"./a.jpg", "./b.jpg", "./closed", "./locked.jpg"},
         "imgmeta-batch: ./closed: Cannot list the folder: Permission denied\n"
         "imgmeta-batch: ./locked.jpg: Permission denied\n"
         "imgmeta-batch: 2 of 4 files could not be read\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runBatch(c.arguments, options);
        const std::string expected = expectedBatch(c.paths, options);
        EXPECT_EQ(run.out, expected) << c.arguments.front();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        // The runs were unprivileged: the locked file is unreadable to them.
        EXPECT_NE(expected.find("/locked.jpg\n" + kUnreadableOriginal), std::string::npos);
        // -q keeps standard error quiet, and nothing else changes.
        std::vector<std::string> quiet = c.arguments;
        quiet.push_back("-q");
        const ToolRun quietRun = runBatch(quiet, options);
        EXPECT_EQ(quietRun.out, expected);
        EXPECT_EQ(quietRun.status, 1);
        EXPECT_EQ(quietRun.err, "");
    }
}

// A worker that dies in the middle of a report (here killed when it maps the file, as a
// library crashing on a hostile file would kill it), that stops (SIGSTOP, as a library
// caught in a loop would hold it) and is ended after the time limit, or that allocates past
// its memory limit (as a library fed a bomb would) costs that report only, and says why.
TEST(BatchEndToEnd, AWorkerThatDiesCostsOnlyItsReport) {
    ScratchFolder folder;
    writeMixedFolder(folder.path);
    writeFile(folder / "fatal.jpg", makeJpegWithModel("Fatal"));
    writeFile(folder / "fatal.xmp",
              makeXmpPacket("xmlns:foo='http://example.com/fatal/'><foo:Label>x</foo:Label>"));
    ToolOptions options;
    options.workingFolder = folder.path.string();
    const std::string expected = expectedBatch({"first.jpg"}, options) + "Original\tFile / Path\t" +
                                 (folder / "fatal.jpg").string() + "\n" + kUnreadableMetadata +
                                 expectedBatch({"second.jpg", "pages.tif"}, options);
    const struct {
        const char* name;
        std::string action; // for actOnMapping
        std::vector<std::string> options;
        std::string reason;
        bool instrumentedToo; // an instrumented worker runs without a memory limit
    } cases[] = {
        {"killed", "", {}, "The worker reading it crashed (Killed)", true},
        {"stopped", "IMGMETA_KILL_SIGNAL=" + std::to_string(SIGSTOP), {"--timeout", "2"},
         "Stopped after the time limit of 2 seconds", true},
        {"allocating", "IMGMETA_KILL_ALLOCATE=512", {"--memory-limit", "96"},
         "Needed more memory than the limit of 96 MiB", false},
    };
    for (const auto& c : cases) {
#if defined(__SANITIZE_ADDRESS__)
        if (!c.instrumentedToo) continue;
#endif
        options.environment = actOnMapping(folder / "fatal.jpg", c.action);
        for (const char* jobs : {"-j1", "-j3"}) {
            std::vector<std::string> arguments = c.options;
            arguments.insert(arguments.end(), {jobs, "first.jpg", "fatal.jpg", "second.jpg", "pages.tif"});
            const ToolRun run = runBatch(arguments, options);
            EXPECT_EQ(run.out, expected) << c.name << jobs;
            EXPECT_EQ(run.status, 1) << c.name << jobs;
            EXPECT_EQ(run.err, "imgmeta-batch: fatal.jpg: " + c.reason +
                                   "\nimgmeta-batch: 1 of 4 files could not be read\n")
                << c.name << jobs;
        }
    }
}

TEST(BatchEndToEnd, AFailedWriteEndsWith74) {
    ScratchFolder folder;
    writeMixedFolder(folder.path);
    ToolOptions options;
    options.workingFolder = folder.path.string();
    options.stdoutPath = "/dev/full";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"missing.jpg"}, std::vector<std::string>{"-r", "."}}) {
        const ToolRun run = runBatch(arguments, options);
        EXPECT_EQ(run.status, 74) << arguments.back();
        // Files that could not be read may have been named before the write failed; the
        // count of them is not given for a batch that did not end.
        EXPECT_EQ(run.err.find("files could not be read"), std::string::npos) << run.err;
    }
}

TEST(BatchEndToEnd, ALineHoldingANulNamesNoFile) {
    ScratchFolder folder;
    writeFile(folder / "a", "");
    writeFile(folder / "input", "a\0b\n"s);
    ToolOptions options;
    options.workingFolder = folder.path.string();
    options.stdinPath = folder / "input";
    const ToolRun run = runBatch({}, options);
    EXPECT_EQ(run.out,
              "Original\tFile / Path\t" + (folder / "a").string() + "\\0b\n" + kUnreadableOriginal);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "imgmeta-batch: a\\0b: No such file or directory\n"
                       "imgmeta-batch: 1 of 1 files could not be read\n");
}

TEST(BatchEndToEnd, NoPathsWriteNothing) {
    const ToolRun run = runBatch({"-r", "-0"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(BatchEndToEnd, WrongCommandLinesEndWith64AndAUsageLine) {
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-x"},
                                                      {"-j"},
                                                      {"-j", "0"},
                                                      {"-j2000", "a.jpg"},
                                                      {"--jobs=2"},
                                                      {"-0", "-h"}}) {
        const ToolRun run = runBatch(arguments);
        EXPECT_EQ(run.status, 64) << arguments.front();
        EXPECT_EQ(run.out, "") << arguments.front();
        EXPECT_TRUE(run.err.starts_with("imgmeta-batch: ")) << run.err;
        EXPECT_TRUE(run.err.ends_with("\nusage: imgmeta-batch [option ...] [--] [path ...]\n"))
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    }
}

TEST(BatchEndToEnd, HelpAndVersionGoToStandardOutput) {
    const ToolRun help = runBatch({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("usage: imgmeta-batch [option ...] [--] [path ...]\n"))
        << help.out;
    for (const char* option : {"-0", "-r", "-L", "-q", "-j N", "--ext LIST", "--timeout SECONDS",
                               "--memory-limit MIB", "--format FORMAT", "-k PATTERN", "--catalog FILE", "--merge", "--progress", "--no-progress", "--help",
                               "--version"}) {
        EXPECT_NE(help.out.find("\n  " + std::string(option) + " "), std::string::npos) << option;
    }
    EXPECT_EQ(help.err, "");
    const ToolRun version = runBatch({"--version"});
    EXPECT_EQ(version.out, "imgmeta-batch " IMGMETA_VERSION "\n");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
}
