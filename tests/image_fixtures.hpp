// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Test fixtures: minimal valid JPEG, PNG and TIFF files built byte by byte, a multi-picture
// JPEG of two such JPEGs, metadata written into them with Exiv2's own writing API, a
// capture of standard error, and a rendering of
// value trees that shows each leaf's kind.

#include <exiv2/exiv2.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "byte_writer.hpp"
#include "jpeg_writer.hpp"
#include "multi_image_fixtures.hpp"
#include "platform/exiv2/exiv2_setup.hpp"
#include "platform/metadata_value.hpp"
#include "tiff_writer.hpp"
#include "tool_runner.hpp"

// A baseline JPEG of one grey pixel: one quantisation table, one-code Huffman tables for
// DC category 0 and end-of-block, and one block coded in two bits.
inline FixtureBytes makeJpeg() {
    FixtureBytes jpeg;
    appendJpegMarker(jpeg, 0xD8);       // SOI
    FixtureBytes quantisation = {0x00}; // table 0
    appendFill(quantisation, 64, 0x01);
    appendJpegSegment(jpeg, 0xDB, quantisation);
    appendJpegSegment(jpeg, 0xC0,
                      FixtureBytes{0x08,                     // SOF0, 8 bits
                                   0x00, 0x01, 0x00, 0x01,   // 1 x 1
                                   0x01, 0x01, 0x11, 0x00}); // component 1, 1x1, table 0
    for (std::uint8_t tableClass : {0x00, 0x10}) {           // DHT: DC table 0, then AC table 0
        FixtureBytes table = {tableClass, 0x01};             // one code of length 1
        appendFill(table, 15, 0x00);
        table.push_back(0x00); // its symbol: category 0 / EOB
        appendJpegSegment(jpeg, 0xC4, table);
    }
    appendJpegSegment(jpeg, 0xDA, FixtureBytes{0x01, 0x01, 0x00, 0x00, 0x3F, 0x00}); // SOS
    jpeg.push_back(0x3F);         // codes 0 and 0, padded with 1s
    appendJpegMarker(jpeg, 0xD9); // EOI
    return jpeg;
}

// A PNG of one 8-bit grey pixel, with the given tEXt chunks (keyword, text) after IHDR.
inline FixtureBytes makePng(const std::vector<std::pair<std::string, std::string>>& texts = {}) {
    FixtureBytes png = pngSignature();
    FixtureBytes header;
    appendBig32(header, 1);
    appendBig32(header, 1);
    appendBytes(header, {8, 0, 0, 0, 0}); // depth 8, grey, deflate, adaptive, not interlaced
    appendPngChunk(png, "IHDR", header);
    for (const auto& [keyword, text] : texts) {
        FixtureBytes data;
        appendText(data, keyword);
        data.push_back(0);
        appendText(data, text);
        appendPngChunk(png, "tEXt", data);
    }
    // zlib stream of one stored deflate block holding the row: filter 0, pixel 0; its
    // Adler-32 is 0x00020001.
    appendPngChunk(png, "IDAT",
                   {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01});
    appendPngChunk(png, "IEND", {});
    return png;
}

// A little-endian TIFF of one 8-bit grey pixel, uncompressed, in one strip, at 300 dpi.
// Exiv2 keeps a TIFF's image-structure tags (the resolution among them) from the file
// when it writes, so they are part of the image here.
inline FixtureBytes makeTiff() {
    const FixtureField stripOffsets{273, 4, {0}, {}, -1, true}; // the pixel, after the IFD
    return makeTiffStructure(true, tiffHeader(true),
                             {{{{256, 3, {1}},      // ImageWidth
                                {257, 3, {1}},      // ImageLength
                                {258, 3, {8}},      // BitsPerSample
                                {259, 3, {1}},      // Compression: none
                                {262, 3, {1}},      // PhotometricInterpretation: black is zero
                                stripOffsets,       // StripOffsets
                                {277, 3, {1}},      // SamplesPerPixel
                                {278, 3, {1}},      // RowsPerStrip
                                {279, 4, {1}},      // StripByteCounts
                                {282, 5, {300, 1}}, // XResolution
                                {283, 5, {300, 1}}, // YResolution
                                {296, 3, {2}}}}},   // ResolutionUnit: inch
                             {0x80});
}

// Exif of one image with the given camera model, in TIFF form.
inline Exiv2::Blob encodeExif(const std::string& model) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Fixture";
    exif["Exif.Image.Model"] = model;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return blob;
}

// A one-pixel JPEG with an APP1 Exif segment right after SOI.
inline FixtureBytes makeJpegWithExifBlock(const Exiv2::Blob& exif) {
    FixtureBytes payload = textBytes(std::string_view("Exif\0\0", 6));
    appendBytes(payload, std::span<const std::uint8_t>(exif.data(), exif.size()));
    return withJpegSegments(makeJpeg(), jpegSegment(0xE1, payload));
}

