// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "arw_builder.hpp"
#include "deep_folder.hpp"
#include "image_fixtures.hpp"
#include "status_records.hpp"
#include "tool_runner.hpp"

namespace {


// A one-pixel JPEG whose XMP packet holds a rating.
void writeJpegWithXmp(const std::string& path) {
    writeImageWithMetadata(path, makeJpeg(), Exiv2::ExifData(), Exiv2::IptcData());
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::XmpData xmp;
    xmp["Xmp.xmp.Rating"] = "3";
    image->setXmpData(xmp);
    image->writeMetadata();
}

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
    for (const std::string& argument :
         std::vector<std::string>{folder / "missing.jpg", folder / "dangling.jpg",
                                  folder / "file.txt/x", "-h", "--version", ""}) {
        SCOPED_TRACE(argument);
        const ToolRun run = runTool({argument}, folder.path.string());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, kUnreadableOriginal);
        EXPECT_EQ(run.err, "");
    }
}

// Run without privileges, so that the permission bits bind also when the suite runs as
// root. The readability check asks for read permission along the whole way, and nothing
// more: a folder that may be searched but not listed does not hide a readable file.
TEST(CommandLine, ReadabilityFollowsThePermissionsOfTheRunningUser) {
    const PermissionCase<bool> cases[] = {
        {"a readable file", 0755, 0644, true},
        {"a file without read permission", 0755, 0200, false},
        {"a file in a folder that may not be searched", 0644, 0644, false},
        {"a file in a folder that may be searched but not listed", 0711, 0644, true},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        openToEveryone(folder.path);
        mkdir((folder / "shots").c_str(), 0755);
        writeFile(folder / "shots/notes.txt", "not an image");
        chmod((folder / "shots/notes.txt").c_str(), c.fileMode);
        chmod((folder / "shots").c_str(), c.folderMode);
        ToolOptions options;
        options.unprivileged = true;
        const ToolRun run = runToolWith({folder / "shots/notes.txt"}, options);
        // A readable file that is no image reaches the service, which refuses it.
        EXPECT_EQ(run.out, c.expected ? kUnreadableMetadata : kUnreadableOriginal) << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

// A working folder whose path is longer than PATH_MAX: the files in it are read and the
// printed sidecar path is still absolute. The report equals that of the same files in a
// short folder, but for the sidecar's path.
TEST(CommandLine, FilesInAFolderDeeperThanPathMaxAreReported) {
    const std::string sidecar =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
        "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Label>deep</xmp:Label>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    ScratchFolder images;
    writeJpegWithXmp(images / "photo.jpg");
    const std::vector<unsigned char> arw = buildSyntheticARW(ArwLayout{});
    const struct {
        const char* original;
        std::string content;
        const char* sidecar;
        const char* mustHold; // a record that shows the original was read
    } cases[] = {
        {"photo.jpg", readFile(images / "photo.jpg"), "photo.xmp",
         "Original\tMetadata tags / xmp:Rating\t3\n"},
        {"photo.ARW", std::string(arw.begin(), arw.end()), "photo.XMP",
         "Original\tMakerSony / ShutterCount\t262914\n"},
    };
    for (const auto& c : cases) {
        ScratchFolder shallow;
        writeFile(shallow / c.original, c.content);
        writeFile(shallow / c.sidecar, sidecar);
        const ToolRun reference = runTool({c.original}, shallow.path.string());
        ASSERT_NE(reference.out.find(c.mustHold), std::string::npos) << c.original;

        DeepFolder deep;
        ASSERT_TRUE(deep.isDeeperThanPathMax());
        deep.writeFileAt(c.original, c.content);
        deep.writeFileAt(c.sidecar, sidecar);
        std::string expected = reference.out;
        const std::string shallowPath = shallow.path.string() + "/" + c.sidecar;
        expected.replace(expected.find(shallowPath), shallowPath.size(),
                         deep.path + "/" + c.sidecar);

        ToolOptions inDeepFolder;
        inDeepFolder.workingFolderDescriptor = deep.bottom();
        for (const std::string& argument :
             {std::string(c.original), deep.path + "/" + c.original}) {
            const ToolRun run = runToolWith({argument}, inDeepFolder);
            EXPECT_EQ(run.out, expected)
                << c.original << (argument.front() == '/' ? ", absolute" : ", relative");
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
        }
    }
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
