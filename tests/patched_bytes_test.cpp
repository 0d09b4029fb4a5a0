// SPDX-License-Identifier: GPL-2.0-or-later
#include "io/patched_bytes.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "io/mapped_file.hpp"
#include "tool_runner.hpp"

namespace {

std::vector<std::uint8_t> numbered(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

constexpr std::uint8_t kZeros[4] = {0, 0, 0, 0};
constexpr std::uint8_t kOnes[6] = {1, 1, 1, 1, 1, 1};

// A file's mapping is patched in place, a page or two of it, and reads as before afterwards:
// patches across a page boundary and overlapping ones included, one outside left out.
TEST(PatchedBytes, PatchesAMappingInPlaceForOneCall) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::vector<std::uint8_t> content = numbered(3 * page);
    const ScratchFolder folder;
    const std::string path = (folder.path / "file").string();
    writeFile(path, content);
    const std::optional<MappedFile> file = mapWholeFile(path);
    ASSERT_TRUE(file);
    const ByteSpan bytes = file->bytes();
    const BytePatch patches[] = {{page - 2, kZeros}, {page, kOnes}, {10, kZeros}, {3 * page - 2, kZeros}};
    std::vector<std::uint8_t> expected = content;
    std::fill_n(expected.begin() + 10, 4, 0);
    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(page) - 2, 2, 0);
    std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(page), 6, 1);
    bool used = false;
    EXPECT_TRUE(patchMappedBytes(bytes, patches, [&](ByteSpan view) {
        used = true;
        EXPECT_EQ(view.data(), bytes.data());
        EXPECT_EQ(std::vector<std::uint8_t>(view.begin(), view.end()), expected);
    }));
    EXPECT_TRUE(used);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), content);
    const std::optional<MappedFile> again = mapWholeFile(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::vector<std::uint8_t>(again->bytes().begin(), again->bytes().end()), content);
}

// Bytes of no mapping are not written to: they are copied instead.
TEST(PatchedBytes, CopiesWhatNoMappingHolds) {
    const std::vector<std::uint8_t> content = numbered(64);
    bool used = false;
    const BytePatch patches[] = {{4, kZeros}, {62, kZeros}};
    EXPECT_FALSE(patchMappedBytes(content, patches, [&](ByteSpan) { used = true; }));
    EXPECT_FALSE(used);
    std::vector<std::uint8_t> expected = content;
    std::fill_n(expected.begin() + 4, 4, 0);
    EXPECT_EQ(copyPatchedBytes(content, patches), expected);
}

} // namespace
