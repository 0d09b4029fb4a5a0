// SPDX-License-Identifier: GPL-2.0-or-later
// The paths of a batch: arguments in order, standard input split at its separator, and the
// regular files below a folder in byte order of their names, links inside folders left out.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "deep_folder.hpp"
#include "batch/paths.hpp"
#include "tool_runner.hpp"

using namespace std::string_literals;

namespace {

// Every path of the feed, reading its input whenever it asks; a notice, or a path given
// with a failure, as "PATH: reason".
std::vector<std::string> collectPaths(PathFeed& feed) {
    std::vector<std::string> paths;
    for (int steps = 0; steps < 100000; ++steps) {
        FeedResult next = findNextPath(feed);
        if (next.step == FeedStep::ended) return paths;
        if (next.step == FeedStep::needsInput) {
            readFeedInput(feed);
        } else {
            paths.push_back(next.failure.empty() ? std::move(next.path) : next.path + ": " + next.failure);
        }
    }
    ADD_FAILURE() << "the feed does not end";
    return paths;
}

// The paths of a feed over the arguments whose standard input holds the text.
std::vector<std::string> collectPaths(const std::vector<std::string>& arguments,
                                      const std::string& input, char separator = '\n',
                                      bool recursive = false) {
    ScratchFolder folder;
    writeFile(folder / "input", input);
    PathFeed feed = makePathFeed(arguments, separator, recursive);
    feed.inputDescriptor = open((folder / "input").c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<std::string> paths = collectPaths(feed);
    close(feed.inputDescriptor);
    return paths;
}

// A folder tree whose names sort differently bytewise, case-blind and by whole path.
void writeTree(const std::filesystem::path& top) {
    mkdir(top.c_str(), 0755);
    for (const char* folder : {"a", "c", "c/d", "empty"})
        mkdir((top / folder).c_str(), 0755);
    for (const char* file :
         {"B.jpg", "a/z.jpg", "a-b.jpg", "a.jpg", "b.jpg", "c/d/e.jpg", "\xC3\xA9.jpg"})
        writeFile(top / file, "x");
    // Neither followed nor given: links to a file and to a folder, a FIFO.
    ASSERT_EQ(symlink("a.jpg", (top / "link.jpg").c_str()), 0);
    ASSERT_EQ(symlink("a", (top / "link-to-a").c_str()), 0);
    ASSERT_EQ(mkfifo((top / "pipe").c_str(), 0644), 0);
}

const std::vector<std::string> kTreeOrder = {"B.jpg", "a/z.jpg",   "a-b.jpg",     "a.jpg",
                                             "b.jpg", "c/d/e.jpg", "\xC3\xA9.jpg"};

std::vector<std::string> under(const std::string& prefix, const std::vector<std::string>& names) {
    std::vector<std::string> paths;
    for (const auto& name : names)
        paths.push_back(prefix + name);
    return paths;
}

} // namespace

TEST(BatchPaths, ArgumentsComeInOrderAsTheyStand) {
    ScratchFolder folder;
    mkdir((folder / "photos").c_str(), 0755);
    const std::vector<std::string> arguments = {"b.jpg",    "a.jpg",           "",
                                                " spaced ", folder / "photos", "./-"};
    EXPECT_EQ(collectPaths(arguments, "never read\n"), arguments);
}

TEST(BatchPaths, StandardInputIsSplitAtItsSeparatorSkippingEmptyEntries) {
    const struct {
        const char* name;
        std::string input;
        char separator;
        std::vector<std::string> paths;
    } cases[] = {
        {"lines", "a.jpg\nb.jpg\n", '\n', {"a.jpg", "b.jpg"}},
        {"empty lines skipped, last line unended",
         "\n\na.jpg\n\n\nb.jpg",
         '\n',
         {"a.jpg", "b.jpg"}},
        {"spaces and CR belong to the path", " a.jpg \nb.jpg\r\n", '\n', {" a.jpg ", "b.jpg\r"}},
        {"a NUL inside a line stays", "a\0b.jpg\n"s, '\n', {"a\0b.jpg"s}},
        {"NUL-ended, with a line feed in a name",
         "a.jpg\0b\nc.jpg\0\0d.jpg"s,
         '\0',
         {"a.jpg", "b\nc.jpg", "d.jpg"}},
        {"nothing", "", '\n', {}},
        {"only separators", "\n\n\n", '\n', {}},
        {"a name longer than one read",
         std::string(200000, 'n') + "\nshort",
         '\n',
         {std::string(200000, 'n'), "short"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collectPaths({}, c.input, c.separator), c.paths) << c.name;
    }
}

TEST(BatchPaths, DashReadsStandardInputWhereItStandsAndOnlyOnce) {
    EXPECT_EQ(collectPaths({"x", "-", "y", "-", "z"}, "a\nb\n"),
              (std::vector<std::string>{"x", "a", "b", "y", "z"}));
}

TEST(BatchPaths, AnEntrySplitAcrossReadsIsGivenWhole) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    PathFeed feed = makePathFeed({}, '\n', false);
    feed.inputDescriptor = ends[0];
    const auto next = [&] { return findNextPath(feed); };
    ASSERT_EQ(write(ends[1], "ab", 2), 2);
    EXPECT_EQ(next().step, FeedStep::needsInput);
    readFeedInput(feed);
    EXPECT_EQ(next().step, FeedStep::needsInput); // "ab" may go on
    ASSERT_EQ(write(ends[1], "c\nd", 3), 3);
    readFeedInput(feed);
    FeedResult first = next();
    EXPECT_EQ(first.step, FeedStep::path);
    EXPECT_EQ(first.path, "abc");
    EXPECT_EQ(next().step, FeedStep::needsInput); // "d" may go on
    close(ends[1]);
    readFeedInput(feed);
    FeedResult last = next();
    EXPECT_EQ(last.path, "d");
    EXPECT_EQ(next().step, FeedStep::ended);
    close(ends[0]);
}

TEST(BatchPaths, RecursionGivesRegularFilesInByteOrderEnteringFoldersInPlace) {
    ScratchFolder folder;
    writeTree(folder / "tree");
    const std::string top = folder / "tree";
    EXPECT_EQ(collectPaths({top}, "", '\n', true), under(top + "/", kTreeOrder));
    // A path ending in "/" gets no second one.
    EXPECT_EQ(collectPaths({top + "/"}, "", '\n', true), under(top + "/", kTreeOrder));
    // Paths from standard input are walked alike, relative ones as they stand.
    EXPECT_EQ(collectPaths({"-"}, top + "/c\n", '\n', true),
              std::vector<std::string>{top + "/c/d/e.jpg"});
}

TEST(BatchPaths, AFolderGivenThroughALinkIsFollowedAndOtherPathsAreGivenAsTheyStand) {
    ScratchFolder folder;
    writeTree(folder / "tree");
    const std::string top = folder / "tree";
    const std::vector<std::string> expected = {top + "/link-to-a/z.jpg", top + "/link.jpg",
                                               top + "/missing", top + "/pipe", ""};
    EXPECT_EQ(
        collectPaths({top + "/link-to-a", top + "/link.jpg", top + "/missing", top + "/pipe", ""},
                     "", '\n', true),
        expected);
}

TEST(BatchPaths, WithoutRecursionAFolderIsAPath) {
    ScratchFolder folder;
    writeTree(folder / "tree");
    EXPECT_EQ(collectPaths({folder / "tree"}, ""), std::vector<std::string>{folder / "tree"});
}

TEST(BatchPaths, FoldersDeeperThanPathMaxAreWalked) {
    DeepFolder deep;
    ASSERT_TRUE(deep.isDeeperThanPathMax());
    deep.writeFileAt("photo.jpg", "x");
    deep.makeFolderAt("sub");
    // From the top, every folder on the way is opened from the one above it.
    EXPECT_EQ(collectPaths({deep.top.path.string()}, "", '\n', true),
              std::vector<std::string>{deep.path + "/photo.jpg"});
    // Named whole, the folder is reached through its parts.
    EXPECT_EQ(collectPaths({deep.path}, "", '\n', true),
              std::vector<std::string>{deep.path + "/photo.jpg"});
}

// -L: links to files are given, links to folders entered; a folder reached a second way is
// not walked again, and a link back up its own way is a notice, not a loop.
TEST(BatchPaths, FollowingLinksEntersEachFolderOnceAndGivesLoopsAsNotices) {
    ScratchFolder folder;
    const std::string top = folder / "top";
    mkdir(top.c_str(), 0755);
    mkdir((top + "/a").c_str(), 0755);
    writeFile(top + "/a/x.jpg", "x");
    writeFile(top + "/f.jpg", "x");
    ASSERT_EQ(symlink("..", (top + "/a/back").c_str()), 0);
    ASSERT_EQ(symlink("a", (top + "/b").c_str()), 0);
    ASSERT_EQ(symlink("f.jpg", (top + "/g.jpg").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (top + "/dangling.jpg").c_str()), 0);
    const auto walk = [&](bool followLinks) {
        PathFeed feed = makePathFeed({top}, '\n', true);
        feed.followLinks = followLinks;
        return collectPaths(feed);
    };
    EXPECT_EQ(walk(true),
              (std::vector<std::string>{top + "/a/back: Symbolic link to a folder on its own way; not followed",
                                        top + "/a/x.jpg", top + "/f.jpg", top + "/g.jpg"}));
    EXPECT_EQ(walk(false), (std::vector<std::string>{top + "/a/x.jpg", top + "/f.jpg"}));
}

TEST(BatchPaths, ExtensionsChooseTheFilesOfTheWalkInAnyCase) {
    ScratchFolder folder;
    const std::string top = folder / "top";
    mkdir(top.c_str(), 0755);
    mkdir((top + "/sub.jpg").c_str(), 0755);
    for (const char* name : {"a.JPG", "b.heic", "c.txt", "d", ".jpg", "e.jpg.xmp", "sub.jpg/f.Jpg", "g."})
        writeFile(top + "/" + name, "x");
    PathFeed feed = makePathFeed({top, top + "/c.txt"}, '\n', true);
    feed.extensions = {"jpg", "heic"};
    // A path named as it stands is given whatever its extension.
    EXPECT_EQ(collectPaths(feed), (std::vector<std::string>{top + "/a.JPG", top + "/b.heic",
                                                            top + "/sub.jpg/f.Jpg", top + "/c.txt"}));
}

// Only a few folders of the way down hold a descriptor: a chain far deeper than the limit
// is walked whole, coming back up through folders whose descriptors were released.
TEST(BatchPaths, ATreeDeeperThanTheDescriptorLimitLosesNoFile) {
    ScratchFolder folder;
    constexpr int kDepth = 120;
    // folders[k]: the folder at depth k, each holding the next as "d".
    std::vector<std::string> folders = {folder / "top"};
    for (int depth = 1; depth <= kDepth; ++depth)
        folders.push_back(folders.back() + "/d");
    for (const std::string& at : folders)
        mkdir(at.c_str(), 0755);
    // In each chosen folder a file before the subfolder in byte order and one after it,
    // given on the way back up from folders whose descriptors were released on the way down.
    // Some also hold a folder after it, opened from theirs once it is open again.
    for (int depth = 0; depth <= kDepth; ++depth) {
        if (depth % 30 == 0) writeFile(folders[depth] + "/in.jpg", "x");
        if (depth % 25 == 0) writeFile(folders[depth] + "/a.jpg", "x");
        if (depth % 25 == 0) mkdir((folders[depth] + "/z").c_str(), 0755);
        if (depth % 25 == 0) writeFile(folders[depth] + "/z/f.jpg", "x");
    }
    // Walked: each folder's a.jpg, then its subfolder d, then its in.jpg and z.
    std::vector<std::string> walked;
    for (int depth = 0; depth <= kDepth; ++depth) {
        if (depth % 25 == 0) walked.push_back(folders[depth] + "/a.jpg");
    }
    for (int depth = kDepth; depth >= 0; --depth) {
        if (depth % 30 == 0) walked.push_back(folders[depth] + "/in.jpg");
        if (depth % 25 == 0) walked.push_back(folders[depth] + "/z/f.jpg");
    }
    const pid_t child = fork();
    if (child == 0) {
        const rlimit low{24, 24};
        if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(2);
        PathFeed feed = makePathFeed({folders.front()}, '\n', true);
        _exit(collectPaths(feed) == walked ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A folder whose descriptor was released is opened again by name on the way back up; when
// a folder above it was replaced since, its entries are not taken from the stranger, and the
// paths that needed it are given with the reason.
TEST(BatchPaths, AFolderReplacedAboveTheWalkIsNamedNotWalked) {
    ScratchFolder folder;
    std::vector<std::string> levels = {folder / "top"};
    for (int depth = 1; depth <= 20; ++depth)
        levels.push_back(levels.back() + "/d");
    for (const std::string& level : levels)
        mkdir(level.c_str(), 0755);
    writeFile(levels.back() + "/f.jpg", "x");
    for (int depth = 0; depth <= 3; ++depth) {
        mkdir((levels[depth] + "/e").c_str(), 0755);
        writeFile(levels[depth] + "/e/f.jpg", "x");
    }
    PathFeed feed = makePathFeed({levels.front()}, '\n', true);
    FeedResult first = findNextPath(feed);
    EXPECT_EQ(first.path, levels.back() + "/f.jpg");
    // top/d is moved away and another folder takes its name.
    ASSERT_EQ(rename(levels[1].c_str(), (levels[0] + "/old").c_str()), 0);
    ASSERT_EQ(mkdir(levels[1].c_str(), 0755), 0);
    const std::string moved = ": A folder above it was moved while it was listed";
    EXPECT_EQ(collectPaths(feed), (std::vector<std::string>{levels[3] + "/e" + moved, levels[2] + "/e" + moved,
                                                            levels[1] + "/e" + moved, levels[0] + "/e/f.jpg"}));
}
