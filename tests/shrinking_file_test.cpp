// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "arw_builder.hpp"
#include "image_fixtures.hpp"
#include "maker_note_fixtures.hpp"
#include "text/utf8.hpp"
#include "status_records.hpp"
#include "tool_runner.hpp"

// Files that another process shortens while the tool reads them. The tool runs under a
// preload library (tests/shim/) that truncates a chosen file right after one of its
// mappings: a page past the new end then raises SIGBUS on its first read, which used to
// end the run with nothing written. The run must end normally with well-formed records.

namespace {


// Runs the tool on the original while the preload library cuts the file at `shrunk` to
// `length` bytes right after its `mapping`-th mapping (counted from 1).
ToolRun runWhileShrinking(const std::string& original, const std::string& shrunk,
                          std::size_t length, int mapping) {
    ToolOptions options;
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    options.environment = {
        std::string("LD_PRELOAD=") + IMGMETA_SHRINK_ON_MAP,
        "IMGMETA_SHRINK_FILE=" + shrunk,
        "IMGMETA_SHRINK_TO=" + std::to_string(length),
        "IMGMETA_SHRINK_AT=" + std::to_string(mapping),
        // An instrumented tool wants its sanitizer first among its libraries.
        std::string("ASAN_OPTIONS=") + (asanOptions != nullptr ? asanOptions : "") +
            ":verify_asan_link_order=0",
    };
    return runToolWith({original}, options);
}

// Empty when every line is a record: three fields of valid UTF-8 in a known section, and
// a line feed at the end; else the first line that is not.
std::string findMalformedRecord(const std::string& out) {
    if (!out.empty() && out.back() != '\n') return "no line feed at the end";
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::string section = line.substr(0, line.find('\t'));
        const bool known = section == "Original" || section == "Status" || section == "XMP sidecar";
        if (std::count(line.begin(), line.end(), '\t') != 2 || !known || !isValidUTF8(line))
            return line;
    }
    return {};
}

std::string fileBytes(const std::vector<unsigned char>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A JPEG whose XMP packet, with many keywords, spans several pages.
std::string jpegWithLargeXmp(const ScratchFolder& folder) {
    const std::string path = folder / "large.jpg";
    writeImageWithMetadata(path, makeJpeg(), Exiv2::ExifData(), Exiv2::IptcData());
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::XmpData xmp;
    for (int i = 0; i < 600; ++i)
        xmp["Xmp.dc.subject"] = "keyword number " + std::to_string(i);
    image->setXmpData(xmp);
    image->writeMetadata();
    return readFile(path);
}

std::string xmpWithManyKeywords() {
    std::string items;
    for (int i = 0; i < 600; ++i)
        items += "<rdf:li>keyword number " + std::to_string(i) + "</rdf:li>";
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' "
           "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:subject><rdf:Bag>" +
           items + "</rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>";
}

TEST(ShrinkingFile, RunEndsNormallyWithWhatCouldBeRead) {
    ScratchFolder fixtures;
    const std::string largeJpeg = jpegWithLargeXmp(fixtures);
    ASSERT_GT(largeJpeg.size(), 3 * 4096u);
    const std::string largeXmp = xmpWithManyKeywords();
    ASSERT_GT(largeXmp.size(), 3 * 4096u);
    const std::string arw = fileBytes(buildSyntheticARW(ArwLayout{}));
    const std::string cr3 = fileBytes(makeCr3({.xmp = largeXmp}));
    ASSERT_GT(cr3.size(), 3 * 4096u);

    const struct {
        const char* name;
        const char* original; // in the folder; written when it has content
        std::string content;
        const char* shrunk;      // the file that is cut
        std::string sidecar;     // photo.xmp, written when not empty
        std::size_t length;      // cut to
        int mapping;             // after its mapping number
        std::string expected;    // the whole output, when known
        std::string firstRecord; // else the first record, when known
    } cases[] = {
        {"the original emptied as soon as the service maps it", "photo.ARW", arw, "photo.ARW", "",
         0, 1, kUnreadableMetadata, ""},
        {"the original emptied when the shutter-count reader maps it", "photo.ARW", arw,
         "photo.ARW", "", 0, 2, "", "Original\tFile / Type\tcom.sony.arw-raw-image\n"},
        {"a JPEG cut inside its XMP packet", "photo.jpg", largeJpeg, "photo.jpg", "", 4096 + 100, 1,
         "", ""},
        {"a CR3 cut inside its XMP box", "photo.CR3", cr3, "photo.CR3", "", 4096 + 100, 1, "",
         "Original\tFile / Type\tcom.canon.cr3-raw-image\n"},
        {"a sidecar cut inside its packet", "photo.ARW", "", "photo.xmp", largeXmp, 4096 + 10, 1,
         kUnreadableOriginal + kUnreadableSidecar, ""},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        if (!c.content.empty()) writeFile(folder / c.original, c.content);
        if (!c.sidecar.empty()) writeFile(folder / "photo.xmp", c.sidecar);
        const ToolRun run =
            runWhileShrinking(folder / c.original, folder / c.shrunk, c.length, c.mapping);
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(findMalformedRecord(run.out), "") << c.name;
        if (!c.expected.empty()) {
            EXPECT_EQ(run.out, c.expected) << c.name;
        }
        if (!c.firstRecord.empty()) {
            EXPECT_TRUE(run.out.starts_with(c.firstRecord)) << c.name << ":\n" << run.out;
        }
        // The library did cut the file, so the run read a shortened file.
        EXPECT_EQ(std::filesystem::file_size(folder / c.shrunk), c.length) << c.name;
        EXPECT_EQ(run.out.find("ShutterCount"), std::string::npos) << c.name;
    }
}

} // namespace
