// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "image_fixtures.hpp"
#include "report/sidecar_report.hpp"
#include "status_records.hpp"
#include "tool_runner.hpp"

namespace {

using Candidates = std::vector<std::string>;

struct CandidateCase {
    const char* original;
    Candidates candidates;
};

void PrintTo(const CandidateCase& c, std::ostream* os) {
    *os << c.original;
}

class CandidateTable : public testing::TestWithParam<CandidateCase> {};

TEST_P(CandidateTable, ReplacesOnlyTheLastExtension) {
    EXPECT_EQ(sidecarCandidates(GetParam().original), GetParam().candidates);
}

INSTANTIATE_TEST_SUITE_P(
    Sidecar, CandidateTable,
    testing::Values(
        CandidateCase{"/pictures/photo.ARW", {"/pictures/photo.xmp", "/pictures/photo.XMP"}},
        CandidateCase{"/pictures/photo", {"/pictures/photo.xmp", "/pictures/photo.XMP"}},
        CandidateCase{"/pictures/photo.edit.jpg",
                      {"/pictures/photo.edit.xmp", "/pictures/photo.edit.XMP"}},
        CandidateCase{"/pictures/photo.xmp", {"/pictures/photo.XMP"}},
        CandidateCase{"/pictures/photo.XMP", {"/pictures/photo.xmp"}},
        CandidateCase{"/pictures/photo.Xmp", {"/pictures/photo.xmp", "/pictures/photo.XMP"}},
        CandidateCase{"/pictures.d/photo", {"/pictures.d/photo.xmp", "/pictures.d/photo.XMP"}},
        // A period that begins the name starts no extension; one that ends it does.
        CandidateCase{"/pictures/.xmp", {"/pictures/.xmp.xmp", "/pictures/.xmp.XMP"}},
        CandidateCase{"/pictures/.hidden.jpg", {"/pictures/.hidden.xmp", "/pictures/.hidden.XMP"}},
        CandidateCase{"/pictures/photo.", {"/pictures/photo.xmp", "/pictures/photo.XMP"}},
        // The name before a closing slash is the last one; the candidates differ from the
        // original's path in that slash, even for a name ending in ".xmp".
        CandidateCase{"/pictures/photo.jpg/", {"/pictures/photo.xmp", "/pictures/photo.XMP"}},
        CandidateCase{"/pictures/photo.jpg//", {"/pictures/photo.xmp", "/pictures/photo.XMP"}},
        CandidateCase{"/pictures/photo.xmp/", {"/pictures/photo.xmp", "/pictures/photo.XMP"}},
        CandidateCase{"/pictures/", {"/pictures.xmp", "/pictures.XMP"}},
        CandidateCase{"/pictures.d/.hidden/",
                      {"/pictures.d/.hidden.xmp", "/pictures.d/.hidden.XMP"}},
        // No file name, no sidecar.
        CandidateCase{"", {}}, CandidateCase{"/", {}}, CandidateCase{"//", {}}));

const std::string kRdfNamespace = "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'";

std::string labelPacket(const std::string& label) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF " + kRdfNamespace +
           "><rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Label>" +
           label + "</xmp:Label></rdf:Description></rdf:RDF></x:xmpmeta>";
}

// The expected records with every "@" replaced by the folder's path.
std::string inFolder(std::string expected, const ScratchFolder& folder) {
    for (auto at = expected.find('@'); at != std::string::npos; at = expected.find('@', at))
        expected.replace(at, 1, folder.path.string());
    return expected;
}

std::string jpegBytes() {
    const FixtureBytes jpeg = makeJpeg();
    return {jpeg.begin(), jpeg.end()};
}

std::string sidecarRecords(const std::string& path, const std::string& label) {
    return "XMP sidecar\tFile / Path\t" + path + "\nXMP sidecar\txmp:Label\t" + label + "\n";
}

struct LaidOutCase {
    const char* name;
    std::function<void(const ScratchFolder&)> layOut;
    std::string argument; // relative to the folder
    std::string expected; // the whole output, "@" for the folder
};

