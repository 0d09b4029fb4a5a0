// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/heif_images.hpp"

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/isobmff_walker.hpp"
#include "heif_box_writer.hpp"
#include "libheif_fixtures.hpp"
#include "tiff_writer.hpp"

// The x265 encoder that libheif drives keeps one small allocation per encoder it opens and
// never frees it; the leak checker of the sanitizer build is told to pass over it.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by its exact C name, so neither the name nor the
    // linkage may change. The text after "leak:" is matched as a part of the module, function or
    // source name in a leak's stack, so leaks that never pass through that library are still
    // reported.
    return "leak:libx265.so\n";
}

namespace {

using namespace std::string_view_literals;

// A space goes before each value, not between them, so the result can follow a label directly and
// an empty list adds nothing: {2, 3} gives " 2 3".
template <typename T> std::string listed(const std::vector<T>& values) {
    std::ostringstream out;
    for (const auto& value : values)
        out << " " << value;
    return out.str();
}

// Each block is written with its length and its printable ASCII, with a dot for other bytes: {0,
// 0, 'A'} becomes " [3 bytes: ..A]". An empty block still leaves " [0 bytes: ]", so a list holding
// one differs from an empty list.
std::string listedBytes(const std::vector<FixtureBytes>& blocks) {
    std::ostringstream out;
    for (const auto& block : blocks) {
        out << " [" << block.size() << " bytes: ";
        for (const std::uint8_t byte : block)
            out << (byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.');
        out << "]";
    }
    return out.str();
}

// A text of every fact, so that a disagreement shows as a difference of two texts.
std::string describe(const StructureView& view) {
    // Two unreadable views give the same text, so a caller that compares texts has to rule that
    // case out first, as expectAgreement does.
    if (!view.read) return "unreadable\n";
    std::ostringstream out;
    out << "primary " << view.primary << "\ntop-level" << listed(view.topLevel) << "\n";
    for (const auto& image : view.images) {
        // The profile is copied into a vector of int further down because bytes sent to a stream
        // would come out as characters; as int they show as numbers, and a differing byte can be
        // found in the failure text.
        out << "image " << image.id << ": ispe " << image.ispeWidth << "x" << image.ispeHeight
            << ", alpha " << image.hasAlpha << ", depth " << image.hasDepth << ", bits "
            << image.lumaBits << "/" << image.chromaBits << "\n  thumbnails"
            << listed(image.thumbnails) << "\n  auxiliary" << listed(image.auxiliaryImages)
            << "\n  icc " << image.icc.size() << " bytes"
            << listed(std::vector<int>(image.icc.begin(), image.icc.end())) << "\n  nclx";
        // A missing nclx leaves the label bare, while one whose four values are zero prints " 0 0
        // 0 0", so the two cases stay apart.
        if (image.nclx) out << listed(std::vector<int>(image.nclx->begin(), image.nclx->end()));
        out << "\n  exif" << listedBytes(image.exif) << "\n  xmp" << listedBytes(image.xmp) << "\n";
    }
    return out.str();
}

// Gives one block per id, in the order of the ids. An item whose data cannot be read becomes an
// empty block instead of being dropped, so the count still matches the ids and the failure shows
// in the compared text.
std::vector<FixtureBytes> readItems(ByteSpan file, const HeifMeta& meta,
                                    const std::vector<std::uint32_t>& ids) {
    std::vector<FixtureBytes> blocks;
    for (const std::uint32_t id : ids) {
        std::vector<std::uint8_t> storage;
        const auto data = readHeifItemData(file, indexHeifItems(meta), id, storage, 1 << 24);
        // The bytes are copied out here because storage, which may hold them, ends with this pass
        // of the loop.
        blocks.push_back(data ? FixtureBytes(data->begin(), data->end()) : FixtureBytes{});
    }
    return blocks;
}

// Goes from the file to its meta box, the parsed meta, the item index and the image structure,
// then copies the facts into the same StructureView that viewWithLibheif fills. If a step gives
// nothing, the view is returned as it was made, since read is set only after the last step has
// succeeded.
StructureView viewWithOurReader(ByteSpan file) {
    StructureView view;
    const auto metaBox = findIsoBox(file, "meta");
    if (!metaBox) return view;
    const auto meta = readHeifMeta(metaBox->payload);
    if (!meta) return view;
    const HeifItemIndex index = indexHeifItems(*meta);
    const auto structure = readHeifImageStructure(index, file);
    if (!structure) return view;
    view.read = true;
    view.primary = structure->primaryId;
    view.topLevel = structure->topLevelIds;
    // The loop counts over topLevelIds, not over images: images runs parallel to it, but may hold
    // one more entry at the end for a primary image that is not top-level. That entry is left out
    // of the view, although view.primary still names it.
    for (std::size_t i = 0; i < structure->topLevelIds.size(); ++i) {
        const HeifImage& ours = structure->images[i];
        ImageView image;
        image.id = ours.id;
        // The view has a place for ispe sizes only. Extents worked out from a grid's payload are
        // therefore left out; copying them would report an ispe the file does not have.
        if (ours.extents && !ours.extentsFromGrid) {
            image.ispeWidth = static_cast<int>(ours.extents->width);
            image.ispeHeight = static_cast<int>(ours.extents->height);
        }
        image.hasAlpha = ours.hasAlpha;
        image.hasDepth = ours.hasDepth;
        image.thumbnails = ours.thumbnails;
        for (const auto& auxiliary : ours.auxiliaryImages)
            image.auxiliaryImages.push_back(auxiliary.id);
        // A depth that is not stated becomes -1, the value libheif's own bit depth calls return
        // when they cannot tell, so an unknown depth on both sides compares equal.
        image.lumaBits = ours.lumaBitDepth ? static_cast<int>(*ours.lumaBitDepth) : -1;
        image.chromaBits = ours.chromaBitDepth ? static_cast<int>(*ours.chromaBitDepth) : -1;
        image.icc.assign(ours.iccProfile.begin(), ours.iccProfile.end());
        // describe prints these four numbers without labels, so their order is what gives them
        // meaning: primaries, transfer, matrix, then 1 for full range or 0 for limited.
        if (ours.nclx)
            image.nclx = {{ours.nclx->colourPrimaries, ours.nclx->transferCharacteristics,
                           ours.nclx->matrixCoefficients, ours.nclx->fullRange ? 1 : 0}};
        // Exif and XMP are compared by content and not by item id, so picking the wrong item shows
        // only where the items' bytes differ; the fixtures give them different texts for that.
        image.exif = readItems(file, *meta, ours.exifItems);
        image.xmp = readItems(file, *meta, ours.xmpItems);
        view.images.push_back(std::move(image));
    }
    return view;
}

// The parsed meta goes into the caller's variable instead of a local one, so that whatever the
// structure refers to in it outlives this call. Callers keep both the file and meta alive for as
// long as they use the structure. The result is empty if the meta box is missing, cannot be parsed
// or yields no structure.
std::optional<HeifImageStructure> readStructure(const FixtureBytes& file,
                                                std::optional<HeifMeta>& meta) {
    const auto metaBox = findIsoBox(file, "meta");
    if (!metaBox) return std::nullopt;
    meta = readHeifMeta(metaBox->payload);
    if (!meta) return std::nullopt;
    return readHeifImageStructure(indexHeifItems(*meta), file);
}

void expectAgreement(ByteSpan file) {
    const StructureView theirs = viewWithLibheif(file);
    // This check has to come first: if neither reader could read the file, both texts would be
    // "unreadable" and the comparison would pass. A failed ASSERT leaves only this function, so a
    // calling loop goes on to its next file.
    ASSERT_TRUE(theirs.read) << "libheif cannot read the fixture";
    EXPECT_EQ(describe(viewWithOurReader(file)), describe(theirs));
}

// --- Files written by libheif's encoders -------------------------------------------------

FixtureBytes makeTinyTiff(std::string_view model) {
    // Builds a big-endian TIFF with one directory entry. The text offset of 26 is the sum of what
    // precedes it: 8 bytes of header, 2 of entry count, 12 of entry and 4 of next-directory
    // offset. A further entry would move it. For "Camera" the count is 7, as TIFF counts the
    // closing zero byte, and the whole is 33 bytes long.
    FixtureBytes tiff = tiffHeader(false, 42, 8);
    appendBig16(tiff, 1);
    appendTiffEntry(tiff, 0x0110, 2, static_cast<std::uint32_t>(model.size() + 1), 26, // Model
                    ByteOrder::bigEndian);
    appendBig32(tiff, 0);
    appendText(tiff, model);
    tiff.push_back(0);
    return tiff;
}

const std::string kXmpPacket =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>";

// Each case lists the images of one file, and a field that is not named keeps its default, so {{}}
// is a single image with nothing but defaults. The default size is 64x48, which the orientation
// test below relies on.
std::vector<EncodeCase> encodeCases() {
    // The smallest well-formed shape of a profile: the 128-byte ICC header and a 4-byte tag count
    // of zero, 132 bytes in all. The header begins with the profile's own size, big-endian, and
    // carries the signature "acsp" at byte 36.
    const FixtureBytes icc = [] {
        FixtureBytes profile(132, 0);
        patchBig32(profile, 0, profile.size());
        profile[36] = 'a';
        profile[37] = 'c';
        profile[38] = 's';
        profile[39] = 'p';
        return profile;
    }();
    return {
        {"one image", {{}}},
        {"two top-level images, the second primary",
         {{.width = 32, .height = 32}, {.primary = true}}},
        {"an image with a thumbnail", {{.width = 128, .height = 96, .thumbnailBox = 32}}},
        {"an image with alpha", {{.alpha = true}}},
        {"an image with an ICC profile", {{.icc = icc}}},
        {"an image with an nclx profile", {{.nclx = true}}},
        {"an image with Exif and XMP", {{.exif = makeTinyTiff("Camera"), .xmp = kXmpPacket}}},
        {"two images with their own Exif",
         {{.exif = makeTinyTiff("First")},
          {.width = 16, .height = 16, .exif = makeTinyTiff("Second"), .primary = true}}},
        {"a 10-bit image", {{.bitDepth = 10}}},
        {"a 10-bit image with alpha and a thumbnail",
         {{.width = 96, .height = 64, .bitDepth = 10, .alpha = true, .thumbnailBox = 32}}},
    };
}

TEST(HeifImages, AgreesWithLibheifOnFilesItsEncodersWrite) {
    // A false result means that nothing could be encoded, so the test is reported as skipped and
    // not as a pass that compared nothing.
    if (!forEachEncodedFile(encodeCases(), expectAgreement))
        GTEST_SKIP() << "libheif has no encoder here";
}

// libheif has no call that tells an image's rotation or mirroring; it turns the pixels it
// encodes so that irot and imir bring back the picture it was given, which is what the
// reading is checked against.
TEST(HeifImages, ReadsTheOrientationLibheifWrites) {
    // HEVC is taken if it can be encoded and AV1 otherwise. The check below therefore fails only
    // when libheif has neither encoder.
    const auto format = heif_have_encoder_for_format(heif_compression_HEVC) ? heif_compression_HEVC
                                                                            : heif_compression_AV1;
    if (!heif_have_encoder_for_format(format)) GTEST_SKIP() << "libheif has no encoder here";
    struct Case {
        heif_orientation orientation;
        std::optional<unsigned> rotation; // where one rotation alone is the only way to state it
        bool turned;
        bool mirrored;
    };
    // irot counts anticlockwise, so a clockwise turn of 90 degrees is expected as 270 and one of
    // 270 as 90. Where rotation is empty, a mirroring can be paired with different rotations to
    // give the same picture, so only the turned and mirrored flags are checked.
    const Case cases[] = {
        {heif_orientation_normal, 0, false, false},
        {heif_orientation_flip_horizontally, 0, false, true},
        {heif_orientation_rotate_180, 180, false, false},
        {heif_orientation_flip_vertically, std::nullopt, false, true},
        {heif_orientation_rotate_90_cw_then_flip_horizontally, std::nullopt, true, true},
        {heif_orientation_rotate_90_cw, 270, true, false},
        {heif_orientation_rotate_90_cw_then_flip_vertically, std::nullopt, true, true},
        {heif_orientation_rotate_270_cw, 90, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
        std::string error;
        // No size is given, so the picture handed to the encoder has the default 64x48, the
        // numbers expected at the end of the loop.
        const auto file = encodeWithLibheif(format, {{.orientation = c.orientation}}, error);
        ASSERT_TRUE(file) << error;
        std::optional<HeifMeta> meta;
        const auto structure = readStructure(*file, meta);
        ASSERT_TRUE(structure);
        const HeifImage& image = structure->images.at(structure->primaryIndex);
        ASSERT_TRUE(image.extents);
        const bool turned = image.rotation == 90 || image.rotation == 270;
        EXPECT_EQ(turned, c.turned);
        // For an empty expectation value_or hands back the rotation just read, which makes the
        // comparison hold; the other cases compare with the stated angle.
        EXPECT_EQ(c.rotation.value_or(image.rotation), image.rotation);
        // ispe gives the size before irot is applied, so a quarter turn swaps the sides. With a
        // rotation of 270 the stored image is 48 wide and 64 high, and its height is compared with
        // the 64 of the original width.
        EXPECT_EQ(turned ? image.extents->height : image.extents->width, 64u);
        EXPECT_EQ(turned ? image.extents->width : image.extents->height, 48u);
        EXPECT_EQ(image.mirrorAxis.has_value(), c.mirrored);
    }
}

// --- Files built item by item ----------------------------------------------------------

std::vector<FixtureBytes> withProperty(std::vector<FixtureBytes> properties, FixtureBytes more) {
    // The list came in by value, so the caller's own stays as it was. The new property goes last,
    // which matters because a later profile, nclx or ispe wins over an earlier one of its kind.
    properties.push_back(std::move(more));
    return properties;
}

HeifItemLayout hiddenTile(std::uint32_t id,
                          std::vector<FixtureBytes> properties = codedImage(64, 64)) {
    // The fields are id, type, data, properties and the hidden flag. One byte of data is enough,
    // since the tests compare what the boxes state and not decoded pixels.
    return {id, "hvc1", {1}, std::move(properties), true};
}

HeifItemLayout auxiliaryImage(std::uint32_t id, std::string_view type) {
    // The first argument of writeHvcC is the chroma format, and 0 means monochrome, as is usual
    // for alpha and depth. What kind of auxiliary image this is rests on the type in auxC alone;
    // an auxl reference must still tie it to its image.
    return {id, "hvc1", {2}, {writeHvcC(0, 8, 8), writeIspe(64, 64), writeAuxC(type)}};
}

HeifItemLayout exifItem(std::uint32_t id, std::string_view model) {
    // HEIF puts a 4-byte offset to the TIFF header in front of Exif data; zero says that the TIFF
    // follows at once.
    return {id, "Exif", joinBytes({FixtureBytes{0, 0, 0, 0}, makeTinyTiff(model)})};
}

// The content type is stated for the item and also appended to its data, so two items with
// different content types never hold equal bytes. If the text/plain item were taken for XMP, the
// view would show a block ending in "text/plain" and the comparison would fail.
HeifItemLayout xmpItem(std::uint32_t id, std::string_view contentType = "application/rdf+xml") {
    FixtureBytes packet;
    appendText(packet, kXmpPacket);
    appendText(packet, contentType);
    return {id, "mime", packet, {}, false, std::string(contentType)};
}

// A layout reads as the primary id, the items, the references and, where needed, the brand. A
// reference is its type, the item it starts from and the items it names: {"dimg", 1, {2, 3}} makes
// item 1 a derivation of tiles 2 and 3, and {"thmb", 2, {1}} makes item 2 a thumbnail of item 1.
struct BuiltCase {
    const char* name;
    HeifFileLayout layout;
};

// Structures libheif reads; each shows one rule of which images are top-level and what
// each image carries.
std::vector<BuiltCase> builtCases() {
    // These are not real profiles; they only have to be told apart, and they differ in both length
    // and content. A case that gives iccA to the grid and iccB to its tile thus shows which of the
    // two was taken: 4 bytes or 2.
    const FixtureBytes iccA{1, 2, 3, 4}, iccB{5, 6};
    return {
        {"items listed out of id order",
         {2,
          {{3, "hvc1", {1}, codedImage(10, 10)},
           {1, "hvc1", {1}, codedImage(20, 20)},
           {2, "hvc1", {1}, codedImage(30, 30)}}}},
        {"a hidden image is not top-level",
         {1, {{1, "hvc1", {1}, codedImage(10, 10)}, {2, "hvc1", {1}, codedImage(20, 20), true}}}},
        {"a grid of hidden tiles",
         {1,
          {{1, "grid", writeGridPayload(1, 2, 100, 50), {writeIspe(100, 50)}},
           hiddenTile(2),
           hiddenTile(3)},
          {{"dimg", 1, {2, 3}}}}},
        {"a grid in idat without ispe takes its first tile's bit depths",
         {1,
          {{1, "grid", writeGridPayload(1, 2, 100, 50), {}, false, "", true},
           hiddenTile(2, {writeHvcC(1, 10, 9), writeIspe(64, 64)}),
           hiddenTile(3)},
          {{"dimg", 1, {2, 3}}}}},
        {"tiles that are not hidden are top-level",
         {1,
          {{1, "grid", writeGridPayload(1, 2, 100, 50), {writeIspe(100, 50)}},
           {2, "hvc1", {1}, codedImage(64, 64)},
           {3, "hvc1", {1}, codedImage(64, 64)}},
          {{"dimg", 1, {2, 3}}}}},
        {"a grid with 32-bit output sizes",
         {1,
          {{1, "grid", writeGridPayload(2, 1, 70000, 64), {}}, hiddenTile(2), hiddenTile(3)},
          {{"dimg", 1, {2, 3}}}}},
        {"a grid takes its first tile's colour where it states none",
         {1,
          {{1,
            "grid",
            writeGridPayload(1, 2, 100, 50),
            {writeIspe(100, 50), writeColourNclx(1, 13, 6, false)}},
           hiddenTile(2, withProperty(codedImage(64, 64), writeColourProfile("prof", iccB))),
           hiddenTile(3)},
          {{"dimg", 1, {2, 3}}}}},
        {"a grid's own profile wins over its tile's",
         {1,
          {{1,
            "grid",
            writeGridPayload(1, 2, 100, 50),
            {writeIspe(100, 50), writeColourProfile("prof", iccA)}},
           hiddenTile(
               2, withProperty(withProperty(codedImage(64, 64), writeColourProfile("prof", iccB)),
                               writeColourNclx(9, 16, 9, true))),
           hiddenTile(3)},
          {{"dimg", 1, {2, 3}}}}},
        {"only the first tile's colour counts",
         {1,
          {{1, "grid", writeGridPayload(1, 2, 100, 50), {writeIspe(100, 50)}},
           hiddenTile(2),
           hiddenTile(3, withProperty(codedImage(64, 64), writeColourProfile("prof", iccB)))},
          {{"dimg", 1, {2, 3}}}}},
        {"bit depths through a grid of an identity image",
         {1,
          {{1, "grid", writeGridPayload(1, 1, 64, 64), {writeIspe(64, 64)}},
           {2, "iden", {}, {writeIspe(64, 64)}, true},
           hiddenTile(3,
                      {writeHvcC(1, 12, 12), writeIspe(64, 64), writeColourProfile("prof", iccB)})},
          {{"dimg", 1, {2}}, {"dimg", 2, {3}}}}},
        {"bit depths through an overlay",
         {1,
          {{1, "iovl", FixtureBytes(22, 0), {writeIspe(64, 64), writePixi({10, 10, 10})}},
           hiddenTile(2)},
          {{"dimg", 1, {2}}}}},
        {"the coding configuration wins over pixi",
         {1, {{1, "hvc1", {1}, withProperty(codedImage(64, 64), writePixi({10, 10, 10}))}}}},
        {"AV1 images",
         {1,
          {{1, "av01", {1}, {writeAv1C(0x1C | 0x40), writeIspe(64, 64)}},
           {2, "av01", {1}, {writeAv1C(0x60), writeIspe(32, 32)}}},
          {},
          "avif"}},
        {"thumbnails in id order",
         {3,
          {{3, "hvc1", {1}, codedImage(64, 64)},
           {2, "hvc1", {1}, codedImage(16, 16)},
           {1, "hvc1", {1}, codedImage(8, 8), true}},
          {{"thmb", 2, {3}}, {"thmb", 1, {3}}}}},
        {"a thumbnail named primary",
         {2,
          {{1, "hvc1", {1}, codedImage(64, 64)}, {2, "hvc1", {1}, codedImage(16, 16)}},
          {{"thmb", 2, {1}}}}},
        {"a thumbnail of another kind of item is no thumbnail",
         {1,
          {{1, "hvc1", {1}, codedImage(64, 64)}, {2, "jpeg", {1}, codedImage(16, 16)}},
          {{"thmb", 2, {1}}}}},
        {"alpha, depth and other auxiliary images",
         {1,
          {{1, "hvc1", {1}, codedImage(64, 64)},
           auxiliaryImage(2, kAuxiliaryAlphaHevc),
           auxiliaryImage(3, kAuxiliaryDepthHevc),
           auxiliaryImage(4, "urn:com:apple:photo:2020:aux:hdrgainmap")},
          {{"auxl", 2, {1}}, {"auxl", 3, {1}}, {"auxl", 4, {1}}}}},
        {"alpha and depth as MPEG-B names them",
         {1,
          {{1, "hvc1", {1}, codedImage(64, 64)},
           auxiliaryImage(2, kAuxiliaryAlpha),
           auxiliaryImage(3, kAuxiliaryDepth)},
          {{"auxl", 3, {1}}, {"auxl", 2, {1}}}}},
        {"a thumbnail's alpha is not the image's",
         {1,
          {{1, "hvc1", {1}, codedImage(64, 64)},
           {2, "hvc1", {1}, codedImage(16, 16)},
           auxiliaryImage(3, kAuxiliaryAlpha)},
          {{"thmb", 2, {1}}, {"auxl", 3, {2}}}}},
        {"an image both thumbnail and auxiliary",
         {1,
          {{1, "hvc1", {1}, codedImage(64, 64)}, auxiliaryImage(2, kAuxiliaryAlphaHevc)},
          {{"auxl", 2, {1}}, {"thmb", 2, {1}}}}},
        {"metadata in id order, XMP by content type",
         {1,
          {{1, "hvc1", {1}, codedImage(64, 64)},
           exifItem(2, "B"),
           xmpItem(3),
           exifItem(4, "A"),
           xmpItem(5, "text/plain")},
          {{"cdsc", 4, {1}}, {"cdsc", 5, {1}}, {"cdsc", 3, {1}}, {"cdsc", 2, {1}}}}},
        {"one Exif item for two images, referenced twice",
         {1,
          {{1, "hvc1", {1}, codedImage(64, 64)},
           {2, "hvc1", {1}, codedImage(32, 32)},
           exifItem(4, "Shared")},
          {{"cdsc", 4, {2}}, {"cdsc", 4, {1}}}}},
        {"a hidden Exif item still describes its image",
         {1,
          {{1, "hvc1", {1}, codedImage(64, 64)},
           [] {
               // exifItem has no parameter for the hidden flag, so it is set on a finished item
               // inside a lambda called on the spot.
               HeifItemLayout exif = exifItem(2, "Hidden");
               exif.hidden = true;
               return exif;
           }()},
          {{"cdsc", 2, {1}}}}},
        {"repeated properties: the last ispe, profile, nclx; the first hvcC",
         {1,
          {{1,
            "hvc1",
            {1},
            {writeHvcC(1, 8, 8), writeHvcC(1, 10, 10), writeIspe(64, 64), writeIspe(32, 16),
             writeColourProfile("rICC", iccB), writeColourProfile("prof", iccA),
             writeColourNclx(9, 16, 9, false), writeColourNclx(1, 13, 6, true)}}}}},
        {"the last auxC names the type",
         {1,
          {{1, "hvc1", {1}, codedImage(64, 64)},
           [] {
               // The item ends up with two auxC properties, depth first and alpha second. As the
               // last one names the type, the image is expected to have alpha and no depth; a
               // reader that stopped at the first would give the reverse.
               HeifItemLayout alpha = auxiliaryImage(2, kAuxiliaryDepthHevc);
               alpha.properties.push_back(writeAuxC(kAuxiliaryAlphaHevc));
               return alpha;
           }()},
          {{"auxl", 2, {1}}}}},
        {"item types libheif does not read as images",
         {1,
          {{1, "hvc1", {1}, codedImage(64, 64)},
           {2, "jpeg", {1}, codedImage(8, 8)},
           {3, "unci", {1}, codedImage(8, 8)},
           {4, "avc1", {1}, codedImage(8, 8)},
           {5, "vvc1", {1}, {writeIspe(8, 8)}},
           {6, "iden", {}, {writeIspe(64, 64)}},
           {7, "xxxx", {1}, codedImage(8, 8)}},
          {{"dimg", 6, {1}}}}},
        {"32-bit item ids",
         {0x10002,
          {{0x10001, "hvc1", {1}, codedImage(64, 64)},
           {0x10002, "hvc1", {1}, codedImage(32, 32)},
           exifItem(0x10003, "Wide")},
          {{"cdsc", 0x10003, {0x10002}}}}},
    };
}

TEST(HeifImages, AgreesWithLibheifOnBuiltStructures) {
    for (const auto& c : builtCases()) {
        SCOPED_TRACE(c.name);
        // expectAgreement takes a span, so the bytes need a named owner that lives through the
        // call.
        const FixtureBytes file = writeHeifFile(c.layout);
        expectAgreement(file);
    }
}

// --- What only our reading shows ------------------------------------------------------

TEST(HeifImages, GivesNoImagesWithoutAPrimaryImage) {
    // Starts from a file that differs from a readable one in nothing but the handler, so a refusal
    // can be put down to the handler alone.
    FixtureBytes otherHandler = writeHeifFile({1, {{1, "hvc1", {1}, codedImage(8, 8)}}});
    const std::string_view picture = "pict";
    const auto at =
        std::search(otherHandler.begin(), otherHandler.end(), picture.begin(), picture.end());
    // "mdir" is as long as "pict", so it can be written over it without changing a box size or an
    // offset. The first "pict" in the file has to be the handler's, and the search has to find it,
    // as its result is used unchecked.
    std::copy_n("mdir", 4, at);
    struct Case {
        const char* name;
        FixtureBytes file;
    };
    // Apart from the handler case, each row spoils the primary item in one way: hidden, absent (5
    // where only item 1 exists), metadata instead of an image, or an image type that is not read.
    // Where an ordinary image stands beside it, it must not be taken in its place.
    const Case cases[] = {
        {"a hidden primary image", writeHeifFile({1, {{1, "hvc1", {1}, codedImage(8, 8), true}}})},
        {"a primary item that is missing",
         writeHeifFile({5, {{1, "hvc1", {1}, codedImage(8, 8)}}})},
        {"a primary item that is no image",
         writeHeifFile({2, {{1, "hvc1", {1}, codedImage(8, 8)}, exifItem(2, "X")}})},
        {"a primary item of a type libheif does not read",
         writeHeifFile({1, {{1, "jpeg", {1}, codedImage(8, 8)}}})},
        {"a handler other than pict", otherHandler},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<HeifMeta> meta;
        EXPECT_FALSE(readStructure(c.file, meta));
        // libheif is asked as well, so the strictness checked here stays tied to what libheif
        // itself does.
        EXPECT_FALSE(viewWithLibheif(c.file).read);
    }
}

// Where libheif refuses a file, the structure is still read: each item linked to each
// image it names.
TEST(HeifImages, ReadsWhatLibheifRefusesLeniently) {
    // The references are wrong in several ways: thumbnail 3 and Exif 5 each name two images,
    // auxiliary 4 and Exif 6 name an item 9 that does not exist, and image 1 has a cdsc reference
    // pointing at the Exif item. Item 4 also lacks an auxC.
    const HeifFileLayout layout{1,
                                {{1, "hvc1", {1}, codedImage(64, 64)},
                                 {2, "hvc1", {1}, codedImage(32, 32)},
                                 {3, "hvc1", {1}, codedImage(8, 8)},
                                 {4, "hvc1", {1}, {writeHvcC(0, 8, 8), writeIspe(64, 64)}},
                                 exifItem(5, "Both"),
                                 exifItem(6, "Lost")},
                                {{"thmb", 3, {1, 2}},
                                 {"auxl", 4, {1, 9}},
                                 {"cdsc", 5, {1, 2}},
                                 {"cdsc", 6, {9}},
                                 {"cdsc", 1, {5}}}};
    const FixtureBytes file = writeHeifFile(layout);
    // The test rests on libheif refusing this file. Should a libheif accept it, this stops the
    // test, as the layout then belongs among the built cases.
    ASSERT_FALSE(viewWithLibheif(file).read);
    std::optional<HeifMeta> meta;
    const auto structure = readStructure(file, meta);
    ASSERT_TRUE(structure);
    // Items 3 and 4 are missing here because their references make them a thumbnail and an
    // auxiliary image, even though one of the two names a missing item as well.
    EXPECT_EQ(structure->topLevelIds, (std::vector<std::uint32_t>{1, 2}));
    ASSERT_EQ(structure->images.size(), 2u);
    for (const auto& image : structure->images) {
        SCOPED_TRACE(image.id);
        EXPECT_EQ(image.thumbnails, std::vector<std::uint32_t>{3});
        // Item 6 describes only the missing item 9 and so turns up nowhere, and the reference from
        // image 1 to item 5 adds no second entry.
        EXPECT_EQ(image.exifItems, std::vector<std::uint32_t>{5});
    }
    ASSERT_EQ(structure->images[0].auxiliaryImages.size(), 1u);
    EXPECT_EQ(structure->images[0].auxiliaryImages[0].id, 4u);
    EXPECT_EQ(structure->images[0].auxiliaryImages[0].type, "")
        << "an auxiliary image without auxC";
    // Without an auxC the type is empty, so the image is listed as auxiliary but does not count as
    // alpha.
    EXPECT_FALSE(structure->images[0].hasAlpha);
}

// Properties are read once per item and shared: every grid of one tile, every image of one
// auxiliary image, sees the same facts.
TEST(HeifImages, SharesOneItemsPropertiesAmongTheImagesNamingIt) {
    // The primary id 1 is only a start value, replaced once the grids exist: item 1 is the depth
    // image, and item 2 the hidden tile that all ten grids share.
    HeifFileLayout layout{
        1,
        {auxiliaryImage(1, kAuxiliaryDepth),
         hiddenTile(2, {writeHvcC(1, 10, 10), writeColourProfile("prof", FixtureBytes{7})})}};
    // The same list serves as the targets of the depth image's reference and as the expected
    // top-level ids, so the two cannot drift apart.
    std::vector<std::uint32_t> grids;
    for (std::uint32_t id = 10; id < 20; ++id) {
        layout.items.push_back({id, "grid", writeGridPayload(1, 1, 8, 8), {writeIspe(8, 8)}});
        layout.references.push_back({"dimg", id, {2}});
        grids.push_back(id);
    }
    layout.primary = 10;
    layout.references.push_back({"auxl", 1, grids});
    const FixtureBytes file = writeHeifFile(layout);
    std::optional<HeifMeta> meta;
    const auto structure = readStructure(file, meta);
    ASSERT_TRUE(structure);
    EXPECT_EQ(structure->topLevelIds, grids);
    for (const auto& image : structure->images) {
        SCOPED_TRACE(image.id);
        EXPECT_TRUE(image.hasDepth);
        // The grids themselves state no coding configuration and no profile, so the depth of 10
        // and the one profile byte can come only from tile 2. Each grid must see them, not just
        // the first to ask.
        EXPECT_EQ(image.lumaBitDepth, 10u);
        EXPECT_EQ(image.iccProfile.size(), 1u);
    }
}

TEST(HeifImages, ReadsAGridWithoutIspeByItsOutputSize) {
    // The tiles are 64x64, so two by two they cover 128x128. The output size of 120x90 differs
    // from that and from a single tile, which shows that it was read from the grid's payload.
    const FixtureBytes file = writeHeifFile({1,
                                             {{1, "grid", writeGridPayload(2, 2, 120, 90), {}},
                                              hiddenTile(2),
                                              hiddenTile(3),
                                              hiddenTile(4),
                                              hiddenTile(5)},
                                             {{"dimg", 1, {2, 3, 4, 5}}}});
    std::optional<HeifMeta> meta;
    const auto structure = readStructure(file, meta);
    ASSERT_TRUE(structure);
    ASSERT_EQ(structure->images.size(), 1u);
    const HeifImage& grid = structure->images[0];
    ASSERT_TRUE(grid.extents);
    EXPECT_EQ(grid.extents->width, 120u);
    EXPECT_EQ(grid.extents->height, 90u);
    // viewWithOurReader depends on this flag to keep such a size from passing for an ispe.
    EXPECT_TRUE(grid.extentsFromGrid);
    EXPECT_EQ(grid.itemType, "grid");
}

TEST(HeifImages, ReadsTheOrientationAndChromaFormat) {
    // Two irot properties are given to show that the first one counts, unlike ispe, where the last
    // does. irot holds quarter turns, so 2 is 180 degrees, and the 1 after it would have given 90.
    const FixtureBytes file = writeHeifFile(
        {1,
         {{1,
           "hvc1",
           {1},
           {writeHvcC(2, 8, 8), writeIspe(64, 48), writeIrot(2), writeIrot(1), writeImir(1)}}}});
    std::optional<HeifMeta> meta;
    const auto structure = readStructure(file, meta);
    ASSERT_TRUE(structure);
    const HeifImage& image = structure->images.at(0);
    EXPECT_EQ(image.rotation, 180u) << "the first irot";
    EXPECT_EQ(image.mirrorAxis, 1u);
    EXPECT_EQ(image.chromaFormat, 2u);
}

TEST(HeifImages, TakesPixiWhereThereIsNoCodingConfiguration) {
    // The images are of type vvc1 and carry no coding configuration, which leaves pixi as the
    // source of the depths. Its first channel gives luma and its second chroma: {10, 12, 12} reads
    // as 10 and 12, {16} has no chroma, and without pixi both stay unknown.
    const FixtureBytes file =
        writeHeifFile({1,
                       {{1, "vvc1", {1}, {writeIspe(8, 8), writePixi({10, 12, 12})}},
                        {2, "vvc1", {1}, {writeIspe(8, 8), writePixi({16})}},
                        {3, "vvc1", {1}, {writeIspe(8, 8)}}}});
    std::optional<HeifMeta> meta;
    const auto structure = readStructure(file, meta);
    ASSERT_TRUE(structure);
    ASSERT_EQ(structure->images.size(), 3u);
    EXPECT_EQ(structure->images[0].lumaBitDepth, 10u);
    EXPECT_EQ(structure->images[0].chromaBitDepth, 12u);
    EXPECT_EQ(structure->images[1].lumaBitDepth, 16u);
    EXPECT_EQ(structure->images[1].chromaBitDepth, std::nullopt);
    EXPECT_EQ(structure->images[2].lumaBitDepth, std::nullopt);
}

TEST(HeifImages, EndsALoopOfDerivedImages) {
    // Grid 1 is derived from item 2, and item 2 from grid 1 again. Neither states a depth, so the
    // search goes from one to the other and must notice that it has come round; otherwise the test
    // would not return.
    const FixtureBytes file =
        writeHeifFile({1,
                       {{1, "grid", writeGridPayload(1, 1, 8, 8), {writeIspe(8, 8)}},
                        {2, "iden", {}, {writeIspe(8, 8)}, true}},
                       {{"dimg", 1, {2}}, {"dimg", 2, {1}}}});
    std::optional<HeifMeta> meta;
    const auto structure = readStructure(file, meta);
    ASSERT_TRUE(structure);
    // A loop costs only the fact being looked for: the depth stays unknown, while the image and
    // the structure are still given.
    EXPECT_EQ(structure->images.at(0).lumaBitDepth, std::nullopt);
}

TEST(HeifImages, PutsAPrimaryImageThatIsNotTopLevelLast) {
    // Item 2 is both the primary image and a thumbnail of item 1, and being a thumbnail keeps it
    // out of the top-level list.
    const FixtureBytes file =
        writeHeifFile({2,
                       {{1, "hvc1", {1}, codedImage(64, 64)}, {2, "hvc1", {1}, codedImage(16, 16)}},
                       {{"thmb", 2, {1}}}});
    std::optional<HeifMeta> meta;
    const auto structure = readStructure(file, meta);
    ASSERT_TRUE(structure);
    EXPECT_EQ(structure->topLevelIds, std::vector<std::uint32_t>{1});
    ASSERT_EQ(structure->images.size(), 2u);
    // primaryIndex counts in images, not in topLevelIds. Here it is 1 while topLevelIds has a
    // single entry, so using it on that list would run past the end.
    EXPECT_EQ(structure->primaryIndex, 1u);
    EXPECT_EQ(structure->images[1].id, 2u);
    EXPECT_EQ(structure->images[1].extents->width, 16u);
}

TEST(HeifImages, ReadsAGridsOutputSize) {
    struct Case {
        const char* name;
        FixtureBytes payload;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> expected;
    };
    // The payload is a version, flags, rows less one, columns less one, then width and height,
    // big-endian. Bit 0 of the flags selects 32-bit sizes. 0x0FA0 and 0x0BB8 are 4000 and 3000; 00
    // 01 00 00 is 65536. The full payloads take 8 and 12 bytes, and the broken ones stop one byte
    // short.
    const Case cases[] = {
        {"16-bit sizes", {0, 0, 1, 1, 0x0F, 0xA0, 0x0B, 0xB8}, {{4000, 3000}}},
        {"32-bit sizes", {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2}, {{65536, 2}}},
        {"16-bit sizes that break off", {0, 0, 1, 1, 0x0F, 0xA0, 0x0B}, std::nullopt},
        {"32-bit sizes that break off", {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0}, std::nullopt},
        {"version 1", {1, 0, 1, 1, 0x0F, 0xA0, 0x0B, 0xB8}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExactCopy payload(c.payload);
        const auto size = readGridOutputSize(payload.span());
        // Once this holds, a size was read exactly where one is expected, so the single check
        // below covers reading through both optionals.
        ASSERT_EQ(size.has_value(), c.expected.has_value());
        if (!size) continue;
        EXPECT_EQ(size->width, c.expected->first);
        EXPECT_EQ(size->height, c.expected->second);
    }
}

// --- Real files ----------------------------------------------------------------------------

TEST(HeifImages, AgreesWithLibheifOnTheSampleFiles) {
    // The samples may be absent from a checkout; the test is then marked as skipped, so a run
    // without them does not look like agreement.
    if (!forEachHeifSample(expectAgreement))
        GTEST_SKIP() << "no HEIF samples in " << IMGMETA_SAMPLES_DIR;
}

} // namespace
