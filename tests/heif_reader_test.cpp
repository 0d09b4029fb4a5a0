// SPDX-License-Identifier: GPL-2.0-or-later
// Our reading of HEIF files image by image, held to what libheif's context says of the same
// files: sizes, alpha, depths, thumbnails, profiles and the Exif and XMP each image carries.

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "heif_box_writer.hpp"
#include "image_fixtures.hpp"
#include "libheif_fixtures.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"
#include "visited_tags.hpp"

namespace {

std::string listExif(const Exiv2::ExifData& exif) {
    std::string text;
    for (const auto& datum : exif)
        text += " " + datum.key() + "=" + datum.toString();
    return text;
}

std::string listXmp(const XmpTree& xmp) {
    std::string text;
    for (const auto& tag : visitXmpTags(xmp))
        text += " " + tag.path + "=" + tag.shown;
    return text;
}

std::string listBytes(std::span<const std::uint8_t> bytes) {
    std::ostringstream out;
    out << bytes.size() << " bytes:";
    for (const std::uint8_t byte : bytes)
        out << " " << int{byte};
    return out.str();
}

// One image's facts as a line each, so that a disagreement shows as a difference of texts.
struct ImageFacts {
    std::int64_t width = 0, height = 0; // 0: not stated
    std::int64_t depth = -1;            // -1: not stated
    bool rgb = false, alpha = false, depthImage = false;
    std::int64_t thumbnails = -1, topLevel = -1;
    std::string icc, exif, xmp;
};

std::string describeImages(const std::vector<ImageFacts>& images, std::int64_t primary) {
    std::ostringstream out;
    out << "primary " << primary << "\n";
    for (const auto& image : images)
        out << "image " << image.width << "x" << image.height << " depth " << image.depth << " rgb "
            << image.rgb << " alpha " << image.alpha << " depth image " << image.depthImage
            << " thumbnails " << image.thumbnails << " top-level " << image.topLevel << "\n  icc "
            << image.icc << "\n  exif" << image.exif << "\n  xmp" << image.xmp << "\n";
    return out.str();
}

std::int64_t findInteger(const MetadataValue::Dictionary& properties, std::string_view key,
                         std::int64_t absent) {
    const auto found = properties.find(key);
    return found == properties.end() ? absent
                                     : static_cast<std::int64_t>(numberValue(found->second));
}

bool findFlag(const MetadataValue& value, std::string_view key) {
    const MetadataValue* found = findKey(value, key);
    return found != nullptr && describe(*found) == "true";
}

std::string describeOurs(const FileReading& reading) {
    std::vector<ImageFacts> images;
    for (const ImageReading& image : reading.images) {
        const auto& properties = image.properties;
        const MetadataValue heif = properties.count(kCGImagePropertyHEIFDictionary) != 0
                                       ? properties.at(kCGImagePropertyHEIFDictionary)
                                       : MetadataValue{};
        const MetadataValue* thumbnails = findKey(heif, "ThumbnailCount");
        const MetadataValue* topLevel = findKey(heif, "TopLevelImageCount");
        images.push_back(
            {findInteger(properties, kCGImagePropertyPixelWidth, 0),
             findInteger(properties, kCGImagePropertyPixelHeight, 0),
             findInteger(properties, kCGImagePropertyDepth, -1),
             properties.count(kCGImagePropertyColorModel) != 0,
             findFlag(MetadataValue(properties), kCGImagePropertyHasAlpha),
             findFlag(heif, "HasDepthImage"),
             thumbnails != nullptr ? static_cast<std::int64_t>(numberValue(*thumbnails)) : -1,
             topLevel != nullptr ? static_cast<std::int64_t>(numberValue(*topLevel)) : -1,
             listBytes(image.iccProfile), listExif(image.exif), listXmp(image.xmp)});
    }
    return describeImages(images, findInteger(reading.container, kCGImagePropertyPrimaryImage, -1));
}

// The first block that is not empty, as the report has always taken it.
const FixtureBytes* findFirstBlock(const std::vector<FixtureBytes>& blocks) {
    const auto found = std::find_if(blocks.begin(), blocks.end(),
                                    [](const FixtureBytes& block) { return !block.empty(); });
    return found != blocks.end() ? &*found : nullptr;
}

std::string describeLibheifs(const StructureView& view) {
    std::vector<ImageFacts> images;
    for (const ImageView& image : view.images) {
        Exiv2::ExifData exif;
        // libheif hands the block over whole: the TIFF structure follows a 4-byte offset.
        if (const FixtureBytes* block = findFirstBlock(image.exif); block && block->size() >= 4) {
            const std::uint64_t tiffAt = 4 + (std::uint64_t{(*block)[0]} << 24 | (*block)[1] << 16 |
                                              (*block)[2] << 8 | (*block)[3]);
            if (tiffAt < block->size())
                decodeExifBlock(ByteSpan(*block).subspan(static_cast<std::size_t>(tiffAt)), exif);
        }
        XmpTree xmp;
        if (const FixtureBytes* block = findFirstBlock(image.xmp)) decodeXmpPacket(*block, xmp);
        images.push_back({image.ispeWidth, image.ispeHeight, image.lumaBits, image.chromaBits > 0,
                          image.hasAlpha, image.hasDepth,
                          static_cast<std::int64_t>(image.thumbnails.size()),
                          static_cast<std::int64_t>(view.topLevel.size()), listBytes(image.icc),
                          listExif(exif), listXmp(xmp)});
    }
    const auto primary = std::find(view.topLevel.begin(), view.topLevel.end(), view.primary);
    return describeImages(images, primary - view.topLevel.begin());
}

void expectAgreement(ByteSpan file) {
    const StructureView theirs = viewWithLibheif(file);
    ASSERT_TRUE(theirs.read) << "libheif cannot read the file";
    EXPECT_EQ(describeOurs(readHeifFile(file, "public.heic")), describeLibheifs(theirs));
}

std::vector<EncodeCase> encodeCases() {
    FixtureBytes icc(132, 0);
    patchBig32(icc, 0, icc.size());
    std::copy_n("acsp", 4, icc.begin() + 36);
    return {
        {"one image", {{}}},
        {"two images, the second primary", {{.width = 32, .height = 32}, {.primary = true}}},
        {"an image with a thumbnail", {{.width = 128, .height = 96, .thumbnailBox = 32}}},
        {"an image with alpha", {{.alpha = true}}},
        {"an image with an ICC profile", {{.icc = icc}}},
        {"a 10-bit image with alpha and a thumbnail",
         {{.width = 96, .height = 64, .bitDepth = 10, .alpha = true, .thumbnailBox = 32}}},
        {"Exif and XMP per image",
         {{.exif = exifFor("First"), .xmp = xmpTitled("First")},
          {.width = 16, .height = 16, .exif = exifFor("Second"), .xmp = xmpTitled("Second")},
          {.width = 8, .height = 8, .icc = icc, .exif = exifFor("Third"), .primary = true}}},
    };
}

TEST(HeifReader, AgreesWithLibheifOnFilesItsEncodersWrite) {
    if (!forEachEncodedFile(encodeCases(), expectAgreement))
        GTEST_SKIP() << "libheif has no encoder here";
}

TEST(HeifReader, AgreesWithLibheifOnTheSampleFiles) {
    if (!forEachHeifSample(expectAgreement))
        GTEST_SKIP() << "no HEIF samples in " << IMGMETA_SAMPLES_DIR;
}

// --- What only our reading shows ---------------------------------------------------------

std::string findModel(const ImageReading& image) {
    const auto found = image.exif.findKey(Exiv2::ExifKey("Exif.Image.Model"));
    return found != image.exif.end() ? found->toString() : "(none)";
}

// One Exif item of about 30 MiB named by four images: the primary one takes it within a
// bound of its own; the others share one bound of 64 MiB, which holds it twice.
TEST(HeifReader, BoundsTheBytesTheImagesOtherThanThePrimaryTake) {
    FixtureBytes exif{0, 0, 0, 0};
    appendBytes(exif, exifFor("Shared"));
    exif.resize(30u << 20, 0);
    const FixtureBytes file = writeHeifFile({3,
                                             {{1, "hvc1", {1}, codedImage(8, 8)},
                                              {2, "hvc1", {1}, codedImage(8, 8)},
                                              {3, "hvc1", {1}, codedImage(8, 8)},
                                              {4, "hvc1", {1}, codedImage(8, 8)},
                                              {5, "Exif", exif}},
                                             {{"cdsc", 5, {4, 3, 2, 1}}}});
    const FileReading reading = readHeifFile(file, "public.heic");
    ASSERT_EQ(reading.images.size(), 4u);
    EXPECT_EQ(findModel(reading.images[0]), "Shared");
    EXPECT_EQ(findModel(reading.images[1]), "Shared");
    EXPECT_EQ(findModel(reading.images[2]), "Shared") << "the primary image";
    EXPECT_EQ(findModel(reading.images[3]), "(none)") << "past the shared bound";
}

std::vector<std::int64_t> findWidths(const FileReading& reading) {
    std::vector<std::int64_t> widths;
    for (const auto& image : reading.images)
        widths.push_back(findInteger(image.properties, kCGImagePropertyPixelWidth, 0));
    return widths;
}

TEST(HeifReader, ChoosesTheImagesItReports) {
    HeifFileLayout pastTheCap{static_cast<std::uint32_t>(kMaxImageCount + 2), {}};
    for (std::uint32_t id = 1; id <= kMaxImageCount + 2; ++id)
        pastTheCap.items.push_back({id, "hvc1", {1}});
    pastTheCap.items.back().properties = codedImage(77, 7);
    struct Case {
        const char* name;
        FixtureBytes file;
        std::vector<std::int64_t> widths;
        std::int64_t primary; // -1: no PrimaryImage
        std::int64_t topLevel;
    };
    const Case cases[] = {
        {"a primary image past the image cap, reported alone",
         writeHeifFile(pastTheCap),
         {77},
         0,
         static_cast<std::int64_t>(kMaxImageCount + 2)},
        // libheif gives no image for a primary one that is a thumbnail.
        {"a thumbnail named primary",
         writeHeifFile(
             {2,
              {{1, "hvc1", {1}, codedImage(64, 64)}, {2, "hvc1", {1}, codedImage(16, 16)}},
              {{"thmb", 2, {1}}}}),
         {},
         -1,
         -1},
        // Where libheif's handle states no size, the grid's output is the image's size.
        {"a grid without ispe",
         writeHeifFile({1,
                        {{1, "grid", writeGridPayload(1, 2, 100, 50), {}},
                         {2, "hvc1", {1}, codedImage(64, 64), true},
                         {3, "hvc1", {1}, codedImage(64, 64), true}},
                        {{"dimg", 1, {2, 3}}}}),
         {100},
         0,
         1},
        {"a size too large for libheif's int",
         writeHeifFile({1, {{1, "hvc1", {1}, codedImage(0x80000000u, 8)}}}),
         {0},
         0,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FileReading reading = readHeifFile(c.file, "public.heic");
        EXPECT_EQ(findWidths(reading), c.widths);
        EXPECT_EQ(findInteger(reading.container, kCGImagePropertyPrimaryImage, -1), c.primary);
        if (reading.images.empty()) continue;
        const MetadataValue& heif = reading.images[0].properties.at(kCGImagePropertyHEIFDictionary);
        EXPECT_EQ(describe(*findKey(heif, "TopLevelImageCount")), std::to_string(c.topLevel));
    }
}

} // namespace
