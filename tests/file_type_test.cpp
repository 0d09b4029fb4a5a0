#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_type.hpp"

namespace {

using namespace std::string_view_literals;

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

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
    {"<?xpacket begin=''?>"sv, nullptr},
    {"Plain text.\n"sv, nullptr},
    {"\xFF\xD8"sv, nullptr},
    {""sv, nullptr},
};

TEST(FileType, FindsTheTypeFromTheContent) {
    for (const auto& contentCase : kContentCases) {
        SCOPED_TRACE(std::string(contentCase.bytes));
        const char* type = findContentType(bytesOf(contentCase.bytes));
        EXPECT_EQ(std::string(type != nullptr ? type : "(none)"),
                  std::string(contentCase.type != nullptr ? contentCase.type : "(none)"));
    }
}

struct TiffRawCase {
    bool dngVersion;
    std::string_view make;
    std::string_view extension;
    std::string_view type;
};

const TiffRawCase kTiffRawCases[] = {
    {true, "SONY"sv, "arw"sv, "com.adobe.raw-image"sv},
    {false, "SONY"sv, "arw"sv, "com.sony.arw-raw-image"sv},
    {false, "Sony"sv, "ArW"sv, "com.sony.arw-raw-image"sv},
    {false, "SONY"sv, "srf"sv, "public.tiff"sv},
    {false, "RICOH IMAGING COMPANY, LTD."sv, "PEF"sv, "com.pentax.raw-image"sv},
    {false, "NIKON"sv, "arw"sv, "public.tiff"sv},
    {false, "SON"sv, "arw"sv, "public.tiff"sv},
    {false, ""sv, ""sv, "public.tiff"sv},
};

TEST(FileType, TellsTiffRawFilesByDngVersionMakeAndExtension) {
    for (const auto& rawCase : kTiffRawCases) {
        SCOPED_TRACE(std::string(rawCase.make) + " ." + std::string(rawCase.extension));
        EXPECT_EQ(findTiffRawType(rawCase.dngVersion, rawCase.make, rawCase.extension),
                  rawCase.type);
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
