// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "image_fixtures.hpp"
#include "maker_note_fixtures.hpp"
#include "platform/image_source.hpp"
#include "property_fixtures.hpp"

namespace {

using Dictionary = MetadataValue::Dictionary;

// What the service reports of the only image of a fixture written under the name.
struct Opened {
    // The defaults double as the answer for a file that gives no image source: empty type, count
    // 0, default properties and no tag paths. Tests of broken input rely on that count of 0.
    std::string type;
    std::size_t count = 0;
    MetadataValue properties;
    std::set<std::string> tagPaths;
};

// Writes the bytes to a file of the given name, opens it by path and copies out what the tests
// compare, so nothing in the result refers back to the file. The name matters because its
// extension reaches the service along with the bytes. Properties and tags are read at index 0
// whatever the count is.
Opened openFixture(const FixtureBytes& bytes, const std::string& name) {
    // Declared first and therefore destroyed last, so the folder object outlives the source that
    // was opened from a file inside it.
    ScratchFolder folder;
    writeFile(folder / name, bytes);
    // Has to stand before the source is created, so that messages written while opening are
    // captured as well as those from the later property and metadata calls.
    StderrCapture stderrCapture;
    Opened opened;
    const CGImageSourceRef source = CGImageSourceCreateWithURL((folder / name).string());
    // An unopened file is a normal outcome here and not a test failure: the caller sees the
    // defaults and judges them. This return also skips the stderr check below.
    if (!source) return opened;
    opened.type = *CGImageSourceGetType(*source);
    opened.count = CGImageSourceGetCount(*source);
    opened.properties = CGImageSourceCopyPropertiesAtIndex(*source, 0);
    // A source without metadata leaves the set empty, so a lookup of any path then answers false,
    // just as for a single missing tag.
    if (const CGImageMetadataRef metadata = CGImageSourceCopyMetadataAtIndex(*source, 0)) {
        for (const auto& tag : metadata->tags)
            opened.tagPaths.insert(tag.path);
    }
    // Every fixture that opens must do so silently. EXPECT, unlike ASSERT, records the failure and
    // carries on, so the caller still gets its result and can check the values too.
    EXPECT_EQ(stderrCapture.text(), "");
    return opened;
}

// Turns a lookup into text so that a present value and a missing key can be compared by the same
// EXPECT_EQ. A missing key gives the literal that kAbsent repeats; the two must stay equal.
std::string describe(const MetadataValue& properties, const char* key) {
    const MetadataValue* value = findKey(properties, key);
    return value != nullptr ? renderValue(*value) : "absent";
}

// Expected values go through the same renderValue as the reported ones in describe, so the tests
// don't depend on how a number or string is formatted. The parameter type of each of these three
// helpers picks the kind of MetadataValue that is built.
std::string integer(std::int64_t value) {
    return renderValue(MetadataValue(value));
}
std::string real(double value) {
    return renderValue(MetadataValue(value));
}
std::string text(const char* value) {
    return renderValue(MetadataValue(value));
}
// Expected text for a key that must not be reported at all, as opposed to one reported as zero or
// empty.
const std::string kAbsent = "absent";

// Built during static initialisation, before any test body runs, and shared by the BMP, Photoshop,
// JPEG 2000 and GIF cases. Those expect this same name back as ProfileName, so the two strings
// have to change together.
const FixtureBytes kProfile = makeIccProfile("Fixture RGB");

// ---- raw files ---------------------------------------------------------------------------

constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5, kUndefined = 7, kByte = 1;

// A DNG: IFD0 with a preview, its SubIFD the raw data, 3516 x 2328 with 16-bit samples;
// the crop where the case puts it.
FixtureBytes makeDng(bool littleEndian, bool cropInRaw, bool cropInPreview) {
    // The preview is 8 x 8 and marked as a reduced image by tag 254 = 1, so reporting its size
    // instead of the raw data's would show at once. The 1 that ends the entry for tag 330 is the
    // position of the raw directory in the list passed to makeTiffStructure.
    FixtureDirectory ifd0{{
        {254, kLong, {1}},
        {256, kShort, {8}},
        {257, kShort, {8}},
        {258, kShort, {8, 8, 8}},
        {262, kShort, {2}},
        asciiField(271, "Canon"),
        asciiField(272, "Fixture DNG"),
        {330, kLong, {0}, {}, 1},
        {50706, kByte, {1, 4, 0, 0}},
    }};
    FixtureDirectory raw{{
        {254, kLong, {0}},
        {256, kLong, {3516}},
        {257, kLong, {2328}},
        {258, kShort, {16}},
        {259, kShort, {1}},
        {262, kShort, {32803}},
        {277, kShort, {1}},
    }};
    // Tag 50720 is the largest in either directory, so appending it keeps the ascending tag order
    // that TIFF asks for. The raw crop is written as rationals, 3456/1 and 2304/1, while the
    // preview's uses shorts, so both encodings occur.
    if (cropInRaw) raw.fields.push_back({50720, kRational, {3456, 1, 2304, 1}});
    if (cropInPreview) ifd0.fields.push_back({50720, kShort, {6, 6}});
    return makeTiffStructure(littleEndian, tiffHeader(littleEndian), {ifd0, raw});
}

TEST(RawImageProperties, DngReportsTheDefaultCropOfItsMainImage) {
    struct Case {
        bool cropInRaw, cropInPreview;
        std::int64_t width, height;
    };
    // The third row is the trap: a crop of 6 x 6 that belongs to the preview must leave the raw
    // size of 3516 x 2328 alone. The fourth has both crops, and the raw directory's must win.
    const Case cases[] = {{true, false, 3456, 2304},
                          {false, false, 3516, 2328},
                          {false, true, 3516, 2328},
                          {true, true, 3456, 2304}};
    // Both byte orders run through all four crop cases, giving eight files; the trace names the
    // order and the crops so that a failure can be placed.
    for (bool littleEndian : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(littleEndian ? "II" : "MM") + (c.cropInRaw ? " crop" : "") +
                         (c.cropInPreview ? " preview crop" : ""));
            const Opened dng =
                openFixture(makeDng(littleEndian, c.cropInRaw, c.cropInPreview), "a.dng");
            EXPECT_EQ(dng.type, "com.adobe.raw-image");
            EXPECT_EQ(describe(dng.properties, "PixelWidth"), integer(c.width));
            EXPECT_EQ(describe(dng.properties, "PixelHeight"), integer(c.height));
            // Found by the stored size before the crop replaced it.
            EXPECT_EQ(describe(dng.properties, "Depth"), integer(16));
            EXPECT_EQ(describe(dng.properties, "ColorModel"), text("RGB"));
        }
    }
}

