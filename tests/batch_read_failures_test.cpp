// SPDX-License-Identifier: GPL-2.0-or-later
// What imgmeta-batch says about the files it could not read: one line each on standard
// error with the reason, a count at the end and exit status 1; sidecars read with their
// originals do not count. And the command line's ways of choosing the files: options after
// the paths, -L through links and loops, --ext; and the progress line.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "batch_runner.hpp"
#include "image_fixtures.hpp"
#include "tool_runner.hpp"

namespace {

std::string xmpPacket(const std::string& label) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
           "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='" +
           label + "'/></rdf:RDF></x:xmpmeta>";
}

// photos/: two photos with their sidecars (one .XMP), one without, and a subfolder.
void writePhotoFolder(const ScratchFolder& folder) {
    mkdir((folder / "photos").c_str(), 0755);
    mkdir((folder / "photos/day").c_str(), 0755);
    writeFile(folder / "photos/a.jpg", makeJpegWithModel("A"));
    writeFile(folder / "photos/a.xmp", xmpPacket("a"));
    writeFile(folder / "photos/b.JPG", makeJpegWithModel("B"));
    writeFile(folder / "photos/b.XMP", xmpPacket("b"));
    writeFile(folder / "photos/day/c.jpg", makeJpegWithModel("C"));
}

struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> paths; // reported, in order
    int status;
    std::string err;
};

