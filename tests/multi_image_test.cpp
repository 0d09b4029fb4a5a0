// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image_fixtures.hpp"
#include "multi_image_fixtures.hpp"
#include "platform/image_source.hpp"
#include "platform/image_reading.hpp"

namespace {

using Dictionary = MetadataValue::Dictionary;

// Two pages whose second page's next-IFD offset points far past the end of the file.
FixtureBytes tiffChainLeavingTheFile() {
    FixtureBytes tiff = makeTiffPages({{1, 1}, {2, 2}});
    // Header, first IFD (2 + 8 * 12 + 4 = 102 bytes) and its single pixel put the second IFD at 8
    // + 102 + 1 = 111. Its next-IFD offset then lies at 111 + 2 + 96 = 209. Both sums follow the
    // layout of makeTiffPages and must change with it.
    const std::size_t secondIfd = 8 + 2 + 8 * 12 + 4 + 1;
    patchLittle32(tiff, secondIfd + 2 + 8 * 12, 0xFFFFFFF0);
    return tiff;
}

FixtureBytes truncatedGif() {
    FixtureBytes gif = makeAnimatedGif({10, 20, 30});
    // The last data block still announces three bytes but keeps only one, so the third frame is
    // begun and never completed.
    gif.erase(gif.end() - 4, gif.end()); // the trailer, terminator, two bytes of the last data
    return gif;
}

// A HEIF file of two images encoded by libheif, each with its own Exif; nothing when no
// encoder is at hand.
std::optional<FixtureBytes> makeTwoImageHeif(const std::filesystem::path& path) {
    // The first format with a usable encoder wins; a format whose encoder can't be obtained is
    // passed over for the next one.
    for (const auto format : {heif_compression_AV1, heif_compression_HEVC}) {
        if (!heif_have_encoder_for_format(format)) continue;
        // The context is freed on each way out of this scope, while the encoder, images and
        // handles below are released by hand.
        std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(),
                                                                       heif_context_free);
        heif_encoder* encoder = nullptr;
        if (heif_context_get_encoder_for_format(context.get(), format, &encoder).code !=
            heif_error_Ok)
            continue;
        // Size and model both differ between the images, so a test can tell which image a property
        // came from.
        const std::pair<int, const char*> images[] = {{64, "Primary"}, {32, "Second"}};
        for (const auto& [size, model] : images) {
            heif_image* image = nullptr;
            heif_image_create(size, size, heif_colorspace_YCbCr, heif_chroma_420, &image);
            for (const auto channel : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr}) {
                // With 4:2:0 chroma the Cb and Cr planes have half the width and height: 32 x 32
                // for the image of 64.
                const int side = channel == heif_channel_Y ? size : size / 2;
                heif_image_add_plane(image, channel, side, side, 8);
                int stride = 0;
                std::uint8_t* plane = heif_image_get_plane(image, channel, &stride);
                // Rows are filled one at a time because the stride may be larger than the visible
                // width.
                for (int row = 0; row < side; ++row)
                    std::fill_n(plane + row * stride, side, 0x80);
            }
            heif_image_handle* handle = nullptr;
            heif_context_encode_image(context.get(), image, encoder, nullptr, &handle);
            // The Exif block is attached through the handle of the image just encoded, so this has
            // to come before the handle is released.
            const Exiv2::Blob exif = encodeExif(model);
            heif_context_add_exif_metadata(context.get(), handle, exif.data(),
                                           static_cast<int>(exif.size()));
            heif_image_handle_release(handle);
            heif_image_release(image);
        }
        // Both images are encoded by now; releasing the encoder here, ahead of the write, also
        // covers the early return below.
        heif_encoder_release(encoder);
        if (heif_context_write_to_file(context.get(), path.c_str()).code != heif_error_Ok)
            return std::nullopt;
        // The file stays at the path after being read back, and the HEIF test opens it there.
        std::ifstream in(path, std::ios::binary);
        return FixtureBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return std::nullopt;
}

// A value deep in a property tree, by its keys joined with '/'; "absent" when missing.
std::string findRendered(const MetadataValue& tree, const std::string& path) {
    const MetadataValue* value = &tree;
    std::size_t from = 0;
    // Takes one key per round. For "{GIF}/DelayTime" the slash is at 5, so the first key is
    // "{GIF}" and from becomes 6; the next search finds no slash, the end (15) is used, and from =
    // 16 stops the loop. Without std::min, npos + 1 would wrap to 0 and start the path over. A
    // missing key ends the walk early with a null pointer.
    while (value != nullptr && from <= path.size()) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        value = findKey(*value, std::string_view(path).substr(from, slash - from));
        from = slash + 1;
    }
    return value != nullptr ? renderValue(*value) : "absent";
}

using Expectations = std::vector<std::pair<std::string, MetadataValue>>;

// One file and what must be read from it. The images list may be shorter than count, or empty:
// only the images it names have their properties compared, but the count is checked for each case.
struct MultiImageCase {
    const char* name;
    std::function<FixtureBytes()> make;
    std::size_t count;
    std::vector<Expectations> images; // for the first images, in index order
    Expectations container;
};