// A Panasonic RW2: IFD0 states the sensor with its borders and the bits per sample.
TEST(RawImageProperties, Rw2ReportsItsSensorInsideTheBordersAndItsDepth) {
    // The third byte is 0x55 where an ordinary TIFF has 42, so this header can't come from
    // tiffHeader.
    FixtureBytes header = {'I', 'I', 0x55, 0x00, 0, 0, 0, 0};
    const FixtureBytes rw2 = makeTiffStructure(true, header,
                                               {{{
                                                   {0x0002, kShort, {3000}},
                                                   {0x0003, kShort, {2000}},
                                                   {0x0004, kShort, {8}},
                                                   {0x0005, kShort, {12}},
                                                   {0x0006, kShort, {1992}},
                                                   {0x0007, kShort, {2988}},
                                                   {0x000A, kShort, {12}},
                                                   asciiField(271, "Panasonic"),
                                                   asciiField(272, "DMC-FIXTURE"),
                                               }}});
    // The borders are top 8, left 12, bottom 1992 and right 2988. The width is therefore 2988 - 12
    // = 2976 and the height 1992 - 8 = 1984, both smaller than the 3000 x 2000 sensor. The depth
    // of 12 comes from tag 0x000A, which happens to equal the left border.
    const Opened opened = openFixture(rw2, "a.rw2");
    EXPECT_EQ(opened.type, "com.panasonic.rw2-raw-image");
    EXPECT_EQ(describe(opened.properties, "PixelWidth"), integer(2976));
    EXPECT_EQ(describe(opened.properties, "PixelHeight"), integer(1984));
    EXPECT_EQ(describe(opened.properties, "Depth"), integer(12));
}

