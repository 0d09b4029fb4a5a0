// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/file_access.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "deep_folder.hpp"
#include "unprivileged.hpp"

namespace {

struct Access {
    bool readable;
    bool exists;
    bool opens; // as a regular file
    bool operator==(const Access&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Access& a) {
    return os << "{readable " << a.readable << ", exists " << a.exists << ", opens " << a.opens
              << "}";
}

Access accessOf(const std::string& path) {
    const int fd = openRegularFile(path);
    if (fd >= 0) close(fd);
    return {isReadable(path), itemExists(path), fd >= 0};
}

constexpr Access kFile{true, true, true};
constexpr Access kFolder{true, true, false};
constexpr Access kNothing{false, false, false};

// The same answers for a path of any length: each case is asked in a folder near the root
// and at the bottom of a chain of folders deeper than PATH_MAX.
TEST(FileAccess, AnswersAlikeForShortAndLongPaths) {
    DeepFolder deep;
    ASSERT_TRUE(deep.isDeeperThanPathMax());
    ScratchFolder shallow;
    deep.writeFileAt("photo.jpg", "x");
    deep.makeFolderAt("sub");
    deep.makeLinkAt("link.jpg", "photo.jpg");
    deep.makeLinkAt("dangling.jpg", "missing.jpg");
    deep.makeLinkAt("up", "..");
    writeFile(shallow / "photo.jpg", "x");
    mkdir((shallow / "sub").c_str(), 0755);
    ASSERT_EQ(symlink("photo.jpg", (shallow / "link.jpg").c_str()), 0);
    ASSERT_EQ(symlink("missing.jpg", (shallow / "dangling.jpg").c_str()), 0);
    ASSERT_EQ(symlink("..", (shallow / "up").c_str()), 0);
    const std::string lastName = deep.levelName;
    const std::string shallowName = shallow.path.filename().string();

    const struct {
        std::string relative; // to the folder; "%" stands for the folder's own name
        Access expected;
    } cases[] = {
        {"photo.jpg", kFile},
        {"missing.jpg", kNothing},
        {"photo.jpg/", kNothing}, // a file is no folder
        {"sub", kFolder},
        {"sub/", kFolder},
        {"link.jpg", kFile},
        {"dangling.jpg", kNothing},
        {"sub/../photo.jpg", kFile},
        {"up/%/photo.jpg", kFile},
        {"sub//.//photo.jpg", kNothing},
        {"sub//..//photo.jpg", kFile},
    };
    for (const auto& c : cases) {
        for (const bool isDeep : {false, true}) {
            std::string relative = c.relative;
            if (const auto at = relative.find('%'); at != std::string::npos)
                relative.replace(at, 1, isDeep ? lastName : shallowName);
            const std::string path = (isDeep ? deep.path : shallow.path.string()) + "/" + relative;
            EXPECT_EQ(accessOf(path), c.expected) << (isDeep ? "deep " : "shallow ") << c.relative;
        }
    }
    EXPECT_EQ(accessOf(""), kNothing);
}

// Run without privileges, so that the permission bits bind also when the suite runs as
// root: a folder on the way that may not be searched hides what lies below it, however
// long the path; one that may be searched but not listed does not.
TEST(FileAccess, FoldersOnTheWayThatMayNotBeSearchedHideTheFile) {
    DeepFolder deep;
    ASSERT_TRUE(deep.isDeeperThanPathMax());
    openToEveryone(deep.top.path);
    deep.writeFileAt("photo.jpg", "x");
    const std::string path = deep.path + "/photo.jpg";
    const int middle = deep.levels[20];
    const PermissionCase<Access> cases[] = {
        {"every folder open", 0755, 0644, kFile},
        {"a folder that may be searched only", 0711, 0644, kFile},
        {"a folder that may not be searched", 0700, 0644, kNothing},
        {"a file that may not be read", 0755, 0200, Access{false, true, false}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(fchmod(middle, c.folderMode), 0);
        ASSERT_EQ(fchmodat(deep.bottom(), "photo.jpg", c.fileMode, 0), 0);
        const int answers = runUnprivileged([&] {
            const Access seen = accessOf(path);
            return (seen.readable ? 1 : 0) | (seen.exists ? 2 : 0) | (seen.opens ? 4 : 0);
        });
        const int expected = (c.expected.readable ? 1 : 0) | (c.expected.exists ? 2 : 0) |
                             (c.expected.opens ? 4 : 0);
        EXPECT_EQ(answers, expected) << c.name;
    }
    fchmod(middle, 0755);
}

} // namespace
