// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Fixtures of the still-image formats without Exif, built byte by byte: a Windows icon of a
// PNG and a bitmap image, an Apple icon file, OpenEXR headers, a Radiance picture, Netpbm
// images, a TGA image and a BigTIFF of several pages. No library but the standard one, so
// that the fuzz seed writer can use them too.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "multi_image_fixtures.hpp"

// A PNG stream of only its header: signature, IHDR, an optional tRNS, IEND.
inline FixtureBytes makePngHeaderStream(std::uint32_t width, std::uint32_t height,
                                        std::uint8_t depth, std::uint8_t colorType,
                                        bool transparency = false) {
    FixtureBytes png = pngSignature();
    FixtureBytes header;
    appendBig32(header, width);
    appendBig32(header, height);
    appendBytes(header, {depth, colorType, 0, 0, 0});
    appendPngChunk(png, "IHDR", header);
    if (transparency) appendPngChunk(png, "tRNS", {0, 0});
    appendPngChunk(png, "IEND", {});
    return png;
}

// The bytes of a bitmap icon image: BITMAPINFOHEADER (its height counts the pixels and the
// mask), the palette, the pixels and the 1-bit mask, rows padded to 4 bytes.
inline FixtureBytes makeIconBitmap(std::uint32_t width, std::uint32_t height,
                                   std::uint16_t bitCount) {
    FixtureBytes bitmap;
    appendLittle32(bitmap, 40);
    appendLittle32(bitmap, width);
    appendLittle32(bitmap, height * 2);
    appendLittle16(bitmap, 1);
    appendLittle16(bitmap, bitCount);
    for (int field = 0; field < 6; ++field) // compression, image size, resolution, colours
        appendLittle32(bitmap, 0);
    const std::size_t paletteBytes = bitCount <= 8 ? (std::size_t{1} << bitCount) * 4 : 0;
    const std::size_t rowBytes = (width * bitCount + 31) / 32 * 4;
    const std::size_t maskRowBytes = (width + 31) / 32 * 4;
    appendFill(bitmap, paletteBytes + (rowBytes + maskRowBytes) * height, 0);
    return bitmap;
}

struct IconImage {
    std::uint8_t directoryWidth; // 0 for 256
    std::uint8_t directoryHeight;
    std::uint16_t directoryBitCount;
    FixtureBytes data;
};

// An icon (kind 1) or cursor (kind 2) file of the images, their bytes after the directory in
// order.
inline FixtureBytes makeIcon(const std::vector<IconImage>& images, std::uint16_t kind = 1) {
    FixtureBytes ico;
    appendLittle16(ico, 0);
    appendLittle16(ico, kind);
    appendLittle16(ico, static_cast<std::uint32_t>(images.size()));
    auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const IconImage& image : images) {
        appendBytes(ico, {image.directoryWidth, image.directoryHeight, 0, 0});
        appendLittle16(ico, 1);
        appendLittle16(ico, image.directoryBitCount);
        appendLittle32(ico, static_cast<std::uint32_t>(image.data.size()));
        appendLittle32(ico, offset);
        offset += static_cast<std::uint32_t>(image.data.size());
    }
    for (const IconImage& image : images)
        appendBytes(ico, image.data);
    return ico;
}

// The icon of two images: a 48 x 48 PNG with alpha, then a 16 x 16 bitmap of 4 bits.
inline FixtureBytes makeTwoImageIcon() {
    return makeIcon(
        {{48, 48, 32, makePngHeaderStream(48, 48, 8, 6)}, {16, 16, 4, makeIconBitmap(16, 16, 4)}});
}

struct IcnsPart {
    std::string_view type;
    FixtureBytes data;
};

inline FixtureBytes makeIcns(const std::vector<IcnsPart>& elements) {
    FixtureBytes icns;
    appendText(icns, "icns");
    appendBig32(icns, 0); // set below
    for (const IcnsPart& element : elements) {
        appendText(icns, element.type);
        appendBig32(icns, static_cast<std::uint32_t>(8 + element.data.size()));
        appendBytes(icns, element.data);
    }
    const auto length = static_cast<std::uint32_t>(icns.size());
    for (int i = 0; i < 4; ++i)
        icns[4 + i] = std::uint8_t(length >> (24 - 8 * i));
    return icns;
}