// Directory sizes are given height first: {4000, 6024} must come out as width 6024 and height
// 4000. Tag 0x111 is the cropped size and wins over 0x100, the full one. With only 0x100 present,
// the full 6384 x 4182 is not used and Exif's 6000 x 4000 is reported. The last row shows that
// size and depth are independent: without the FujiIFD the size is still found, but Depth is
// absent.
TEST(RawImageProperties, RafReportsTheCroppedSizeOfItsDirectoryAndTheDepthOfItsFujiIfd) {
    const struct {
        const char* name;
        FixtureBytes raf;
        std::string width;
        std::string height;
        std::string depth;
    } cases[] = {
        {"cropped and full size", makeRaf({{0x100, {4182, 6384}}, {0x111, {4000, 6024}}}), integer(6024),
         integer(4000), integer(14)},
        {"no cropped size: Exif's", makeRaf({{0x100, {4182, 6384}}}), integer(6000), integer(4000), integer(14)},
        {"raw data without a FujiIFD", makeRaf({{0x111, {4000, 6024}}}, false), integer(6024), integer(4000),
         kAbsent},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const Opened opened = openFixture(test.raf, "a.raf");
        EXPECT_EQ(opened.type, "com.fuji.raw-image");
        EXPECT_EQ(describe(opened.properties, "PixelWidth"), test.width);
        EXPECT_EQ(describe(opened.properties, "PixelHeight"), test.height);
        EXPECT_EQ(describe(opened.properties, "Depth"), test.depth);
    }
}