inline FixtureBytes makeJpegWithModel(const std::string& model) { return makeJpegWithExifBlock(encodeExif(model)); }

// A multi-picture JPEG: the first image with an APP2 MPF index after its APP1, listing
// itself and the second image appended to it. secondOffsetExtra moves the second entry's
// offset, to make the index lie.
inline FixtureBytes makeMultiPictureJpeg(std::uint32_t secondOffsetExtra = 0) {
    FixtureBytes first = makeJpegWithModel("Left");
    const FixtureBytes second = makeJpegWithModel("Right");
    constexpr std::uint32_t kIndexLength = 8 + 2 + 3 * 12 + 4 + 2 * 16;
    const std::size_t insertAt = 4 + (std::size_t{first[4]} << 8 | first[5]); // after APP1
    const std::size_t headerAt = insertAt + 8;
    const auto firstSize = static_cast<std::uint32_t>(first.size() + 8 + kIndexLength);

    FixtureBytes segment = {'M', 'P', 'F', 0, 'I', 'I', 42, 0};
    constexpr ByteOrder kOrder = ByteOrder::littleEndian;
    appendLittle32(segment, 8);
    appendLittle16(segment, 3);
    appendTiffEntryHead(segment, 0xB000, 7, 4, kOrder); // MPFVersion
    appendText(segment, "0100");
    appendTiffEntry(segment, 0xB001, 4, 1, 2, kOrder);                   // NumberOfImages
    appendTiffEntry(segment, 0xB002, 7, 32, 8 + 2 + 3 * 12 + 4, kOrder); // MPEntry
    appendLittle32(segment, 0);                                          // no next IFD
    appendLittle32(segment, 0x20030000);                                 // baseline primary image
    appendLittle32(segment, firstSize);
    appendLittle32(segment, 0);
    appendLittle32(segment, 0);
    appendLittle32(segment, 0x00020002); // disparity image
    appendLittle32(segment, static_cast<std::uint32_t>(second.size()));
    appendLittle32(segment, static_cast<std::uint32_t>(firstSize - headerAt) + secondOffsetExtra);
    appendLittle32(segment, 0);
    FixtureBytes both = withJpegSegments(first, jpegSegment(0xE2, segment), insertAt);
    appendBytes(both, second);
    return both;
}

// Writes the image file, then has Exiv2 write the metadata into it.
inline void writeImageWithMetadata(const std::filesystem::path& path, const FixtureBytes& image,
                                   const Exiv2::ExifData& exif, const Exiv2::IptcData& iptc) {
    prepareExiv2();
    writeFile(path, image);
    auto file = Exiv2::ImageFactory::open(path.string());
    file->readMetadata();
    file->setExifData(exif);
    file->setIptcData(iptc);
    file->writeMetadata();
}

// Sends standard error to a file while it lives; text() tells what arrived there.
struct StderrCapture {
    std::FILE* file = std::tmpfile();
    int saved = -1;
    StderrCapture() {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        dup2(fileno(file), STDERR_FILENO);
    }
    std::string text() {
        std::fflush(stderr);
        std::string captured;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;)
            captured += static_cast<char>(c);
        return captured;
    }
    ~StderrCapture() {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::fclose(file);
    }
};

// The tree as text with each leaf's kind, so that a failed comparison shows where the
// trees differ and an integer never passes for a real.
inline std::string renderValue(const MetadataValue& value) {
    struct Renderer {
        std::string operator()(std::monostate) const { return "absent"; }
        std::string operator()(const MetadataValue::Dictionary& dictionary) const {
            std::string text = "{";
            for (const auto& [key, entry] : dictionary) {
                text += (text.size() > 1 ? ", " : "") + key + ": " + renderValue(entry);
            }
            return text + "}";
        }
        std::string operator()(const MetadataValue::Array& array) const {
            std::string text = "[";
            for (const auto& element : array)
                text += (text.size() > 1 ? ", " : "") + renderValue(element);
            return text + "]";
        }
        std::string operator()(const MetadataValue::Bytes& bytes) const {
            return "bytes(" + std::to_string(bytes.size()) + ")";
        }
        std::string operator()(const std::string& text) const { return "\"" + text + "\""; }
        std::string operator()(std::int64_t integer) const {
            return "int " + std::to_string(integer);
        }
        std::string operator()(std::uint64_t integer) const {
            return "uint " + std::to_string(integer);
        }
        std::string operator()(double real) const {
            char buffer[64];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, real).ptr;
            return "real " + std::string(buffer, end);
        }
        std::string operator()(bool boolean) const { return boolean ? "true" : "false"; }
    };
    return std::visit(Renderer{}, value.content);
}