const MultiImageCase kMultiImageCases[] = {
    {"two TIFF pages of different sizes",
     [] {
         return makeTiffPages({{3, 2}, {5, 4}});
     },
     2,
     {{{"PixelWidth", 3}, {"PixelHeight", 2}, {"{TIFF}/ImageWidth", 3}},
      {{"PixelWidth", 5},
       {"PixelHeight", 4},
       {"Depth", 8},
       {"ColorModel", "Gray"},
       {"HasAlpha", false},
       {"{TIFF}/ImageWidth", 5},
       {"{TIFF}/StripOffsets", {}}}},
     {}},
    {"a TIFF chain that loops back to its first page",
     [] {
         // The third page's next offset leads back to the first, and a page already visited must
         // not be counted again, so the count stays 3.
         return makeTiffPages({{1, 1}, {2, 2}, {3, 3}}, 0);
     },
     3,
     {{{"PixelWidth", 1}}, {{"PixelWidth", 2}}, {{"PixelWidth", 3}}},
     {}},
    {"a TIFF chain leaving the file",
     tiffChainLeavingTheFile,
     2,
     {{{"PixelWidth", 1}}, {{"PixelWidth", 2}}},
     {}},
    {"a TIFF chain whose last page points at itself",
     [] {
         // The shortest loop: page 2 names itself as its successor, and must still be counted
         // once.
         return makeTiffPages({{1, 1}, {2, 2}}, 1);
     },
     2,
     {{{"PixelWidth", 1}}, {{"PixelWidth", 2}}},
     {}},
    {"a TIFF of more pages than any file is reported with",
     [] {
         // Five pages more than the limit are really present, so the count has to stop at
         // kMaxImageCount.
         return makeTiffPages(std::vector<PageSize>(kMaxImageCount + 5, PageSize{1, 1}));
     },
     kMaxImageCount,
     {},
     {}},
    {"an animated GIF of three frames",
     [] {
         // Delays are in hundredths of a second, so 10 and 20 read as 0.1 and 0.2. The delay of 0
         // is reported as 0.1, with the stored 0 kept in UnclampedDelayTime. Only the first frame
         // is written with transparency, hence the differing HasAlpha.
         return makeAnimatedGif({10, 20, 0});
     },
     3,
     {{{"{GIF}/DelayTime", 0.1}, {"{GIF}/UnclampedDelayTime", 0.1}, {"HasAlpha", true}},
      {{"{GIF}/DelayTime", 0.2},
       {"{GIF}/UnclampedDelayTime", 0.2},
       {"HasAlpha", false},
       {"PixelWidth", 2},
       {"ColorModel", "RGB"}},
      // No delay plays at a tenth of a second.
      {{"{GIF}/DelayTime", 0.1}, {"{GIF}/UnclampedDelayTime", 0.0}}},
     {{"{GIF}/LoopCount", 0}, {"{GIF}/HasGlobalColorMap", true}}},
    {"a GIF cut off in its last frame",
     truncatedGif,
     2,
     {{{"{GIF}/DelayTime", 0.1}}, {{"{GIF}/DelayTime", 0.2}}},
     {}},
    {"an animated PNG",
     [] {
         // Delays are fractions of a second. A denominator of 0 counts as 100, so 30/0 gives 0.3.
         return makeAnimatedPng({{1, 10}, {2, 10}, {30, 0}});
     },
     3,
     {{{"{PNG}/DelayTime", 0.1}, {"{PNG}/InterlaceType", 0}, {"PixelWidth", 1}},
      {{"{PNG}/DelayTime", 0.2}, {"PixelWidth", 1}, {"ColorModel", "Gray"}},
      {{"{PNG}/DelayTime", 0.3}}},
     {{"{PNG}/LoopCount", 2}}},
    {"an animated PNG claiming a million frames",
     [] {
         // The announced number is not believed beyond the frames found: 1,000,000 claimed, two
         // held, two reported.
         return makeAnimatedPng({{1, 10}, {2, 10}}, 1'000'000);
     },
     2,
     {},
     {}},
    {"an animated PNG claiming fewer frames than it holds",
     [] {
         // The opposite of the case above: three frames are held but two announced, and the
         // announcement is the limit.
         return makeAnimatedPng({{1, 10}, {2, 10}, {3, 10}}, 2);
     },
     2,
     {},
     {}},
    {"an animated WebP",
     [] {
         // Durations are in milliseconds and reported in seconds, so 250 becomes 0.25. The canvas
         // of 4 x 3 differs from the 1 x 1 frames, which keeps the container's size distinct from
         // a frame's.
         return makeAnimatedWebP({100, 250});
     },
     2,
     {{{"{WebP}/DelayTime", 0.1}}, {{"{WebP}/DelayTime", 0.25}}},
     {{"{WebP}/LoopCount", 5}, {"{WebP}/CanvasPixelWidth", 4}, {"{WebP}/CanvasPixelHeight", 3}}},
    {"a multi-picture JPEG",
     [] { return makeMultiPictureJpeg(); },
     2,
     {{{"{TIFF}/Model", "Left"}, {"PixelWidth", 1}},
      {{"{TIFF}/Model", "Right"}, {"PixelWidth", 1}, {"Depth", 8}, {"ColorModel", "Gray"}}},
     {}},
    {"a multi-picture index pointing past the end",
     [] { return makeMultiPictureJpeg(1000); },
     1,
     {},
     {}},
};

