// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "byte_writer.hpp"
#include "platform/file_type.hpp"

namespace {

using namespace std::string_view_literals;

// The leading bytes of each format, padded as a real file would continue.
struct ContentCase {
    std::string_view bytes;
    const char* type; // nullptr: not an image format
};

const ContentCase kContentCases[] = {
    {"\xFF\xD8\xFF\xE0\0\x10JFIF\0"sv, "public.jpeg"},
    {"\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"sv, "public.png"},
    {"GIF87a\x01\0\x01\0"sv, "com.compuserve.gif"},
    {"GIF89a\x01\0\x01\0"sv, "com.compuserve.gif"},
    {"RIFF\x24\0\0\0WEBPVP8 "sv, "org.webmproject.webp"},
    {"RIFF\x24\0\0\0AVI LIST"sv, nullptr},
    {"II*\0\x10\0\0\0CR\x02\0"sv, "com.canon.cr2-raw-image"},
    {"II*\0\x08\0\0\0\x10\0"sv, "public.tiff"},
    {"II*\0\x08\0\0\0IIII\x01waR"sv, "com.phaseone.raw-image"},
    {"MM\0*\0\0\0\x08MMMMRaw\x01"sv, "com.phaseone.raw-image"},
    {"MM\0*\0\0\0\x08\0\x10"sv, "public.tiff"},
    {"II+\0\x08\0\0\0\x10\0\0\0"sv, "public.tiff"},
    {"IIRO\x08\0\0\0"sv, "com.olympus.raw-image"},
    {"IIRS\x08\0\0\0"sv, "com.olympus.raw-image"},
    {"MMOR\0\0\0\x08"sv, "com.olympus.raw-image"},
    {"IIU\0\x08\0\0\0"sv, "com.panasonic.rw2-raw-image"},
    {"II\x1A\0\0\0HEAPCCDR"sv, "com.canon.crw-raw-image"},
    {"FUJIFILMCCD-RAW 0201"sv, "com.fuji.raw-image"},
    {"\0MRM\0\0\0\x10"sv, "com.konicaminolta.raw-image"},
    {"8BPS\0\x01\0\0\0\0\0\0"sv, "com.adobe.photoshop-image"},
    {"\0\0\0\x0CjP  \r\n\x87\n\0\0\0\x14"sv, "public.jpeg-2000"},
    {"\xFF\x4F\xFF\x51\0\x2F"sv, "public.jpeg-2000"},
    {"\0\0\0\x0CJXL \r\n\x87\n"sv, "public.jpeg-xl"},
    {"\xFF\x0A\xFA\x7F"sv, "public.jpeg-xl"},
    {"BM\x3A\0\0\0\0\0\0\0\x36\0\0\0"sv, "com.microsoft.bmp"},
    {"BMW is a car maker.\n"sv, nullptr},
    // ISO base media files: the first specific brand, major or compatible, names the type.
    {"\0\0\0\x18"
     "ftypheic\0\0\0\0heicmif1"sv,
     "public.heic"},
    {"\0\0\0\x1C"
     "ftypmif1\0\0\0\0mif1heichevc"sv,
     "public.heic"},
    {"\0\0\0\x18"
     "ftypmif1\0\0\0\0mif1miaf"sv,
     "public.heif"},
    {"\0\0\0\x1C"
     "ftypavif\0\0\0\0avifmif1miaf"sv,
     "public.avif"},
    {"\0\0\0\x18"
     "ftypcrx \0\0\0\x01"
     "crx isom"sv,
     "com.canon.cr3-raw-image"},
    {"\0\0\0\x14"
     "ftypqt  \0\0\0\0qt  "sv,
     nullptr},
    {"\0\0\0\x18"
     "ftypisom\0\0\0\0isommp41"sv,
     nullptr},
    // A brand past the box's end does not count.
    {"\0\0\0\x10"
     "ftypisom\0\0\0\0heic"sv,
     nullptr},
    {"icns\0\0\0\x10ic08\0\0\0\x08"sv, "com.apple.icns"},
    {"\x76\x2F\x31\x01\x02\0\0\0channels\0"sv, "com.ilm.openexr-image"},
    {"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"sv, "public.radiance"},
    {"#?RGBE\n\n-Y 1 +X 1\n"sv, "public.radiance"},
    // Icons and Netpbm images begin with weak signs: their headers must read whole too.
    {"\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\4\0\0\0\x16\0\0\0abcd"sv, "com.microsoft.ico"},
    {"\0\0\2\0\1\0\x20\x20\0\0\5\0\6\0\4\0\0\0\x16\0\0\0abcd"sv, "com.microsoft.cur"},
    {"\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\4\0\0\0\x06\0\0\0abcd"sv, nullptr},
    {"\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0"sv, nullptr},
    {"\0\0\1\0"
     "ftypheic\0\0\0\0heicmif1"sv,
     "public.heic"},
    {"P6\n3 2\n255\n"sv, "public.pbm"},
    {"P1\n# a comment\n1 1\n0"sv, "public.pbm"},
    {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nENDHDR\n"sv, "public.pbm"},
    {"Pf 1 1 -1\n"sv, "public.pbm"},
    {"P6 is a paper size.\n"sv, nullptr},
    {"P6\n3 2\n255"sv, nullptr},
    // TGA has no signature: without its name it is no image.
    {"\0\0\x02\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0abc"sv, nullptr},
    {"<?xpacket begin=''?>"sv, nullptr},
    {"Plain text.\n"sv, nullptr},
    {"\xFF\xD8"sv, nullptr},
    {""sv, nullptr},
};

std::string typeOf(const FileFormat* format) {
    return format != nullptr ? format->type : "(none)";
}

TEST(FileType, FindsTheTypeFromTheContent) {
    for (const auto& contentCase : kContentCases) {
        SCOPED_TRACE(std::string(contentCase.bytes));
        EXPECT_EQ(typeOf(findFileFormat(textBytes(contentCase.bytes), ""sv)),
                  std::string(contentCase.type != nullptr ? contentCase.type : "(none)"));
    }
}

struct NamedCase {
    std::string_view extension;
    std::string_view bytes;
    const char* type; // nullptr: not an image format
};

constexpr std::string_view kTgaHeader = "\0\0\x02\0\0\0\0\0\0\0\0\0\1\0\1\0\x18\0abc"sv;

const NamedCase kNamedCases[] = {
    {"tga"sv, kTgaHeader, "com.truevision.tga-image"},
    {"TGA"sv, kTgaHeader, "com.truevision.tga-image"},
    {"Tga"sv, kTgaHeader.substr(0, 18), "com.truevision.tga-image"},
    {"tga"sv, kTgaHeader.substr(0, 17), nullptr},
    {"tga"sv, "\0\0\x02\0\0\0\0\0\0\0\0\0\1\0\1\0\x0C\0abc"sv, nullptr}, // 12-bit pixels
    {"tga"sv, "Plain text, not a picture.\n"sv, nullptr},
    {"targa"sv, kTgaHeader, nullptr},
    {"bin"sv, kTgaHeader, nullptr},
    {""sv, kTgaHeader, nullptr},
};

TEST(FileType, FindsAFormatWithoutSignatureByNameAndHeader) {
    for (const auto& namedCase : kNamedCases) {
        SCOPED_TRACE(std::string(namedCase.extension));
        EXPECT_EQ(typeOf(findFileFormat(textBytes(namedCase.bytes), namedCase.extension)),
                  std::string(namedCase.type != nullptr ? namedCase.type : "(none)"));
    }
}

// A name never overrules the content: a TIFF named .tga is a TIFF.
TEST(FileType, TheContentGoesBeforeTheName) {
    EXPECT_EQ(typeOf(findFileFormat(textBytes("II*\0\x08\0\0\0\x10\0"sv), "tga"sv)), "public.tiff");
}

// The content that shows one row of the format table: its leading bytes (and its later
// bytes) padded with zeros, a leading ftyp box with its brand, or for the signs too weak
// alone a whole header.
std::string contentOf(const FileFormat& format) {
    switch (format.sign) {
    case FormatSign::lead: {
        std::string bytes(std::max(format.sample.size(), format.laterOffset + format.later.size()) + 16, '\0');
        bytes.replace(0, format.sample.size(), format.sample);
        bytes.replace(format.laterOffset, format.later.size(), format.later);
        return bytes;
    }
    case FormatSign::brand:
    case FormatSign::genericBrand: return std::string("\0\0\0\x10" "ftyp"sv) + std::string(format.sample) + std::string(4, '\0');
    case FormatSign::checkedLead:
        if (format.sample == "P"sv) return "P6\n3 2\n255\n";
        return std::string(format.sample) + std::string("\1\0\x10\x10\0\0\1\0\x20\0\4\0\0\0\x16\0\0\0abcd"sv);
    case FormatSign::extension: return std::string(kTgaHeader);
    }
    return {};
}

// Each row of the format table: the content it describes finds that row, and the row's
// reader answers with the row's type (a reader of another format would answer with its own).
TEST(FileType, EachSignatureAndBrandRoutesToItsTypeAndReader) {
    for (const FileFormat& format : listFileFormats()) {
        const std::string content = contentOf(format);
        const std::string_view extension = format.sign == FormatSign::extension ? format.sample : ""sv;
        SCOPED_TRACE(std::string(format.type) + " " + content);
        EXPECT_EQ(findFileFormat(textBytes(content), extension), &format);
        const std::vector<std::uint8_t> bytes = textBytes(content);
        EXPECT_EQ(format.read(bytes, format.type, extension).type, format.type);
    }
}

struct TiffRawCase {
    TiffRawSigns signs;
    std::string_view extension;
    std::string_view type;
};

const TiffRawCase kTiffRawCases[] = {
    {{true, false, "SONY"sv}, "arw"sv, "com.adobe.raw-image"sv},
    {{false, false, "SONY"sv}, "arw"sv, "com.sony.arw-raw-image"sv},
    {{false, false, "Sony"sv}, "ArW"sv, "com.sony.arw-raw-image"sv},
    {{false, true, "SONY"sv}, "sr2"sv, "com.sony.sr2-raw-image"sv},
    {{false, true, "SONY"sv}, "SRF"sv, "com.sony.raw-image"sv},
    // Sony's raw formats share one layout: sensor data alone names none of them.
    {{false, true, "SONY"sv}, "tif"sv, "public.tiff"sv},
    {{false, false, "RICOH IMAGING COMPANY, LTD."sv}, "PEF"sv, "com.pentax.raw-image"sv},
    {{false, false, "NIKON"sv}, "arw"sv, "public.tiff"sv},
    {{false, false, "SON"sv}, "arw"sv, "public.tiff"sv},
    {{false, false, ""sv}, ""sv, "public.tiff"sv},
    {{false, true, "Hasselblad"sv}, "3FR"sv, "com.hasselblad.3fr-raw-image"sv},
    {{false, true, "Hasselblad"sv}, "fff"sv, "com.hasselblad.fff-raw-image"sv},
    {{false, true, "Hasselblad"sv}, "tif"sv, "public.tiff"sv},
    // Makers of one raw format: sensor data tells it under any name, and only sensor data.
    {{false, true, "Phase One"sv}, "tif"sv, "com.phaseone.raw-image"sv},
    {{false, false, "Phase One"sv}, "tif"sv, "public.tiff"sv},
    {{false, true, "Leaf"sv}, "mos"sv, "com.leafamerica.raw-image"sv},
    {{false, false, "Leaf"sv}, "mos"sv, "public.tiff"sv},
    {{false, true, "Kodak"sv}, "dcr"sv, "com.kodak.raw-image"sv},
    {{false, true, "EASTMAN KODAK COMPANY"sv}, ""sv, "com.kodak.raw-image"sv},
    {{false, true, "SEIKO EPSON CORP."sv}, "erf"sv, "com.epson.raw-image"sv},
    {{false, false, "SEIKO EPSON CORP."sv}, "erf"sv, "public.tiff"sv},
    {{false, true, "Canon"sv}, "tif"sv, "public.tiff"sv},
};

TEST(FileType, TellsTiffRawFilesByDngVersionMakeExtensionAndSensorData) {
    for (const auto& rawCase : kTiffRawCases) {
        SCOPED_TRACE(std::string(rawCase.signs.make) + " ." + std::string(rawCase.extension) +
                     (rawCase.signs.hasSensorData ? " with sensor data" : ""));
        EXPECT_EQ(findTiffRawType(rawCase.signs, rawCase.extension), rawCase.type);
    }
}

TEST(FileType, FindsTheLastExtensionOfTheFileName) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/photos/DSC0001.ARW"sv, "ARW"sv}, {"archive.tar.gz"sv, "gz"sv}, {"/a.b/photo"sv, ""sv},
        {"/photos/.hidden"sv, ""sv},        {"photo."sv, ""sv},           {"/photos/"sv, ""sv},
    };
    for (const auto& [path, extension] : cases)
        EXPECT_EQ(findFileExtension(path), extension) << path;
}

} // namespace