// Lays out each case in a folder of its own and runs the tool on it from that folder.
void runCases(const std::vector<LaidOutCase>& cases, bool unprivileged = false) {
    for (const auto& c : cases) {
        ScratchFolder folder;
        if (unprivileged) openToEveryone(folder.path);
        c.layOut(folder);
        ToolOptions options;
        options.workingFolder = folder.path.string();
        options.unprivileged = unprivileged;
        const ToolRun run = runToolWith({c.argument}, options);
        EXPECT_EQ(run.out, inFolder(c.expected, folder)) << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

} // namespace

// XMP without properties is readable XMP: its path and no tag. Other content is no XMP.
TEST(Sidecar, ContentDecidesBetweenItsPathAndTheStatusRecord) {
    const std::string description = "<rdf:Description rdf:about=''/>";
    const struct {
        const char* name;
        std::string content;
        bool readable;
    } cases[] = {
        {"a description without properties in x:xmpmeta",
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF " + kRdfNamespace + ">" + description +
             "</rdf:RDF></x:xmpmeta>",
         true},
        {"a description without properties in a bare rdf:RDF",
         "<rdf:RDF " + kRdfNamespace + ">" + description + "</rdf:RDF>", true},
        {"an empty rdf:RDF in an xpacket wrapper",
         "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><rdf:RDF " + kRdfNamespace +
             "/><?xpacket end='w'?>",
         true},
        {"the bytes of a JPEG", jpegBytes(), false},
        {"plain text", "just some notes\n", false},
        {"XML that is no RDF", "<notes><note>text</note></notes>", false},
        {"an empty file", "", false},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        writeFile(folder / "photo.xmp", c.content);
        const ToolRun run = runTool({folder / "photo.ARW"});
        const std::string expected =
            kUnreadableOriginal +
            (c.readable ? "XMP sidecar\tFile / Path\t" + (folder / "photo.xmp").string() + "\n"
                        : kUnreadableSidecar);
        EXPECT_EQ(run.out, expected) << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
    }
}

// The original itself stays unreadable through its closing slash, while the sidecar is
// looked for beside the name before it.
TEST(Sidecar, LocationEndingInASlash) {
    const std::string label = labelPacket("L");
    runCases({
        {"a file named with a closing slash",
         [&](const ScratchFolder& f) {
             writeFile(f / "photo.jpg", jpegBytes());
             writeFile(f / "photo.xmp", label);
         },
         "photo.jpg/", kUnreadableOriginal + sidecarRecords("@/photo.xmp", "L")},
        {"several closing slashes",
         [&](const ScratchFolder& f) { writeFile(f / "photo.XMP", label); }, "photo.jpg//",
         kUnreadableOriginal + sidecarRecords("@/photo.XMP", "L")},
        {"a folder: read, refused by the service, then its sidecar",
         [&](const ScratchFolder& f) {
             mkdir((f / "shots").c_str(), 0755);
             writeFile(f / "shots.xmp", label);
         },
         "shots/", kUnreadableMetadata + sidecarRecords("@/shots.xmp", "L")},
        {"a name ending in .xmp is not skipped for its slash",
         [&](const ScratchFolder& f) { writeFile(f / "photo.xmp", label); }, "photo.xmp/",
         kUnreadableOriginal + sidecarRecords("@/photo.xmp", "L")},
    });
}

// An original that is itself an XMP file, on a file system that tells case apart: the
// candidate equal to its own path is skipped, the other one is looked for.
TEST(Sidecar, OriginalThatIsAnXmpFile) {
    const std::string self = labelPacket("self");
    const std::string other = labelPacket("other");
    runCases({
        {".XMP original with a separate .xmp file",
         [&](const ScratchFolder& f) {
             writeFile(f / "photo.XMP", self);
             writeFile(f / "photo.xmp", other);
         },
         "photo.XMP", kUnreadableMetadata + sidecarRecords("@/photo.xmp", "other")},
        {".XMP original alone", [&](const ScratchFolder& f) { writeFile(f / "photo.XMP", self); },
         "photo.XMP", kUnreadableMetadata},
        {".xmp original with a separate .XMP file",
         [&](const ScratchFolder& f) {
             writeFile(f / "photo.xmp", self);
             writeFile(f / "photo.XMP", other);
         },
         "photo.xmp", kUnreadableMetadata + sidecarRecords("@/photo.XMP", "other")},
    });
}

// Run without privileges, so that the permission bits bind also when the suite runs as
// root. The originals are missing: only the sidecar search differs.
TEST(Sidecar, PermissionCases) {
    const std::string label = labelPacket("L");
    runCases(
        {
            {"a sidecar that may not be read exists and ends the search",
             [&](const ScratchFolder& f) {
                 writeFile(f / "photo.xmp", label);
                 chmod((f / "photo.xmp").c_str(), 0);
                 writeFile(f / "photo.XMP", label);
             },
             "photo.ARW", kUnreadableOriginal + kUnreadableSidecar},
            {"a sidecar behind a folder that may not be searched does not exist",
             [&](const ScratchFolder& f) {
                 mkdir((f / "locked").c_str(), 0755);
                 writeFile(f / "locked/hidden.xmp", labelPacket("hidden"));
                 chmod((f / "locked").c_str(), 0700);
                 ASSERT_EQ(symlink((f / "locked/hidden.xmp").c_str(), (f / "photo.xmp").c_str()), 0);
                 writeFile(f / "photo.XMP", label);
             },
             "photo.ARW", kUnreadableOriginal + sidecarRecords("@/photo.XMP", "L")},
            {"an original and its sidecar in a folder that may not be searched",
             [&](const ScratchFolder& f) {
                 mkdir((f / "locked").c_str(), 0755);
                 writeFile(f / "locked/photo.jpg", jpegBytes());
                 writeFile(f / "locked/photo.xmp", label);
                 chmod((f / "locked").c_str(), 0600);
             },
             "locked/photo.jpg", kUnreadableOriginal},
            {"a sidecar in a folder that may be searched but not listed",
             [&](const ScratchFolder& f) {
                 mkdir((f / "hidden").c_str(), 0755);
                 writeFile(f / "hidden/photo.xmp", label);
                 chmod((f / "hidden").c_str(), 0711);
             },
             "hidden/photo.ARW", kUnreadableOriginal + sidecarRecords("@/hidden/photo.xmp", "L")},
        },
        true);
}
