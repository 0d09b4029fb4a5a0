// SPDX-License-Identifier: GPL-2.0-or-later
// The whole report of HEIF files: files libheif's encoders write, with the records the tool
// gave when it read them through libheif, and hostile item structures.

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "heif_box_writer.hpp"
#include "libheif_fixtures.hpp"
#include "property_fixtures.hpp"
#include "tool_runner.hpp"

namespace {

// The file libheif writes with the first encoder it has (HEVC, else AV1), and the type
// identifier its brand gives; nothing without an encoder.
struct EncodedFile {
    FixtureBytes bytes;
    // Expected in the File / Type record.
    std::string type;
};

// The first format with an encoder decides. If that encoding fails, the result is empty and the
// next format is not tried. The list must hold at least one image, as the first one's bit depth is
// read.
std::optional<EncodedFile> encodeFixture(const std::vector<EncodedImage>& images) {
    for (const auto format : {heif_compression_HEVC, heif_compression_AV1}) {
        if (!heif_have_encoder_for_format(format)) continue;
        // This libaom aborts on high bit depths as libheif hands them over.
        if (format == heif_compression_AV1 && images.front().bitDepth > 8) return std::nullopt;
        std::string error;
        // The error text is not passed on: a failure gives an empty result, and the caller leaves
        // the case out.
        auto bytes = encodeWithLibheif(format, images, error);
        if (!bytes) return std::nullopt;
        return EncodedFile{std::move(*bytes),
                           format == heif_compression_HEVC ? "public.heic" : "public.avif"};
    }
    return std::nullopt;
}

// The folder object has to live until the tool has run. The name ends in .heic for AVIF bytes too,
// while the expected type is then public.avif, so the type in the report cannot follow from the
// extension.
ToolRun runOn(const FixtureBytes& bytes) {
    ScratchFolder folder;
    writeFile(folder / "image.heic", bytes);
    return runTool({folder / "image.heic"});
}

// A record is source, name and value, separated by TABs and ended by LF. PrimaryImage counts from
// 0 while the "Image N / " prefixes count from 1, so primary 1 is the image labelled "Image 2 / ".
std::string fileRecords(const std::string& type, std::size_t size, int primary) {
    return "Original\tFile / Type\t" + type + "\nOriginal\tFile / FileSize\t" +
           std::to_string(size) + "\nOriginal\tFile / PrimaryImage\t" + std::to_string(primary) +
           "\n";
}

// What every coded image of 8 bits in 4:2:0 states, between its alpha and its size.
std::string imageRecords(const std::string& prefix, int width, int height, int topLevel = 1,
                         const std::string& depth = "8", const std::string& alpha = "false",
                         int thumbnails = 0, const std::string& afterAlpha = "",
                         const std::string& afterSize = "") {
    // The prefix is empty for a file of one image and "Image N / " in a file of several.
    const std::string line = "Original\t" + prefix;
    // The order of the lines matters, because the report is compared as one text. afterAlpha is
    // the place for Orientation and afterSize that for ProfileName. Both are pasted in as they
    // are, so they must be complete records with source, prefix and LF.
    return line + "ColorModel\tRGB\n" + line + "Depth\t" + depth + "\n" + line + "HasAlpha\t" +
           alpha + "\n" + afterAlpha + line + "PixelHeight\t" + std::to_string(height) + "\n" +
           line + "PixelWidth\t" + std::to_string(width) + "\n" + afterSize + line +
           "HEIF / HasDepthImage\tfalse\n" + line + "HEIF / ThumbnailCount\t" +
           std::to_string(thumbnails) + "\n" + line + "HEIF / TopLevelImageCount\t" +
           std::to_string(topLevel) + "\n";
}

// The records of exifFor(model) and xmpTitled(title), the title left out when empty.
std::string metadataRecords(const std::string& prefix, const std::string& model,
                            const std::string& title) {
    // These records follow directly on those of imageRecords for the same prefix.
    const std::string line = "Original\t" + prefix;
    std::string records = line + "TIFF / Make\tFixture\n" + line + "TIFF / Model\t" + model + "\n" +
                          line + "TIFF / Orientation\t6\n";
    // The title is the one record here that needs an XMP packet.
    if (!title.empty()) records += line + "Metadata tags / dc:title[x-default]\t" + title + "\n";
    // The tiff: tags stem from the Exif data and not from the packet: they are expected for images
    // that carry Exif alone, and the image with XMP alone has just its title.
    return records + line + "Metadata tags / tiff:Orientation\t6\n" + line +
           "Metadata tags / tiff:Make\tFixture\n" + line + "Metadata tags / tiff:Model\t" + model +
           "\n";
}

// For files of one image. Where there are several, the cases write the record out with its image
// prefix.
const std::string kTurned = "Original\tOrientation\t6\n";

struct ReportCase {
    const char* name;
    std::vector<EncodedImage> images;
    // Counted from 0, as in the PrimaryImage record.
    int primary;
    std::string records; // after the file's records
};

// Each report as the tool wrote it when it read HEIF files through libheif.
std::vector<ReportCase> reportCases() {
    // The text given here is what the ProfileName record must show.
    const FixtureBytes profile = makeIccProfile("Fixture RGB");
    // A thumbnail raises ThumbnailCount but gets no records as an image of its own. An nclx
    // profile adds nothing: its case expects the same records as the plain image. Where a file has
    // several images, TopLevelImageCount repeats the file's total under each of them.
    return {
        {"one image", {{}}, 0, imageRecords("", 64, 48)},
        {"two images, the second primary",
         {{.width = 32, .height = 32}, {.primary = true}},
         1,
         imageRecords("Image 1 / ", 32, 32, 2) + imageRecords("Image 2 / ", 64, 48, 2)},
        {"an image with a thumbnail",
         {{.width = 128, .height = 96, .thumbnailBox = 32}},
         0,
         imageRecords("", 128, 96, 1, "8", "false", 1)},
        {"an image with alpha", {{.alpha = true}}, 0, imageRecords("", 64, 48, 1, "8", "true")},
        {"an image with an ICC profile",
         {{.icc = profile}},
         0,
         imageRecords("", 64, 48, 1, "8", "false", 0, "", "Original\tProfileName\tFixture RGB\n")},
        {"an image with an nclx profile", {{.nclx = true}}, 0, imageRecords("", 64, 48)},
        {"an image turned by irot, reported at its coded size",
         {{.orientation = heif_orientation_rotate_90_cw}},
         0,
         imageRecords("", 48, 64)},
        {"a 10-bit image with alpha and a thumbnail",
         {{.width = 96, .height = 64, .bitDepth = 10, .alpha = true, .thumbnailBox = 32}},
         0,
         imageRecords("", 96, 64, 1, "10", "true", 1)},
        {"one image with a profile, Exif and XMP",
         {{.icc = profile, .exif = exifFor("Only"), .xmp = xmpTitled("Only")}},
         0,
         imageRecords("", 64, 48, 1, "8", "false", 0, kTurned,
                      "Original\tProfileName\tFixture RGB\n") +
             metadataRecords("", "Only", "Only")},
        {"Exif and XMP per image",
         {{.exif = exifFor("First"), .xmp = xmpTitled("First")},
          {.width = 32,
           .height = 32,
           .exif = exifFor("Second"),
           .xmp = xmpTitled("Second"),
           .primary = true}},
         1,
         imageRecords("Image 1 / ", 64, 48, 2, "8", "false", 0,
                      "Original\tImage 1 / Orientation\t6\n") +
             metadataRecords("Image 1 / ", "First", "First") +
             imageRecords("Image 2 / ", 32, 32, 2, "8", "false", 0,
                          "Original\tImage 2 / Orientation\t6\n") +
             metadataRecords("Image 2 / ", "Second", "Second")},
        {"three images, the last with XMP alone",
         {{.exif = exifFor("A")},
          {.width = 16, .height = 16, .exif = exifFor("B")},
          {.width = 8, .height = 8, .xmp = xmpTitled("C")}},
         0,
         imageRecords("Image 1 / ", 64, 48, 3, "8", "false", 0,
                      "Original\tImage 1 / Orientation\t6\n") +
             metadataRecords("Image 1 / ", "A", "") +
             imageRecords("Image 2 / ", 16, 16, 3, "8", "false", 0,
                          "Original\tImage 2 / Orientation\t6\n") +
             metadataRecords("Image 2 / ", "B", "") + imageRecords("Image 3 / ", 8, 8, 3) +
             "Original\tImage 3 / Metadata tags / dc:title[x-default]\tC\n"},
    };
}

TEST(HeifReport, ReportsFilesLibheifWritesAsItDidThroughLibheif) {
    // Remembers whether any case ran at all. Single cases may drop out, such as the 10-bit one
    // when AV1 is the format in use, without the test counting as skipped.
    bool encoded = false;
    for (const auto& c : reportCases()) {
        SCOPED_TRACE(c.name);
        const auto file = encodeFixture(c.images);
        if (!file) continue;
        encoded = true;
        const ToolRun run = runOn(file->bytes);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // The size and the type are taken from the bytes just encoded, so the expectation does not
        // depend on how large a file the encoder makes.
        EXPECT_EQ(run.out, fileRecords(file->type, file->bytes.size(), c.primary) + c.records);
    }
    if (!encoded) GTEST_SKIP() << "libheif has no encoder here";
}

// --- Hostile item structures -------------------------------------------------------------

FixtureBytes exifItemData(std::uint32_t offset, const std::string& model) {
    // The layout of an Exif item: a big-endian offset, counted from the end of its four bytes,
    // then the TIFF structure. Zero is therefore the honest value, and anything larger points
    // further in or past the end.
    FixtureBytes data;
    appendBig32(data, offset);
    appendBytes(data, exifFor(model));
    return data;
}

// Item 2 describes image 1 through a "cdsc" reference, which is what ties the Exif to the image.
HeifFileLayout imageWithExif(FixtureBytes exif) {
    return {1,
            {{1, "hvc1", {1}, codedImage(64, 64)}, {2, "Exif", std::move(exif)}},
            {{"cdsc", 2, {1}}}};
}

// The image's items laid out as if the meta box were followed by a gigabyte: every extent
// lies past the end of the file.
FixtureBytes withExtentsPastTheFile(const HeifFileLayout& layout) {
    // The item data is really in the file; just the positions stated in the meta box are wrong. A
    // reader that looked for the data elsewhere would find the model and fail the comparison.
    FixtureBytes mdat;
    for (const auto& item : layout.items)
        appendBytes(mdat, item.data);
    return joinBytes({writeFileType(layout.brand),
                      writeBox("meta", writeHeifMetaPayload(layout, std::uint64_t{1} << 30)),
                      writeBox("mdat", mdat)});
}

FixtureBytes deflated(std::string_view text) {
    // Holds the buffer's capacity on the way in, the worst case for this input, and the length of
    // the zlib stream on the way out. The buffer is then cut to it, since leftover bytes would
    // become part of the item.
    uLongf size = compressBound(text.size());
    FixtureBytes packed(size);
    compress(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    packed.resize(size);
    return packed;
}

// An XMP packet is stored as a "mime" item known by its content type. The encoding is set apart
// from the data, so a case can pair any bytes with any encoding name.
HeifFileLayout imageWithXmp(FixtureBytes packet, std::string encoding) {
    HeifItemLayout xmp{2, "mime", std::move(packet), {}, false, "application/rdf+xml"};
    xmp.contentEncoding = std::move(encoding);
    return {1, {{1, "hvc1", {1}, codedImage(64, 64)}, xmp}, {{"cdsc", 2, {1}}}};
}

// Many coded images, each described by an Exif item of its own: the report stops at the
// image cap, reading only the items of the images it lists.
HeifFileLayout manyImagesWithExif(std::uint32_t images) {
    HeifFileLayout layout{1, {}};
    // The images take IDs 1 to n and the Exif items n + 1 to 2n, so no ID occurs twice. With
    // 50,000 images, image 1 is described by item 50,001 and the last one by item 100,000.
    for (std::uint32_t id = 1; id <= images; ++id)
        layout.items.push_back({id, "hvc1", {1}});
    for (std::uint32_t id = 1; id <= images; ++id) {
        layout.items.push_back({images + id, "Exif", exifItemData(0, "Many")});
        layout.references.push_back({"cdsc", images + id, {id}});
    }
    return layout;
}

// What remains when the metadata item is dropped: the image itself is still reported in full,
// without Orientation, TIFF or XMP records.
const std::string kPlainImage = imageRecords("", 64, 64);

TEST(HeifReport, ReadsHostileItemsPromptlyAndSilently) {
    const std::string packet = xmpTitled("Packed");
    FixtureBytes brokenStream = deflated(packet);
    // Half a stream may still inflate to some text. The case expects none of it in the report.
    brokenStream.resize(brokenStream.size() / 2);
    struct Case {
        const char* name;
        FixtureBytes file;
        std::string records; // after the file's records; the image and what it keeps
    };
    // An offset of 0xFFFFFFFF plus its four bytes would wrap to 3 in 32 bits and seem to lie
    // within the item. An item of nothing but its offset puts the TIFF structure exactly at the
    // end, with no bytes left. The intact deflated packet shows that the encoding is supported, so
    // the two cases after it are refused for the broken stream and the unknown name.
    const Case cases[] = {
        {"an Exif item whose offset lies past its end",
         writeHeifFile(imageWithExif(exifItemData(0x10000, "Past"))), kPlainImage},
        {"an Exif item whose offset is the largest there is",
         writeHeifFile(imageWithExif(exifItemData(0xFFFFFFFF, "Past"))), kPlainImage},
        {"an Exif item of nothing but its offset",
         writeHeifFile(imageWithExif(FixtureBytes{0, 0, 0, 0})), kPlainImage},
        {"iloc extents past the end of the file",
         withExtentsPastTheFile(imageWithExif(exifItemData(0, "Gone"))), kPlainImage},
        {"a deflated XMP item", writeHeifFile(imageWithXmp(deflated(packet), "deflate")),
         kPlainImage + "Original\tMetadata tags / dc:title[x-default]\tPacked\n"},
        {"a deflated XMP item broken off", writeHeifFile(imageWithXmp(brokenStream, "deflate")),
         kPlainImage},
        {"an XMP item of an encoding no reader knows",
         writeHeifFile(imageWithXmp(deflated(packet), "x-unknown")), kPlainImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runOn(c.file);
        // A damaged item is no failure of the run: the tool exits with 0 and writes nothing to the
        // error stream.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, fileRecords("public.heic", c.file.size(), 0) + c.records);
    }
}

TEST(HeifReport, ReadsAHundredThousandItemsPromptlyAndSilently) {
    // 50,000 images and as many Exif items make the hundred thousand.
    const FixtureBytes file = writeHeifFile(manyImagesWithExif(50'000));
    const ToolRun run = runOn(file);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The first 10,000 images, each with its Exif.
    const std::string last = "Original\tImage 10000 / HEIF / TopLevelImageCount\t50000\n"
                             "Original\tImage 10000 / TIFF / Make\tFixture\n";
    // The two records are searched as one text, so the Exif must follow directly on image 10,000.
    // The count still names all 50,000 images, though the list stops earlier.
    EXPECT_NE(run.out.find(last), std::string::npos);
    // Labels count from 1, so this would be the first image beyond the cap.
    EXPECT_EQ(run.out.find("Image 10001 /"), std::string::npos);
}

} // namespace