// A CR2: IFD0 to IFD3 in a chain, the Exif IFD with a Canon maker note, IFD3's strip a
// lossless JPEG stream of 14-bit samples.
FixtureBytes makeCr2(bool withSensorInfo) {
    // Start of image, then a lossless frame header (0xFFC3) of length 11 with precision 14, 16
    // rows, 32 columns and one component, then end of image. There is no scan data, so the depth
    // has to be read from the frame header without decoding. The tiny frame size also differs from
    // every size the test expects.
    const FixtureBytes stream = {0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x0B, 14,   0x00, 0x10,
                                 0x00, 0x20, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
    // Sixteen bytes: the 8-byte TIFF header, the CR2 mark with its version, and four zero bytes at
    // offset 12 that are filled in at the end.
    FixtureBytes header = {'I', 'I', 42, 0, 0, 0, 0, 0, 'C', 'R', 2, 0, 0, 0, 0, 0};
    FixtureDirectory exif{{{0xA002, kShort, {4000}}, {0xA003, kShort, {3000}}}};
    // Tag 37500 is lower than 0xA002, so it goes in at the front to keep the tags ascending.
    // Without this entry the maker note directory is still written below but nothing points to it,
    // which makes the Exif size the only one to be found.
    if (withSensorInfo) exif.fields.insert(exif.fields.begin(), {37500, kUndefined, {}, {}, 5});
    // Positions in this list matter. The first three directories name the next one in the chain
    // (1, 2, 3), IFD0's Exif entry points to position 4, and the maker note entry added above
    // points to position 5. Inserting a directory means renumbering all of these. The sensor entry
    // holds inclusive borders: left 52, top 19, right 3507, bottom 2322, so the crop is 3507 - 52
    // + 1 = 3456 by 2322 - 19 + 1 = 2304.
    const std::vector<FixtureDirectory> directories = {
        {{asciiField(271, "Canon"),
          asciiField(272, "Canon EOS FIXTURE"),
          {34665, kLong, {0}, {}, 4}},
         1},
        {{{259, kShort, {6}}}, 2},
        {{{256, kShort, {1}}, {257, kShort, {1}}, {259, kShort, {1}}}, 3},
        {{{259, kShort, {6}},
          {273, kLong, {0}, {}, -1, true},
          {279, kLong, {static_cast<std::uint32_t>(stream.size())}}}},
        exif,
        {{{0x00E0, kShort, {34, 3516, 2328, 1, 1, 52, 19, 3507, 2322, 0, 0, 0, 0, 0, 0, 0, 0}}}},
    };
    std::vector<std::uint32_t> offsets;
    FixtureBytes cr2 = makeTiffStructure(true, header, directories, stream, &offsets);
    // The header's second offset leads straight to IFD3. It can only be written now, because the
    // directory's place is known once the structure has been laid out.
    patchLittle32(cr2, 12, offsets[3]);
    return cr2;
}

TEST(RawImageProperties, Cr2ReportsCanonsSensorCropElseExifAndTheDepthOfItsSensorData) {
    struct Case {
        bool withSensorInfo;
        std::int64_t width, height;
    };
    // The two sizes differ in both dimensions, so neither source can stand in for the other
    // unnoticed. The depth is 14 in both cases because it comes from the strip, not from the maker
    // note.
    for (const Case& c : {Case{true, 3456, 2304}, Case{false, 4000, 3000}}) {
        SCOPED_TRACE(c.withSensorInfo ? "sensor info" : "Exif only");
        const Opened cr2 = openFixture(makeCr2(c.withSensorInfo), "a.cr2");
        EXPECT_EQ(cr2.type, "com.canon.cr2-raw-image");
        EXPECT_EQ(describe(cr2.properties, "PixelWidth"), integer(c.width));
        EXPECT_EQ(describe(cr2.properties, "PixelHeight"), integer(c.height));
        EXPECT_EQ(describe(cr2.properties, "Depth"), integer(14));
    }
}

// A Phase One IIQ: its raw block right after the TIFF header states the raw and the
// developed size; the TIFF chain holds two 1x1 stand-ins.
FixtureBytes makeIiq() {
    // The raw block starts at byte 8 with its own byte order mark, and offsets inside it count
    // from there and not from the start of the file.
    FixtureBytes header = {'I', 'I', 42, 0, 0, 0, 0, 0, 'I', 'I', 'I', 'I', 0x01, 'w', 'a', 'R'};
    // The block's mark and magic take 8 bytes and this offset 4, so the directory follows directly
    // at 12 within the block, which is byte 20 of the file.
    appendLittle32(header, 12); // the directory, from the block's start
    // The number of entries; it must match the array below.
    appendLittle32(header, 4);
    appendLittle32(header, 0);
    // 8000 x 6000 is the raw size and 7920 x 5940 the developed one. The test expects the second
    // pair.
    const std::uint32_t entries[][2] = {{0x108, 8000}, {0x109, 6000}, {0x10C, 7920}, {0x10D, 5940}};
    for (const auto& [tag, value] : entries) {
        appendLittle32(header, tag);
        appendLittle32(header, 1);
        appendLittle32(header, 4);
        appendLittle32(header, value);
    }
    return makeTiffStructure(true, header,
                             {{{{256, kShort, {1}},
                                {257, kShort, {1}},
                                asciiField(271, "Phase One"),
                                asciiField(272, "IQ180")},
                               1},
                              {{{256, kShort, {1}}, {257, kShort, {1}}}}});
}

TEST(RawImageProperties, PhaseOneIiqIsOneRawImageOfItsDevelopedSize) {
    // Named .tif on purpose of the case: the raw type has to come from the content. The two
    // chained directories would make two images in a plain TIFF, yet the count must be 1, and
    // their 1 x 1 size must not be reported.
    const Opened iiq = openFixture(makeIiq(), "a.tif");
    EXPECT_EQ(iiq.type, "com.phaseone.raw-image");
    EXPECT_EQ(iiq.count, 1u);
    EXPECT_EQ(describe(iiq.properties, "PixelWidth"), integer(7920));
    EXPECT_EQ(describe(iiq.properties, "PixelHeight"), integer(5940));
}

// A TIFF of a maker of one raw format is that raw when it holds sensor data, and reports
// the size Exif states for the developed image; with RGB samples it stays a TIFF.
TEST(RawImageProperties, OneFormatRawMakersAreToldBySensorDataAndTakeExifsSize) {
    struct Case {
        const char* make;
        std::uint32_t photometric;
        const char* type;
        std::int64_t width;
    };
    // IFD0 says 320 wide and Exif says 300, so the width tells which of them was used. The two
    // Leaf rows differ only in the photometric value: 32803 (sensor mosaic) gives the raw type and
    // 300, while 2 (RGB) gives public.tiff and 320. 34892 is linear raw data and counts as sensor
    // data too.
    const Case cases[] = {
        {"Leaf", 32803, "com.leafamerica.raw-image", 300},
        {"SEIKO EPSON CORP.", 32803, "com.epson.raw-image", 300},
        {"Kodak", 34892, "com.kodak.raw-image", 300},
        {"Leaf", 2, "public.tiff", 320},
    };
    for (bool littleEndian : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.make) + " " + std::to_string(c.photometric) +
                         (littleEndian ? " II" : " MM"));
            const FixtureBytes tiff =
                makeTiffStructure(littleEndian, tiffHeader(littleEndian),
                                  {{{{256, kShort, {320}},
                                     {257, kShort, {240}},
                                     {258, kShort, {16}},
                                     {262, kShort, {c.photometric}},
                                     asciiField(271, c.make),
                                     {34665, kLong, {0}, {}, 1}}},
                                   {{{0xA002, kShort, {300}}, {0xA003, kShort, {200}}}}});
            // The same file name serves every row, so the differing types can't be explained by
            // the extension.
            const Opened opened = openFixture(tiff, "a.mos");
            EXPECT_EQ(opened.type, c.type);
            EXPECT_EQ(describe(opened.properties, "PixelWidth"), integer(c.width));
            EXPECT_EQ(describe(opened.properties, "Depth"), integer(16));
        }
    }
}