TEST(MultiImage, ReportsEachImageAndTheContainer) {
    for (const auto& testCase : kMultiImageCases) {
        SCOPED_TRACE(testCase.name);
        ScratchFolder folder;
        writeFile(folder / "file", testCase.make());
        // Capturing starts before the source is opened, so that messages written while opening or
        // reading the file are caught; even the damaged files must leave stderr empty.
        StderrCapture stderrCapture;
        CGImageSourceRef source = CGImageSourceCreateWithURL((folder / "file").string());
        ASSERT_TRUE(source);
        // A wrong count ends the whole test here, leaving the remaining cases unrun, since the
        // indexes used below rest on it.
        ASSERT_EQ(CGImageSourceGetCount(*source), testCase.count);
        for (std::size_t index = 0; index < testCase.images.size(); ++index) {
            SCOPED_TRACE("image " + std::to_string(index));
            const MetadataValue properties = CGImageSourceCopyPropertiesAtIndex(*source, index);
            // Both sides are compared as rendered text, so a missing key shows up as "absent" in
            // the failure message beside its path.
            for (const auto& [path, expected] : testCase.images[index])
                EXPECT_EQ(findRendered(properties, path), renderValue(expected)) << path;
        }
        const MetadataValue container = CGImageSourceCopyProperties(*source);
        for (const auto& [path, expected] : testCase.container)
            EXPECT_EQ(findRendered(container, path), renderValue(expected)) << path;
        EXPECT_TRUE(findKey(container, "FileSize") != nullptr);
        // Valid indexes run from 0 to count - 1, so count itself is the first one out of range: it
        // must yield an absent value and a null tree.
        EXPECT_TRUE(isAbsent(CGImageSourceCopyPropertiesAtIndex(*source, testCase.count)));
        EXPECT_EQ(CGImageSourceCopyMetadataAtIndex(*source, testCase.count), nullptr);
        EXPECT_EQ(stderrCapture.text(), "");
    }
}

// The XMP tag tree of a later image is built from that image's own metadata.
std::string findTagText(const ImageMetadata* metadata, const std::string& path) {
    // A missing tree and a missing tag give different texts, so a failed comparison tells which of
    // the two happened.
    if (metadata == nullptr) return "no tree";
    for (const auto& tag : metadata->tags) {
        if (tag.path == path) return describe(tag.value);
    }
    return "absent";
}

TEST(MultiImage, EachJpegOfAMultiPictureFileHasItsOwnTags) {
    ScratchFolder folder;
    writeFile(folder / "stereo.mpo", makeMultiPictureJpeg());
    CGImageSourceRef source = CGImageSourceCreateWithURL((folder / "stereo.mpo").string());
    ASSERT_TRUE(source);
    // The same tag is asked of both images. If the second were answered from the first image's
    // metadata, it would read "Left" too.
    EXPECT_EQ(findTagText(CGImageSourceCopyMetadataAtIndex(*source, 0).get(), "tiff:Model"),
              "Left");
    EXPECT_EQ(findTagText(CGImageSourceCopyMetadataAtIndex(*source, 1).get(), "tiff:Model"),
              "Right");
}

TEST(MultiImage, HeifImagesComeInFileOrderWithTheirOwnExif) {
    ScratchFolder folder;
    const std::optional<FixtureBytes> heif = makeTwoImageHeif(folder / "pair.heic");
    // Without an encoder there is nothing to read, so the test is skipped rather than failed.
    if (!heif) GTEST_SKIP() << "libheif has no encoder here";
    CGImageSourceRef source = CGImageSourceCreateWithURL((folder / "pair.heic").string());
    ASSERT_TRUE(source);
    ASSERT_EQ(CGImageSourceGetCount(*source), 2u);
    const MetadataValue first = CGImageSourceCopyPropertiesAtIndex(*source, 0);
    const MetadataValue second = CGImageSourceCopyPropertiesAtIndex(*source, 1);
    EXPECT_EQ(findRendered(first, "{TIFF}/Model"), renderValue("Primary"));
    EXPECT_EQ(findRendered(first, "PixelWidth"), renderValue(64));
    EXPECT_EQ(findRendered(second, "{TIFF}/Model"), renderValue("Second"));
    EXPECT_EQ(findRendered(second, "PixelWidth"), renderValue(32));
    // This count describes the whole file, yet it is read here from the second image's properties.
    EXPECT_EQ(findRendered(second, "{HEIF}/TopLevelImageCount"), renderValue(2));
    // The primary image is given as a zero-based index, so 0 is the 64-pixel image that was
    // encoded first.
    EXPECT_EQ(findRendered(CGImageSourceCopyProperties(*source), "PrimaryImage"), renderValue(0));
    EXPECT_EQ(findTagText(CGImageSourceCopyMetadataAtIndex(*source, 1).get(), "tiff:Model"),
              "Second");
}

} // namespace