// A table of contents, a 16 x 16 packed RGB icon with its mask, and a 256 x 256 PNG.
inline FixtureBytes makeTwoIconIcns() {
    FixtureBytes contents;
    appendText(contents, "is32");
    appendBig32(contents, 8 + 4);
    return makeIcns({{"TOC ", contents},
                     {"is32", FixtureBytes(4, 0)},
                     {"s8mk", FixtureBytes(256, 0xFF)},
                     {"ic08", makePngHeaderStream(256, 256, 8, 6)}});
}

// OpenEXR header attributes, written in order.
class ExrHeaderWriter {
  public:
    ExrHeaderWriter& attribute(std::string_view name, std::string_view type,
                               const FixtureBytes& value) {
        appendText(bytes_, name);
        bytes_.push_back(0);
        appendText(bytes_, type);
        bytes_.push_back(0);
        appendLittle32(bytes_, static_cast<std::uint32_t>(value.size()));
        appendBytes(bytes_, value);
        return *this;
    }
    ExrHeaderWriter&
    channels(const std::vector<std::pair<std::string_view, std::uint32_t>>& channels) {
        FixtureBytes list;
        for (const auto& [name, pixelType] : channels) {
            appendText(list, name);
            list.push_back(0);
            appendLittle32(list, pixelType);
            appendBytes(list, {0, 0, 0, 0});
            appendLittle32(list, 1);
            appendLittle32(list, 1);
        }
        list.push_back(0);
        return attribute("channels", "chlist", list);
    }
    ExrHeaderWriter& box(std::string_view name, std::int32_t xMin, std::int32_t yMin,
                         std::int32_t xMax, std::int32_t yMax) {
        FixtureBytes value;
        for (const std::int32_t corner : {xMin, yMin, xMax, yMax})
            appendLittle32(value, static_cast<std::uint32_t>(corner));
        return attribute(name, "box2i", value);
    }
    ExrHeaderWriter& real(std::string_view name, float number) {
        FixtureBytes value;
        appendLittle32(value, std::bit_cast<std::uint32_t>(number));
        return attribute(name, "float", value);
    }
    ExrHeaderWriter& end() {
        bytes_.push_back(0);
        return *this;
    }
    const FixtureBytes& bytes() const { return bytes_; }

  private:
    FixtureBytes bytes_;
};

inline constexpr std::uint32_t kExrHalf = 1;
inline constexpr std::uint32_t kExrFloat = 2;

// The header of a scan-line part of the given data window, the required attributes with
// ZIP compression and a pixel aspect ratio.
inline ExrHeaderWriter&
writeExrPart(ExrHeaderWriter& header, std::int32_t width, std::int32_t height,
             const std::vector<std::pair<std::string_view, std::uint32_t>>& channels,
             float aspectRatio = 1.0f) {
    return header.channels(channels)
        .attribute("compression", "compression", {3})
        .box("dataWindow", 10, 20, 10 + width - 1, 20 + height - 1)
        .box("displayWindow", 0, 0, width - 1, height - 1)
        .attribute("lineOrder", "lineOrder", {0})
        .real("pixelAspectRatio", aspectRatio)
        .attribute("screenWindowCenter", "v2f", FixtureBytes(8, 0))
        .real("screenWindowWidth", 1.0f);
}

// A single-part OpenEXR file of 64 x 32 half RGBA pixels, up to its offset table.
inline FixtureBytes makeExr() {
    FixtureBytes exr = {0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0};
    ExrHeaderWriter header;
    writeExrPart(header, 64, 32,
                 {{"A", kExrHalf}, {"B", kExrHalf}, {"G", kExrHalf}, {"R", kExrHalf}}, 2.0f)
        .end();
    appendBytes(exr, header.bytes());
    appendFill(exr, 8 * 32, 0); // the offset table, left empty
    return exr;
}