// ---- BMP, Photoshop, JPEG 2000 -------------------------------------------------------------

TEST(ImageProperties, BmpReportsItsHeader) {
    struct Case {
        const char* name;
        FixtureBytes bmp;
        std::string depth, dpi, alpha, profile, height;
    };
    // Resolution is stored per metre and reported per inch: 2835 * 0.0254 = 72.009 and 3780 *
    // 0.0254 = 96.012, without rounding to 72 or 96. A stored 0 means no DPI keys. A height of -2
    // marks rows stored top down and is still reported as 2. Alpha follows the mask and not the
    // bit count: the 108-byte header has 32 bits but a zero mask, so HasAlpha is false.
    const Case cases[] = {
        {"core header", makeBmp(12, 8, 0), integer(8), kAbsent, "false", kAbsent, integer(2)},
        {"info header", makeBmp(40, 24, 2835), integer(24), real(2835 * 0.0254), "false", kAbsent,
         integer(2)},
        {"no resolution", makeBmp(40, 24, 0), integer(24), kAbsent, "false", kAbsent, integer(2)},
        {"top down", makeBmp(40, 24, 3780, 0, {}, -2), integer(24), real(3780 * 0.0254), "false",
         kAbsent, integer(2)},
        {"alpha mask", makeBmp(56, 32, 3780, 0xFF000000), integer(32), real(3780 * 0.0254), "true",
         kAbsent, integer(2)},
        {"no alpha mask", makeBmp(108, 32, 3780, 0), integer(32), real(3780 * 0.0254), "false",
         kAbsent, integer(2)},
        {"embedded profile", makeBmp(124, 32, 3780, 0xFF000000, kProfile), integer(32),
         real(3780 * 0.0254), "true", text("Fixture RGB"), integer(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened bmp = openFixture(c.bmp, "a.bmp");
        EXPECT_EQ(bmp.type, "com.microsoft.bmp");
        EXPECT_EQ(describe(bmp.properties, "PixelWidth"), integer(3));
        EXPECT_EQ(describe(bmp.properties, "PixelHeight"), c.height);
        EXPECT_EQ(describe(bmp.properties, "Depth"), c.depth);
        EXPECT_EQ(describe(bmp.properties, "DPIWidth"), c.dpi);
        EXPECT_EQ(describe(bmp.properties, "DPIHeight"), c.dpi);
        EXPECT_EQ(describe(bmp.properties, "HasAlpha"), c.alpha);
        EXPECT_EQ(describe(bmp.properties, "ProfileName"), c.profile);
        EXPECT_EQ(describe(bmp.properties, "ColorModel"), text("RGB"));
    }
}

TEST(ImageProperties, BmpHeadersThatBreakOffHoldNoImage) {
    const FixtureBytes whole = makeBmp(40, 24, 2835);
    // The file header takes 14 bytes and the info header 40, so a complete header ends at 54. The
    // lengths cut after the signature, exactly between the two headers, six bytes into the second,
    // and one byte before its end. Refusing to open the file and opening it with no images both
    // satisfy the count of 0.
    for (std::size_t length : {std::size_t{2}, std::size_t{14}, std::size_t{20}, std::size_t{53}}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(openFixture(FixtureBytes(whole.begin(),
                                           whole.begin() + static_cast<std::ptrdiff_t>(length)),
                              "a.bmp")
                      .count,
                  0u);
    }
}

TEST(ImageProperties, PhotoshopReportsItsHeaderResolutionAndProfile) {
    struct Case {
        const char* name;
        std::uint16_t mode, channels;
        std::uint32_t pixelsPerInch;
        FixtureBytes profile;
        std::string colorModel, dpi, profileName;
    };
    // Modes 3, 4 and 1 are RGB, CMYK and greyscale. The CMYK row has neither resolution nor
    // profile, so both keys must be absent rather than zero or empty; the other rows use different
    // resolutions, 300 and 72, to rule out a fixed default.
    const Case cases[] = {
        {"RGB", 3, 3, 300, kProfile, text("RGB"), real(300), text("Fixture RGB")},
        {"CMYK", 4, 4, 0, {}, text("CMYK"), kAbsent, kAbsent},
        {"greyscale", 1, 1, 72, kProfile, text("Gray"), real(72), text("Fixture RGB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened psd =
            openFixture(makePsd(c.mode, c.channels, c.pixelsPerInch, c.profile), "a.psd");
        EXPECT_EQ(psd.type, "com.adobe.photoshop-image");
        EXPECT_EQ(describe(psd.properties, "PixelWidth"), integer(5));
        EXPECT_EQ(describe(psd.properties, "PixelHeight"), integer(4));
        EXPECT_EQ(describe(psd.properties, "Depth"), integer(16));
        EXPECT_EQ(describe(psd.properties, "ColorModel"), c.colorModel);
        EXPECT_EQ(describe(psd.properties, "DPIWidth"), c.dpi);
        EXPECT_EQ(describe(psd.properties, "ProfileName"), c.profileName);
    }
}

TEST(ImageProperties, Jpeg2000ReportsItsHeaderBox) {
    struct Case {
        const char* name;
        std::uint8_t bits;
        FixtureBytes profile;
        std::uint16_t pixelsPerMetre;
        std::string dpi, profileName;
    };
    // The rows complement each other: the first has a resolution but no embedded profile, the
    // second a profile but a resolution of 0, which must give no DPI key. The depths of 12 and 8
    // show that the value is read from the file. 3780 per metre becomes 96.012 per inch.
    const Case cases[] = {
        {"sRGB", 12, {}, 3780, real(3780 * 0.0254), kAbsent},
        {"ICC", 8, kProfile, 0, kAbsent, text("Fixture RGB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened jp2 = openFixture(makeJp2(c.bits, c.profile, c.pixelsPerMetre), "a.jp2");
        EXPECT_EQ(jp2.type, "public.jpeg-2000");
        EXPECT_EQ(describe(jp2.properties, "PixelWidth"), integer(7));
        EXPECT_EQ(describe(jp2.properties, "PixelHeight"), integer(6));
        EXPECT_EQ(describe(jp2.properties, "Depth"), integer(c.bits));
        EXPECT_EQ(describe(jp2.properties, "ColorModel"), text("RGB"));
        EXPECT_EQ(describe(jp2.properties, "DPIWidth"), c.dpi);
        EXPECT_EQ(describe(jp2.properties, "ProfileName"), c.profileName);
    }
}

// ---- GIF and JPEG XMP ------------------------------------------------------------------------

constexpr char kGifXmp[] =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='4'/>"
    "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";

TEST(ImageProperties, GifTakesTheProfileAndXmpOfItsApplicationExtensions) {
    struct Case {
        const char* name;
        FixtureBytes profile;
        std::size_t blockSize;
        const char* xmp;
        std::string profileName;
        bool hasRating;
    };
    // The block size sets how the profile is cut into sub-blocks. At 100 it has to be joined from
    // several pieces, at 1 from single bytes, and 255 is the most that a GIF sub-block can hold.
    // Profile and XMP are also tried one without the other, so that finding one doesn't depend on
    // the other.
    const Case cases[] = {
        {"both", kProfile, 100, kGifXmp, text("Fixture RGB"), true},
        {"profile in one sub-block per byte", kProfile, 1, "", text("Fixture RGB"), false},
        {"XMP alone", {}, 255, kGifXmp, kAbsent, true},
        {"neither", {}, 255, "", kAbsent, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened gif =
            openFixture(makeGifWithExtensions(c.profile, c.blockSize, c.xmp), "a.gif");
        EXPECT_EQ(gif.count, 1u);
        EXPECT_EQ(describe(gif.properties, "ProfileName"), c.profileName);
        EXPECT_EQ(gif.tagPaths.contains("xmp:Rating"), c.hasRating);
        EXPECT_EQ(describe(gif.properties, "PixelWidth"), integer(1));
    }
}

// 32 characters, the fixed width of the GUID field at the head of an extended XMP chunk. A
// different length would shift the two numbers that follow it.
constexpr char kGuid[] = "0123456789ABCDEF0123456789ABCDEF";

// The GUID announced here is what ties the chunks to this packet. The rating of 3 deliberately
// differs from the 5 in the extended packet, so the output shows whose value was kept.
std::string mainPacket(const std::string& guid) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
           "xmlns:xmpNote='http://ns.adobe.com/xmp/note/' xmp:Rating='3' xmpNote:HasExtendedXMP='" +
           guid + "'/></rdf:RDF></x:xmpmeta>";
}

// photoshop:History occurs only in this packet, which makes its presence the sign that the chunks
// were joined. The rating conflicts with the main packet's.
const std::string kExtendedPacket =
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
    "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' "
    "xmlns:xmp='http://ns.adobe.com/xap/1.0/' photoshop:History='a long history' xmp:Rating='5'/>"
    "</rdf:RDF></x:xmpmeta>";

// The identifier is a string_view because it ends in a NUL that belongs to the segment and has to
// be copied with it.
void putApp1(FixtureBytes& segments, std::string_view identifier, const std::string& body) {
    FixtureBytes payload = textBytes(identifier);
    appendText(payload, body);
    appendJpegSegment(segments, 0xE1, payload);
}

// The stated full length and offset are kept apart from the range really copied, so that a case
// can make a chunk lie about its place or about the size of the whole.
struct ExtendedChunk {
    std::string guid;
    std::uint32_t fullLength;
    std::uint32_t offset;
    std::size_t from, length; // the part of the extended packet it carries
};

FixtureBytes makeJpegWithExtendedXmp(const std::string& announced,
                                     const std::vector<ExtendedChunk>& chunks) {
    FixtureBytes segments;
    // The length 29 is 28 characters plus the NUL. It is passed explicitly because a view built
    // from the bare literal would stop before that NUL; the 35 further down is 34 plus one for the
    // same reason.
    putApp1(segments, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29),
            mainPacket(announced));
    for (const ExtendedChunk& chunk : chunks) {
        std::string body = chunk.guid;
        for (std::uint32_t value : {chunk.fullLength, chunk.offset}) {
            // Writes each number as four bytes, highest first: 0x00000102 becomes 00 00 01 02.
            // With the GUID this puts 32 + 4 + 4 = 40 bytes before the packet text.
            for (int shift = 24; shift >= 0; shift -= 8)
                body += static_cast<char>(value >> shift);
        }
        body += kExtendedPacket.substr(chunk.from, chunk.length);
        putApp1(segments, std::string_view("http://ns.adobe.com/xmp/extension/\0", 35), body);
    }
    return withJpegSegments(makeJpeg(), segments);
}

TEST(ImageProperties, JpegJoinsItsExtendedXmpOnlyWhenTheChunksFitTogether) {
    const auto full = static_cast<std::uint32_t>(kExtendedPacket.size());
    // The second part is always taken as full - half, so an odd length loses no byte to the
    // division.
    const std::uint32_t half = full / 2;
    struct Case {
        const char* name;
        std::string announced;
        std::vector<ExtendedChunk> chunks;
        bool joined;
    };
    // A join needs the announced GUID, one agreed full length, and chunks that cover it exactly,
    // in any file order. Foreign chunks are skipped without spoiling the rest. The failing rows
    // miss narrowly: an offset of half + 1 leaves one byte uncovered, a first length of half + 1
    // overlaps by one. In the 0xFFFFFFFF row the chunks agree with each other but fall far short
    // of the stated length.
    const Case cases[] = {
        {"two chunks",
         kGuid,
         {{kGuid, full, 0, 0, half}, {kGuid, full, half, half, full - half}},
         true},
        {"chunks in reverse order",
         kGuid,
         {{kGuid, full, half, half, full - half}, {kGuid, full, 0, 0, half}},
         true},
        {"another GUID's chunk passed over",
         kGuid,
         {{kGuid, full, 0, 0, half},
          {std::string(32, 'F'), full, 0, 0, 4},
          {kGuid, full, half, half, full - half}},
         true},
        {"an offset that lies past its place",
         kGuid,
         {{kGuid, full, 0, 0, half}, {kGuid, full, half + 1, half, full - half}},
         false},
        {"overlapping chunks",
         kGuid,
         {{kGuid, full, 0, 0, half + 1}, {kGuid, full, half, half, full - half}},
         false},
        {"a gap", kGuid, {{kGuid, full, 0, 0, half}}, false},
        {"a full length that differs",
         kGuid,
         {{kGuid, full, 0, 0, half}, {kGuid, full + 1, half, half, full - half}},
         false},
        {"a full length past the chunks",
         kGuid,
         {{kGuid, 0xFFFFFFFF, 0, 0, half}, {kGuid, 0xFFFFFFFF, half, half, full - half}},
         false},
        {"chunks of another packet",
         std::string(32, 'E'),
         {{kGuid, full, 0, 0, half}, {kGuid, full, half, half, full - half}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened jpeg = openFixture(makeJpegWithExtendedXmp(c.announced, c.chunks), "a.jpg");
        // Stops the whole test, including the remaining rows, since the tag checks mean nothing
        // without an image.
        ASSERT_EQ(jpeg.count, 1u);
        EXPECT_TRUE(jpeg.tagPaths.contains("xmp:Rating"));
        EXPECT_EQ(jpeg.tagPaths.contains("photoshop:History"), c.joined);
        // The announcement is dropped once its promise is met and stays visible when the join
        // fails. The main packet's rating is expected either way, so bad chunks must not cost the
        // file its ordinary XMP.
        EXPECT_EQ(jpeg.tagPaths.contains("xmpNote:HasExtendedXMP"), !c.joined);
    }
}

// End to end: the main packet's own value wins over the extended packet's.
TEST(ImageProperties, ExtendedXmpIsReportedWithTheMainPacketsValuesFirst) {
    const auto full = static_cast<std::uint32_t>(kExtendedPacket.size());
    ScratchFolder folder;
    // Splits the packet at byte 100, with each offset equal to the place copied from, so the join
    // succeeds.
    writeFile(folder / "a.jpg",
              makeJpegWithExtendedXmp(
                  kGuid, {{kGuid, full, 0, 0, 100}, {kGuid, full, 100, 100, full - 100}}));
    const ToolRun run = runTool({(folder / "a.jpg").string()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Original\tMetadata tags / xmp:Rating\t3\n"), std::string::npos)
        << run.out;
    // Shows that the extended packet was really merged. Without this check, a rating of 3 could
    // also mean that the chunks had been ignored.
    EXPECT_NE(run.out.find("Original\tMetadata tags / photoshop:History\ta long history\n"),
              std::string::npos);
    // The losing value must not appear as a second row beside the winning one.
    EXPECT_EQ(run.out.find("xmp:Rating\t5"), std::string::npos);
}

} // namespace
