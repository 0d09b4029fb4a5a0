#include "makernote/mapped_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "arw_builder.hpp"

namespace {

struct FolderFixture {
    std::string folder = makeTempFolder();
    ~FolderFixture() {
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

std::vector<std::uint8_t> contentOf(const MappedFile& file) {
    const auto bytes = file.bytes();
    return {bytes.begin(), bytes.end()};
}

const std::vector<std::uint8_t> kContent = {'I', 'I', 42, 0, 0x00, 0xFF, 0x80, 0x7F, 'x'};

TEST(MapWholeFile, GivesTheWholeContentOfARegularFile) {
    const FolderFixture fixture;
    ASSERT_FALSE(fixture.folder.empty());
    const std::string path = fixture.folder + "/x.ARW";
    ASSERT_TRUE(writeBytesToFile(path, kContent));
    const auto file = mapWholeFile(path);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(contentOf(*file), kContent);
}

TEST(MapWholeFile, GivesEmptyBytesForAnEmptyRegularFile) {
    const FolderFixture fixture;
    ASSERT_FALSE(fixture.folder.empty());
    const std::string path = fixture.folder + "/x.ARW";
    ASSERT_TRUE(writeBytesToFile(path, {}));
    const auto file = mapWholeFile(path);
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->bytes().empty());
    EXPECT_EQ(file->mapping, nullptr);
}

TEST(MapWholeFile, FollowsASymbolicLinkToARegularFile) {
    const FolderFixture fixture;
    ASSERT_FALSE(fixture.folder.empty());
    const std::string target = fixture.folder + "/target";
    const std::string link = fixture.folder + "/x.ARW";
    ASSERT_TRUE(writeBytesToFile(target, kContent));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const auto file = mapWholeFile(link);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(contentOf(*file), kContent);
}

// None of these is opened for reading, so a FIFO without a writer cannot block the call.
TEST(MapWholeFile, GivesNothingForWhatIsNotAReadableRegularFile) {
    const FolderFixture fixture;
    ASSERT_FALSE(fixture.folder.empty());
    const std::string fifo = fixture.folder + "/fifo.ARW";
    const std::string folder = fixture.folder + "/folder.ARW";
    const std::string linkToFifo = fixture.folder + "/link.ARW";
    const std::string missing = fixture.folder + "/missing.ARW";
    const std::string danglingLink = fixture.folder + "/dangling.ARW";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    ASSERT_EQ(symlink(missing.c_str(), danglingLink.c_str()), 0);
    for (const std::string& path : {fifo, folder, linkToFifo, missing, danglingLink, std::string("/dev/null"),
                                    std::string("")})
        EXPECT_FALSE(mapWholeFile(path).has_value()) << "'" << path << "'";
}

TEST(MapWholeFile, GivesNothingForAFileThatCannotBeOpened) {
    const FolderFixture fixture;
    ASSERT_FALSE(fixture.folder.empty());
    const std::string path = fixture.folder + "/x.ARW";
    ASSERT_TRUE(writeBytesToFile(path, kContent));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    if (access(path.c_str(), R_OK) == 0) GTEST_SKIP() << "permissions do not bind this user";
    EXPECT_FALSE(mapWholeFile(path).has_value());
}

TEST(MappedFile, MovingHandsOverTheBytesAndReleasesTheOldOnes) {
    const FolderFixture fixture;
    ASSERT_FALSE(fixture.folder.empty());
    const std::string first = fixture.folder + "/first";
    const std::string second = fixture.folder + "/second";
    const std::vector<std::uint8_t> secondContent(5000, 0xAB);  // more than one page
    ASSERT_TRUE(writeBytesToFile(first, kContent));
    ASSERT_TRUE(writeBytesToFile(second, secondContent));

    auto mapped = mapWholeFile(first);
    ASSERT_TRUE(mapped.has_value());
    MappedFile moved(std::move(*mapped));
    EXPECT_TRUE(mapped->bytes().empty());
    EXPECT_EQ(contentOf(moved), kContent);

    // Assignment over a mapped file takes the new bytes in its place.
    auto other = mapWholeFile(second);
    ASSERT_TRUE(other.has_value());
    moved = std::move(*other);
    EXPECT_TRUE(other->bytes().empty());
    EXPECT_EQ(contentOf(moved), secondContent);
}

}  // namespace
