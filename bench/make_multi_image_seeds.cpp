// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the test suite's files of several images, its files of the still-image formats
// without Exif, its JPEG XL files (with a JUMBF superbox of their metadata boxes on its own),
// its CR3 file and its files of maker notes (an Apple note in a JPEG, a DNG keeping a Canon
// note, a moved Canon note, an MRW, a RAF, a CRW with a recipe trailer) and a binary property list into a folder, as fuzz seeds:
//   make_multi_image_seeds <folder>
#include <cstdio>
#include <string>

#include "image_fixtures.hpp"
#include "jxl_fixtures.hpp"
#include "maker_note_fixtures.hpp"
#include "multi_image_fixtures.hpp"
#include "still_format_fixtures.hpp"

namespace {

FixtureBytes makeNestedJumbf() {
    const FixtureBytes xmp =
        makeJumbfSuperbox(kJumbfXmlType, "xmp", {writeBox("xml ", makeXmpPacket("Seed"))});
    return makeJumbfSuperbox(kJumbfJsonType, "store", {writeBox("jumb", xmp)});
}

FixtureBytes makeJxlWithBoxes() {
    const Exiv2::Blob tiff = encodeExif("Seed");
    return makeJxl(
        {.alpha = true,
         .orientation = JXL_ORIENT_ROTATE_90_CW,
         .boxes = {{"Exif", makeJxlExifContents(FixtureBytes(tiff.begin(), tiff.end())), true},
                   {"xml ", makeXmpPacket("Seed"), false},
                   {"jumb", makeNestedJumbf(), true}}});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 64;
    }
    const std::filesystem::path folder = argv[1];
    const std::pair<const char*, FixtureBytes> seeds[] = {
        {"pages.tif", makeTiffPages({{3, 2}, {5, 4}, {1, 1}})},
        {"looping-pages.tif", makeTiffPages({{1, 1}, {2, 2}}, 0)},
        {"animated.gif", makeAnimatedGif({10, 20, 0})},
        {"animated.png", makeAnimatedPng({{1, 10}, {2, 10}, {30, 0}})},
        {"animated.webp", makeAnimatedWebP({100, 250})},
        {"stereo.jpg", makeMultiPictureJpeg()},
        {"two-images.ico", makeTwoImageIcon()},
        {"two-icons.icns", makeTwoIconIcns()},
        {"header.exr", makeExr()},
        {"two-parts.exr", makeTwoPartExr()},
        {"picture.hdr", makeRadiance()},
        {"pixels.ppm", makePpm()},
        {"pixels.pam", makePam()},
        {"pixels.tga", makeTga()},
        {"big-pages.tif", makeBigTiffPages({{3, 2}, {5, 4}})},
        {"boxes.jxl", makeJxlWithBoxes()},
        {"codestream.jxl", makeJxl({.colorChannels = 1})},
        {"jumbf-after-codestream.jxl",
         makeJxlContainer(makeJxl({}), {writeBox("jumb", makeNestedJumbf())})},
        {"superbox.jumbf", makeNestedJumbf()},
        {"canon.cr3", makeCr3()},
        {"big-endian.cr3", makeCr3({.littleEndian = false})},
        {"iphone.jpg", makeJpegWithMakerNote("Apple", makeAppleMakerNote(typicalAppleEntries()))},
        {"converted.dng", makeDngWithPrivateNote(true, false)},
        {"edited.jpg", makeJpegWithCanonExif(makeCanonExif(true, 40))},
        {"upper.mrw", makeMrw("MINOLTA CO.,LTD")},
        {"fujifilm.raf", makeRaf({{0x100, {4182, 6384}}, {0x111, {4000, 6024}}})},
        {"recipe.crw", makeCrw({{0xFFFF00F6, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"}})},
        {"cmtime.bplist", makeCMTimePlist()},
    };
    for (const auto& [name, bytes] : seeds) {
        writeFile(folder / name, bytes);
        if (!std::filesystem::exists(folder / name)) return 74;
    }
    return 0;
}