void expectFailureCases(const std::vector<FailureCase>& cases, const ToolOptions& options) {
    for (const FailureCase& c : cases) {
        const ToolRun run = runBatch(c.arguments, options);
        EXPECT_EQ(run.out, expectedBatch(c.paths, options)) << c.name;
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

} // namespace

TEST(BatchReadFailures, EachFileThatCouldNotBeReadIsNamedWithItsReason) {
    ScratchFolder folder;
    writePhotoFolder(folder);
    writeFile(folder / "notes.txt", "not an image\n");
    writeFile(folder / "lone.xmp", xmpPacket("lone"));
    ToolOptions options;
    options.workingFolder = folder.path.string();
    expectFailureCases(
        {
            {"a folder without -r", {"photos", "photos/a.jpg"}, {"photos", "photos/a.jpg"}, 1,
             "imgmeta-batch: photos: Is a folder (use -r for the files below it)\n"
             "imgmeta-batch: 1 of 2 files could not be read\n"},
            {"no image, a sidecar without its original, nothing",
             {"notes.txt", "lone.xmp", "photos/none.jpg", ""},
             {"notes.txt", "lone.xmp", "photos/none.jpg", ""},
             1,
             "imgmeta-batch: notes.txt: Not an image imgmeta can read\n"
             "imgmeta-batch: lone.xmp: Not an image imgmeta can read\n"
             "imgmeta-batch: photos/none.jpg: No such file or directory\n"
             "imgmeta-batch: : No such file or directory\n"
             "imgmeta-batch: 4 of 4 files could not be read\n"},
            {"-q after the paths", {"notes.txt", "photos/a.jpg", "-q"}, {"notes.txt", "photos/a.jpg"}, 1, ""},
        },
        options);
}

// Photos with their sidecars, read with -r: the sidecars are reported as every file is,
// and none of them counts, so the batch exits with 0; named one by one, alike.
TEST(BatchReadFailures, SidecarsBesideTheirOriginalsDoNotCount) {
    ScratchFolder folder;
    writePhotoFolder(folder);
    ToolOptions options;
    options.workingFolder = folder.path.string();
    const std::vector<std::string> all = {"photos/a.jpg", "photos/a.xmp", "photos/b.JPG", "photos/b.XMP",
                                          "photos/day/c.jpg"};
    expectFailureCases(
        {
            {"-r", {"-r", "photos"}, all, 0, ""},
            {"-r after the folder", {"photos", "-r"}, all, 0, ""},
            {"named", {"photos/a.xmp", "photos/b.XMP"}, {"photos/a.xmp", "photos/b.XMP"}, 0, ""},
        },
        options);
    // The sidecar's own report is the Status record of an original imgmeta cannot read.
    ASSERT_NE(expectedBatch({"photos/a.xmp"}, options).find("\nStatus\tOriginal\t"), std::string::npos);
}

TEST(BatchReadFailures, ExtensionsChooseTheFilesBelowAFolderInAnyCase) {
    ScratchFolder folder;
    writePhotoFolder(folder);
    writeFile(folder / "photos/day/d.heic", "not really\n");
    ToolOptions options;
    options.workingFolder = folder.path.string();
    expectFailureCases(
        {
            {"jpg", {"-r", "--ext", "JPG", "photos"}, {"photos/a.jpg", "photos/b.JPG", "photos/day/c.jpg"}, 0, ""},
            {"two lists, attached", {"--ext=xmp", "-r", "photos", "--ext=.heic"},
             {"photos/a.xmp", "photos/b.XMP", "photos/day/d.heic"}, 1,
             "imgmeta-batch: photos/day/d.heic: Not an image imgmeta can read\n"
             "imgmeta-batch: 1 of 3 files could not be read\n"},
        },
        options);
}

// -L follows links to files and folders; a folder reached twice is walked once, and a link
// back to a folder on its own way is named on standard error, not followed.
TEST(BatchReadFailures, FollowingLinksWalksEachFolderOnceAndNamesLoops) {
    ScratchFolder folder;
    writePhotoFolder(folder);
    ASSERT_EQ(symlink("..", (folder / "photos/day/up").c_str()), 0);
    ASSERT_EQ(symlink("day", (folder / "photos/same-day").c_str()), 0);
    ASSERT_EQ(symlink("a.jpg", (folder / "photos/z.jpg").c_str()), 0);
    ToolOptions options;
    options.workingFolder = folder.path.string();
    const std::vector<std::string> files = {"photos/a.jpg", "photos/a.xmp", "photos/b.JPG", "photos/b.XMP",
                                            "photos/day/c.jpg"};
    std::vector<std::string> followed = files;
    followed.push_back("photos/z.jpg");
    expectFailureCases(
        {
            {"-L", {"-rL", "photos"}, followed, 0,
             "imgmeta-batch: photos/day/up: Symbolic link to a folder on its own way; not followed\n"},
            {"-L -q", {"-r", "photos", "-L", "-q"}, followed, 0, ""},
            {"without -L", {"-r", "photos"}, files, 0, ""},
        },
        options);
}

TEST(BatchReadFailures, TheProgressLineIsShownWhenAskedAndOnlyThen) {
    ScratchFolder folder;
    writePhotoFolder(folder);
    ToolOptions options;
    options.workingFolder = folder.path.string();
    const ToolRun shown = runBatch({"--progress", "-j1", "photos/a.jpg", "photos/missing.jpg"}, options);
    EXPECT_EQ(shown.out, expectedBatch({"photos/a.jpg", "photos/missing.jpg"}, options));
    EXPECT_EQ(shown.status, 1);
    // The line is rewritten in place; a failure clears it before its own line; the last one
    // stays, before the count.
    const std::regex last("\rimgmeta-batch: 2 of 2 files, [0-9]+ files/s, 1 could not be read\x1b\\[K\n"
                          "imgmeta-batch: 1 of 2 files could not be read\n$");
    EXPECT_TRUE(std::regex_search(shown.err, last)) << shown.err;
    EXPECT_NE(shown.err.find("imgmeta-batch: photos/missing.jpg: No such file or directory\n"), std::string::npos)
        << shown.err;
    // Standard error is no terminal here: no line without --progress, nor with --no-progress.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"photos/a.jpg"}, std::vector<std::string>{"--progress", "--no-progress", "photos/a.jpg"}}) {
        const ToolRun quiet = runBatch(arguments, options);
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(quiet.status, 0);
    }
}
