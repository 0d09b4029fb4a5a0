// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file_type.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "formats/byte_cursor.hpp"
#include "formats/ico_directory.hpp"
#include "formats/pnm_header.hpp"
#include "formats/tga_header.hpp"

using namespace std::string_view_literals;

namespace {

// A content signature: bytes at the start, and optionally more bytes at a later offset.
struct Signature {
    std::string_view lead;
    std::size_t laterOffset;
    std::string_view later;
    const char* type;
};

// Earlier rows win: the Canon CR2 and Phase One rows must precede the plain TIFF rows they
// would match.
constexpr Signature kSignatures[] = {
    {"\xFF\xD8\xFF"sv, 0, ""sv, "public.jpeg"},
    {"\x89PNG\r\n\x1A\n"sv, 0, ""sv, "public.png"},
    {"GIF87a"sv, 0, ""sv, "com.compuserve.gif"},
    {"GIF89a"sv, 0, ""sv, "com.compuserve.gif"},
    {"RIFF"sv, 8, "WEBP"sv, "org.webmproject.webp"},
    {"II*\0"sv, 8, "CR\x02"sv, "com.canon.cr2-raw-image"},
    // A Phase One IIQ puts its raw block ("IIII" or "MMMM", then "Raw" in that order) right
    // after the TIFF header, where a TIFF's first directory would begin with its entry count:
    // 0x4949 entries is no real directory.
    {"II*\0"sv, 8, "IIII"sv, "com.phaseone.raw-image"},
    {"MM\0*"sv, 8, "MMMM"sv, "com.phaseone.raw-image"},
    {"II*\0"sv, 0, ""sv, kTypeTIFF},
    {"MM\0*"sv, 0, ""sv, kTypeTIFF},
    {"II+\0"sv, 0, ""sv, kTypeTIFF}, // BigTIFF
    {"MM\0+"sv, 0, ""sv, kTypeTIFF},
    {"IIRO"sv, 0, ""sv, "com.olympus.raw-image"},
    {"IIRS"sv, 0, ""sv, "com.olympus.raw-image"},
    {"MMOR"sv, 0, ""sv, "com.olympus.raw-image"},
    {"IIU\0"sv, 0, ""sv, "com.panasonic.rw2-raw-image"},
    {"II\x1A\0\0\0HEAPCCDR"sv, 0, ""sv, "com.canon.crw-raw-image"},
    {"FUJIFILMCCD-RAW "sv, 0, ""sv, "com.fuji.raw-image"},
    {"\0MRM"sv, 0, ""sv, "com.konicaminolta.raw-image"},
    {"8BPS"sv, 0, ""sv, "com.adobe.photoshop-image"},
    {"\0\0\0\x0CjP  \r\n\x87\n"sv, 0, ""sv, "public.jpeg-2000"},
    {"\xFF\x4F\xFF\x51"sv, 0, ""sv, "public.jpeg-2000"}, // bare codestream
    {"\0\0\0\x0CJXL \r\n\x87\n"sv, 0, ""sv, "public.jpeg-xl"},
    {"\xFF\x0A"sv, 0, ""sv, "public.jpeg-xl"}, // bare codestream
    // Two bytes alone are too weak a sign: the reserved fields after the size are zero.
    {"BM"sv, 6, "\0\0\0\0"sv, "com.microsoft.bmp"},
    {"icns"sv, 0, ""sv, "com.apple.icns"},
    {"\x76\x2F\x31\x01"sv, 0, ""sv, "com.ilm.openexr-image"},
    {"#?RADIANCE\n"sv, 0, ""sv, "public.radiance"},
    {"#?RGBE\n"sv, 0, ""sv, "public.radiance"},
};

bool isIconDirectory(std::span<const std::uint8_t> bytes) { return readIcoDirectory(bytes, 1).has_value(); }
bool isNetpbmHeader(std::span<const std::uint8_t> bytes) { return readPnmHeader(bytes).has_value(); }
bool isTgaHeader(std::span<const std::uint8_t> bytes) { return readTgaHeader(bytes).has_value(); }

// Leading bytes too weak a sign alone: the header after them must read whole too. These
// come after the other signatures and the ISO base media brands, which they could match
// (an "ftyp" box of 256 bytes begins like an icon).
struct CheckedSignature {
    std::string_view lead;
    bool (*check)(std::span<const std::uint8_t>);
    const char* type;
};

constexpr CheckedSignature kCheckedSignatures[] = {
    {"\0\0\1\0"sv, isIconDirectory, "com.microsoft.ico"},
    {"\0\0\2\0"sv, isIconDirectory, "com.microsoft.cur"},
    {"P"sv, isNetpbmHeader, "public.pbm"}, // P1 to P7, PF and Pf; PAM has no type of its own
};

// Formats without any signature: the file name's extension names them, and the header must
// read whole and hold only values the format allows.
struct NamedFormat {
    std::string_view extension; // compared without regard to case
    bool (*check)(std::span<const std::uint8_t>);
    const char* type;
};

constexpr NamedFormat kNamedFormats[] = {
    {"tga"sv, isTgaHeader, "com.truevision.tga-image"},
};

// ISO base media file brands. A generic brand only says "some HEIF image".
struct Brand {
    std::string_view brand;
    const char* type;
    bool generic;
};

constexpr Brand kBrands[] = {
    {"heic"sv, "public.heic", false},
    {"heix"sv, "public.heic", false},
    {"heim"sv, "public.heic", false},
    {"heis"sv, "public.heic", false},
    {"hevc"sv, "public.heic", false},
    {"hevx"sv, "public.heic", false},
    {"hevm"sv, "public.heic", false},
    {"hevs"sv, "public.heic", false},
    {"avif"sv, "public.avif", false},
    {"avis"sv, "public.avif", false},
    {"crx "sv, "com.canon.cr3-raw-image", false},
    {"mif1"sv, "public.heif", true},
    {"msf1"sv, "public.heif", true},
    {"mif2"sv, "public.heif", true},
};

// Raw formats stored as TIFF without a signature of their own, told apart by the maker
// (a case-insensitive prefix of Make) and the extension that maker gives its raw files.
// A maker's TIFF under any other name stays a TIFF: a Sony TIFF named .jpg or .tif is a
// TIFF, as is an ARW renamed to have no extension, since the content cannot say otherwise.
// A row without an extension is a maker whose TIFF-structured files holding sensor data are
// all of one raw format, whatever their name; a TIFF that such a maker's software rendered
// holds RGB or grey samples and stays a TIFF.
struct TiffRaw {
    std::string_view makePrefix;
    std::string_view extension;
    const char* type;
};

constexpr TiffRaw kTiffRaws[] = {
    {"SONY"sv, "arw"sv, "com.sony.arw-raw-image"},
    {"SONY"sv, "sr2"sv, "com.sony.sr2-raw-image"},
    {"SONY"sv, "srf"sv, "com.sony.raw-image"},
    {"NIKON"sv, "nef"sv, "com.nikon.raw-image"},
    {"NIKON"sv, "nrw"sv, "com.nikon.nrw-raw-image"},
    {"PENTAX"sv, "pef"sv, "com.pentax.raw-image"},
    // Pentax cameras made by Ricoh Imaging.
    {"RICOH"sv, "pef"sv, "com.pentax.raw-image"},
    {"SAMSUNG"sv, "srw"sv, "com.samsung.raw-image"},
    // Hasselblad's camera raw and its scanning software's raw share the maker and layout.
    {"HASSELBLAD"sv, "3fr"sv, "com.hasselblad.3fr-raw-image"},
    {"HASSELBLAD"sv, "fff"sv, "com.hasselblad.fff-raw-image"},
    {"IMACON"sv, "fff"sv, "com.hasselblad.fff-raw-image"},
    {"PHASE ONE"sv, ""sv, "com.phaseone.raw-image"},
    {"LEAF"sv, ""sv, "com.leafamerica.raw-image"},
    {"KODAK"sv, ""sv, "com.kodak.raw-image"},
    {"EASTMAN KODAK"sv, ""sv, "com.kodak.raw-image"},
    {"SEIKO EPSON"sv, ""sv, "com.epson.raw-image"},
};

const Brand* findBrand(std::span<const std::uint8_t> bytes, std::size_t offset) {
    for (const auto& brand : kBrands) {
        if (matchesAt(bytes, offset, brand.brand)) return &brand;
    }
    return nullptr;
}

// The type of an ISO base media file from its leading ftyp box: the first specific brand
// among the major brand and the compatible brands, else a generic HEIF brand, else none
// (a video or another kind of media file).
const char* findBrandType(std::span<const std::uint8_t> bytes) {
    if (!matchesAt(bytes, 4, "ftyp"sv) || bytes.size() < 16) return nullptr;
    // A box size below 16 (0: to the end of the file; 1: a 64-bit size follows) leaves only
    // the major brand; a long list is cut, since a real one names a handful of brands.
    constexpr std::size_t kMostBrandBytes = 16 + 64 * 4;
    const std::size_t boxEnd = std::min<std::size_t>(
        {std::max<std::size_t>(readU32(bytes, 0, ByteOrder::bigEndian).value_or(0), 12), bytes.size(), kMostBrandBytes});
    const Brand* generic = nullptr;
    // The major brand at 8, then the compatible brands after the minor version at 12.
    for (std::size_t offset = 8; offset <= boxEnd && boxEnd - offset >= 4;
         offset += offset == 8 ? 8 : 4) {
        const Brand* brand = findBrand(bytes, offset);
        if (brand == nullptr) continue;
        if (!brand->generic) return brand->type;
        if (generic == nullptr) generic = brand;
    }
    return generic != nullptr ? generic->type : nullptr;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

const char* findContentType(std::span<const std::uint8_t> bytes) {
    for (const auto& signature : kSignatures) {
        if (matchesAt(bytes, 0, signature.lead) &&
            matchesAt(bytes, signature.laterOffset, signature.later)) {
            return signature.type;
        }
    }
    if (const char* type = findBrandType(bytes)) return type;
    for (const auto& signature : kCheckedSignatures) {
        if (matchesAt(bytes, 0, signature.lead) && signature.check(bytes)) return signature.type;
    }
    return nullptr;
}

const char* findNamedContentType(std::span<const std::uint8_t> bytes, std::string_view extension) {
    for (const auto& format : kNamedFormats) {
        if (equalsIgnoringCase(extension, format.extension) && format.check(bytes)) return format.type;
    }
    return nullptr;
}

const char* findTiffRawType(const TiffRawSigns& signs, std::string_view extension) {
    if (signs.hasDngVersion) return "com.adobe.raw-image";
    for (const auto& raw : kTiffRaws) {
        const std::string_view make = signs.make;
        if (make.size() < raw.makePrefix.size() ||
            !equalsIgnoringCase(make.substr(0, raw.makePrefix.size()), raw.makePrefix))
            continue;
        if (raw.extension.empty() ? signs.hasSensorData : equalsIgnoringCase(extension, raw.extension))
            return raw.type;
    }
    return kTypeTIFF;
}

std::string_view findFileExtension(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}
