// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/mapped_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arw_builder.hpp"
#include "tool_runner.hpp"
#include "unprivileged.hpp"

namespace {

std::vector<std::uint8_t> contentOf(const MappedFile& file) {
    const auto bytes = file.bytes();
    return {bytes.begin(), bytes.end()};
}

const std::vector<std::uint8_t> kContent = {'I', 'I', 42, 0, 0x00, 0xFF, 0x80, 0x7F, 'x'};

// A regular file, named directly or through a symbolic link, is mapped whole.
struct ReadableCase {
    const char* name;
    std::vector<std::uint8_t> content;
    bool throughLink;
};

class MapWholeFileReadable : public testing::TestWithParam<ReadableCase> {};

TEST_P(MapWholeFileReadable, GivesTheWholeContent) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const ReadableCase& c = GetParam();
    const std::string path = (scratch / "x.ARW").string();
    const std::string target = c.throughLink ? (scratch / "target").string() : path;
    ASSERT_TRUE(writeBytesToFile(target, c.content));
    if (c.throughLink) {
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    }
    const auto file = mapWholeFile(path);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(contentOf(*file), c.content);
}

INSTANTIATE_TEST_SUITE_P(MapWholeFile, MapWholeFileReadable,
                         testing::Values(ReadableCase{"RegularFile", kContent, false},
                                         ReadableCase{"EmptyRegularFile", {}, false},
                                         ReadableCase{"SymbolicLinkToARegularFile", kContent,
                                                      true}),
                         [](const auto& info) { return std::string(info.param.name); });

// None of these is opened for reading, so a FIFO without a writer cannot block the call.
TEST(MapWholeFile, GivesNothingForWhatIsNotAReadableRegularFile) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string fifo = (scratch / "fifo.ARW").string();
    const std::string folder = (scratch / "folder.ARW").string();
    const std::string linkToFifo = (scratch / "link.ARW").string();
    const std::string missing = (scratch / "missing.ARW").string();
    const std::string danglingLink = (scratch / "dangling.ARW").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    ASSERT_EQ(symlink(missing.c_str(), danglingLink.c_str()), 0);
    for (const std::string& path : {fifo, folder, linkToFifo, missing, danglingLink, std::string("/dev/null"),
                                    std::string("")})
        EXPECT_FALSE(mapWholeFile(path).has_value()) << "'" << path << "'";
}

// Run without privileges, so that the permission bits bind also when the suite runs as
// root.
TEST(MapWholeFile, GivesNothingForAFileThatMayNotBeRead) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    openToEveryone(scratch.path.string());
    const std::string locked = (scratch / "locked.ARW").string();
    const std::string open = (scratch / "open.ARW").string();
    ASSERT_TRUE(writeBytesToFile(locked, kContent));
    ASSERT_TRUE(writeBytesToFile(open, kContent));
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    ASSERT_EQ(chmod(open.c_str(), 0444), 0);
    // 1: the locked file gave bytes; 2: the open one gave none.
    EXPECT_EQ(runUnprivileged([&] {
                  if (mapWholeFile(locked).has_value()) return 1;
                  return mapWholeFile(open).has_value() ? 0 : 2;
              }),
              0);
}

TEST(MappedFile, MovingHandsOverTheBytesAndReleasesTheOldOnes) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string first = (scratch / "first").string();
    const std::string second = (scratch / "second").string();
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

// Bytes that are never zero, each telling its position, so that zeros show where a file
// was cut.
std::vector<std::uint8_t> positionBytes(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 251 + 1);
    return bytes;
}

std::size_t pageSize() {
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Another process shortening the file while it is mapped: every byte can still be read,
// those past the new end as zeros, whether the first read past it falls on the first
// page that was cut off or on the last page of the mapping.
TEST(MappedFile, ReadsZerosPastTheEndOfAFileThatShrankAfterItWasMapped) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string path = (scratch / "x.ARW").string();
    const std::size_t page = pageSize();
    const std::size_t length = 3 * page + 100;
    const std::vector<std::uint8_t> content = positionBytes(length);
    for (const std::size_t newLength :
         {std::size_t{0}, std::size_t{1}, page - 1, page, page + 1, 3 * page}) {
        for (const bool backwards : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "cut to " << newLength << (backwards ? ", read backwards" : ""));
            ASSERT_TRUE(writeBytesToFile(path, content));
            const auto file = mapWholeFile(path);
            ASSERT_TRUE(file.has_value());
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(newLength)), 0);

            const auto bytes = file->bytes();
            ASSERT_EQ(bytes.size(), length); // the length it had when it was mapped
            std::vector<std::uint8_t> seen(length);
            for (std::size_t k = 0; k < length; ++k) {
                const std::size_t i = backwards ? length - 1 - k : k;
                seen[i] = bytes[i];
            }
            std::vector<std::uint8_t> expected = content;
            std::fill(expected.begin() + static_cast<std::ptrdiff_t>(newLength), expected.end(), 0);
            EXPECT_EQ(seen, expected);
        }
    }
}

