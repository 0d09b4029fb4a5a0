// SPDX-License-Identifier: GPL-2.0-or-later
// The state the catalogue compares a file with: the file's and its sidecar's, the same
// whether its folder's names have been listed or each name is looked up.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/catalog_changes.hpp"
#include "tool_runner.hpp"

namespace {

TEST(CatalogChanges, AListedFolderFindsTheSidecarsALookupFinds) {
    ScratchFolder folder;
    const std::filesystem::path photos = folder / "photos";
    std::filesystem::create_directories(photos / "e.xmp");
    for (const char* name : {"a.jpg", "a.xmp", "b.jpg", "b.XMP", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg",
                             "h.jpg", "h.xmp", "h.XMP", "i.jpg"}) {
        writeFile(photos / name, std::string(name));
    }
    // A link that leads nowhere is a name of the folder but no sidecar.
    std::filesystem::create_symlink(photos / "gone", photos / "d.xmp");
    std::filesystem::create_symlink(photos / "a.xmp", photos / "g.XMP");

    std::vector<std::string> paths;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg", "h.jpg", "i.jpg"})
        paths.push_back((photos / name).string());
    // Twice over, so that later paths are stated after the folder was listed.
    StatingFolder shared;
    for (int pass = 0; pass < 2; ++pass) {
        for (const std::string& path : paths) {
            StatingFolder alone;
            const FileState lookedUp = readFileState(path, alone);
            EXPECT_EQ(readFileState(path, shared), lookedUp) << path;
        }
    }
    EXPECT_TRUE(shared.names.has_value());

    StatingFolder check;
    EXPECT_EQ(readFileState(paths[0], check).sidecar, (photos / "a.xmp").string());
    EXPECT_EQ(readFileState(paths[1], check).sidecar, (photos / "b.XMP").string());
    EXPECT_EQ(readFileState(paths[2], check).sidecar, std::nullopt);
    EXPECT_EQ(readFileState(paths[3], check).sidecar, std::nullopt);
    EXPECT_EQ(readFileState(paths[4], check).sidecar, (photos / "e.xmp").string());
    EXPECT_EQ(readFileState(paths[6], check).sidecar, (photos / "g.XMP").string());
    EXPECT_EQ(readFileState(paths[7], check).sidecar, (photos / "h.xmp").string());
    // A sidecar made after the folder was listed is found once the folder is listed again.
    writeFile(photos / "i.xmp", "new");
    StatingFolder again;
    for (const std::string& path : paths) readFileState(path, again);
    EXPECT_EQ(readFileState(paths[8], again).sidecar, (photos / "i.xmp").string());
}

} // namespace