// A multi-part OpenEXR file: a float luminance part of 8 x 4 and a half RGB part of 2 x 2.
inline FixtureBytes makeTwoPartExr() {
    FixtureBytes exr = {0x76, 0x2F, 0x31, 0x01, 2, 0x10, 0, 0};
    ExrHeaderWriter header;
    writeExrPart(header, 8, 4, {{"Y", kExrFloat}})
        .attribute("name", "string", {'l', 'u', 'm', 'a'})
        .attribute("type", "string",
                   {'s', 'c', 'a', 'n', 'l', 'i', 'n', 'e', 'i', 'm', 'a', 'g', 'e'})
        .end();
    writeExrPart(header, 2, 2, {{"B", kExrHalf}, {"G", kExrHalf}, {"R", kExrHalf}})
        .attribute("name", "string", {'r', 'g', 'b'})
        .attribute("type", "string",
                   {'s', 'c', 'a', 'n', 'l', 'i', 'n', 'e', 'i', 'm', 'a', 'g', 'e'})
        .end()
        .end();
    appendBytes(exr, header.bytes());
    return exr;
}

// A Radiance picture of 5 x 3 flat (unencoded) pixels.
inline FixtureBytes makeRadiance() {
    FixtureBytes hdr = textBytes(
        "#?RADIANCE\n# written by a test\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n-Y 3 +X 5\n");
    appendFill(hdr, 5 * 3 * 4, 0x80);
    return hdr;
}

// A binary PPM of 3 x 2 pixels with a comment in its header.
inline FixtureBytes makePpm() {
    FixtureBytes ppm = textBytes("P6\n# written by a test\n3 2\n255\n");
    appendFill(ppm, 3 * 2 * 3, 0x40);
    return ppm;
}

// A PAM of 2 x 2 RGBA pixels.
inline FixtureBytes makePam() {
    FixtureBytes pam =
        textBytes("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
    appendFill(pam, 2 * 2 * 4, 0x40);
    return pam;
}

// A run-length encoded true-colour TGA of 4 x 2 pixels with 8 bits of alpha, stored from
// the top, in one packet, with the version 2 footer.
inline FixtureBytes makeTga() {
    FixtureBytes tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    appendLittle16(tga, 4);
    appendLittle16(tga, 2);
    appendBytes(tga, {32, 0x28});
    appendBytes(tga, {0x87, 0x10, 0x20, 0x30, 0xFF}); // 8 times one BGRA pixel
    appendLittle32(tga, 0);                           // no extension area
    appendLittle32(tga, 0);                           // no developer directory
    appendText(tga, "TRUEVISION-XFILE.");
    tga.push_back(0);
    return tga;
}

// A little-endian BigTIFF with one uncompressed 8-bit grey page per size, the first page
// naming its camera model, each IFD followed by its pixels.
inline FixtureBytes makeBigTiffPages(const std::vector<PageSize>& pages) {
    constexpr ByteOrder kOrder = ByteOrder::littleEndian;
    FixtureBytes tiff = tiffHeader(true, 43, 8); // offset size 8, then the first IFD's offset
    std::size_t lastNextOffset = tiff.size();
    appendLittle64(tiff, 0);
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const PageSize page = pages[index];
        const std::size_t ifd = tiff.size();
        patchLittle64(tiff, lastNextOffset, ifd);
        struct Entry {
            std::uint16_t tag, type;
            std::uint64_t count, value;
        };
        std::vector<Entry> entries = {
            {256, 3, 1, page.width},  // ImageWidth
            {257, 3, 1, page.height}, // ImageLength
            {258, 3, 1, 8},           // BitsPerSample
            {259, 3, 1, 1},           // Compression: none
            {262, 3, 1, 1},           // PhotometricInterpretation: black is zero
            {273, 16, 1, 0},          // StripOffsets (LONG8), set below
            {278, 3, 1, page.height}, // RowsPerStrip
            {279, 16, 1, std::uint64_t{page.width} * page.height}, // StripByteCounts
        };
        if (index == 0) entries.insert(entries.begin() + 5, {272, 2, 4, 0x00676942}); // Model "Big"
        const std::uint64_t pixels = ifd + 8 + entries.size() * 20 + 8;
        appendLittle64(tiff, entries.size());
        for (Entry& entry : entries) {
            if (entry.tag == 273) entry.value = pixels;
            appendBigTiffEntry(tiff, entry.tag, entry.type, entry.count, entry.value, kOrder);
        }
        lastNextOffset = tiff.size();
        appendLittle64(tiff, 0);
        appendFill(tiff, std::size_t{page.width} * page.height, 0x80);
    }
    return tiff;
}