// In a child with the system's default action for SIGBUS and no core file: a guarded file
// stays mapped while the action runs. The child's wait status.
int statusOfChildWhileAFileIsMapped(const std::string& mappedPath,
                                    const std::function<void()>& action) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGBUS, SIG_DFL);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const auto file = mapWholeFile(mappedPath);
        if (!file.has_value()) _exit(2);
        action();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Only a fault inside a guarded mapping is answered; any other bus error still ends the
// process the way the system's default action does.
TEST(MappedFile, AnyOtherBusErrorStillEndsTheProcess) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string guarded = (scratch / "guarded").string();
    const std::string other = (scratch / "other").string();
    const std::size_t page = pageSize();
    ASSERT_TRUE(writeBytesToFile(guarded, positionBytes(2 * page)));
    const struct {
        const char* name;
        std::function<void()> action;
    } cases[] = {
        {"a fault in a mapping of its own",
         [&] {
             if (!writeBytesToFile(other, positionBytes(2 * page))) _exit(3);
             const int fd = open(other.c_str(), O_RDONLY);
             auto* mapping = static_cast<volatile std::uint8_t*>(
                 mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, fd, 0));
             if (mapping == MAP_FAILED || truncate(other.c_str(), 0) != 0) _exit(3);
             static_cast<void>(mapping[page + 1]);
         }},
        {"a signal sent to it", [] { raise(SIGBUS); }},
    };
    for (const auto& c : cases) {
        const int status = statusOfChildWhileAFileIsMapped(guarded, c.action);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS)
            << c.name << ": status " << status;
    }
}

bool busErrorsAreIgnored() {
    struct sigaction current {};
    sigaction(SIGBUS, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

// The handler is there only while some file is mapped.
TEST(MappedFile, PutsBackTheEarlierBusErrorActionWhenTheLastMappingGoes) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    ASSERT_TRUE(writeBytesToFile((scratch / "a").string(), kContent));
    ASSERT_TRUE(writeBytesToFile((scratch / "b").string(), kContent));
    struct sigaction suites {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGBUS, &ignore, &suites), 0);
    {
        auto first = mapWholeFile((scratch / "a").string());
        const auto second = mapWholeFile((scratch / "b").string());
        ASSERT_TRUE(first.has_value() && second.has_value());
        EXPECT_FALSE(busErrorsAreIgnored());
        first.reset();
        EXPECT_FALSE(busErrorsAreIgnored()) << "put back while a file is still mapped";
    }
    EXPECT_TRUE(busErrorsAreIgnored());
    sigaction(SIGBUS, &suites, nullptr);
}

// More files at once than the guard holds: the rest are read into buffers, and every one
// of them survives being cut short.
TEST(MappedFile, ManyFilesAtOnceAreAllReadAndSurviveShrinking) {
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::size_t page = pageSize();
    std::vector<std::string> paths;
    std::vector<std::optional<MappedFile>> files;
    for (int i = 0; i < 40; ++i) {
        paths.push_back(scratch.path.string() + "/" + std::to_string(i));
        std::vector<std::uint8_t> content = positionBytes(2 * page);
        content[0] = static_cast<std::uint8_t>(i);
        ASSERT_TRUE(writeBytesToFile(paths.back(), content));
        files.push_back(mapWholeFile(paths.back()));
        ASSERT_TRUE(files.back().has_value());
        EXPECT_EQ(contentOf(*files.back()), content) << i;
    }
    for (const auto& path : paths)
        ASSERT_EQ(truncate(path.c_str(), 0), 0);
    for (const auto& file : files) {
        const auto seen = contentOf(*file);
        EXPECT_EQ(seen.size(), 2 * page);
    }
}

}  // namespace
