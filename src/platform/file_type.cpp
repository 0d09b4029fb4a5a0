// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/file_type.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "formats/ico_directory.hpp"
#include "formats/pnm_header.hpp"
#include "formats/tga_header.hpp"
#include "platform/readers/file_readers.hpp"

using namespace std::string_view_literals;

namespace {

bool isIconDirectory(std::span<const std::uint8_t> bytes) { return readIcoDirectory(bytes, 1).has_value(); }
bool isNetpbmHeader(std::span<const std::uint8_t> bytes) { return readPnmHeader(bytes).has_value(); }
bool isTgaHeader(std::span<const std::uint8_t> bytes) { return readTgaHeader(bytes).has_value(); }

// The readers, in the table's one form.
FileReading readJpeg(ByteSpan bytes, std::string_view, std::string_view) { return readJpegFile(bytes); }
FileReading readPng(ByteSpan bytes, std::string_view, std::string_view) { return readPngFile(bytes); }
FileReading readGif(ByteSpan bytes, std::string_view, std::string_view) { return readGifFile(bytes); }
FileReading readWebP(ByteSpan bytes, std::string_view, std::string_view) { return readWebPFile(bytes); }
FileReading readTiff(ByteSpan bytes, std::string_view, std::string_view extension) {
    return readTiffFile(bytes, extension);
}
FileReading readHeif(ByteSpan bytes, std::string_view type, std::string_view) { return readHeifFile(bytes, type); }
FileReading readBmp(ByteSpan bytes, std::string_view, std::string_view) { return readBmpFile(bytes); }
FileReading readPsd(ByteSpan bytes, std::string_view, std::string_view) { return readPsdFile(bytes); }
FileReading readJp2(ByteSpan bytes, std::string_view, std::string_view) { return readJp2File(bytes); }
FileReading readIco(ByteSpan bytes, std::string_view type, std::string_view) { return readIcoFile(bytes, type); }
FileReading readIcns(ByteSpan bytes, std::string_view, std::string_view) { return readIcnsFile(bytes); }
FileReading readOpenExr(ByteSpan bytes, std::string_view, std::string_view) { return readOpenExrFile(bytes); }
FileReading readRadiance(ByteSpan bytes, std::string_view, std::string_view) { return readRadianceFile(bytes); }
FileReading readNetpbm(ByteSpan bytes, std::string_view, std::string_view) { return readNetpbmFile(bytes); }
FileReading readTga(ByteSpan bytes, std::string_view, std::string_view) { return readTgaFile(bytes); }
FileReading readJxl(ByteSpan bytes, std::string_view, std::string_view) { return readJxlFile(bytes); }
FileReading readCr3(ByteSpan bytes, std::string_view, std::string_view) { return readCr3File(bytes); }
FileReading readRaf(ByteSpan bytes, std::string_view, std::string_view) { return readRafFile(bytes); }
FileReading readMrw(ByteSpan bytes, std::string_view, std::string_view) { return readMrwFile(bytes); }
// The raws with signatures of their own that Exiv2 reads whole.
FileReading readExiv2(ByteSpan bytes, std::string_view type, std::string_view) { return readExiv2File(bytes, type); }

constexpr FileFormat lead(std::string_view bytes, const char* type, FormatReader read) {
    return {FormatSign::lead, bytes, 0, {}, nullptr, type, read};
}
constexpr FileFormat leadThen(std::string_view bytes, std::size_t laterOffset, std::string_view later,
                              const char* type, FormatReader read) {
    return {FormatSign::lead, bytes, laterOffset, later, nullptr, type, read};
}
constexpr FileFormat brand(std::string_view brand, const char* type, FormatReader read) {
    return {FormatSign::brand, brand, 0, {}, nullptr, type, read};
}
constexpr FileFormat genericBrand(std::string_view brand, const char* type, FormatReader read) {
    return {FormatSign::genericBrand, brand, 0, {}, nullptr, type, read};
}
constexpr FileFormat checkedLead(std::string_view bytes, bool (*check)(std::span<const std::uint8_t>),
                                 const char* type, FormatReader read) {
    return {FormatSign::checkedLead, bytes, 0, {}, check, type, read};
}
constexpr FileFormat extension(std::string_view extension, bool (*check)(std::span<const std::uint8_t>),
                               const char* type, FormatReader read) {
    return {FormatSign::extension, extension, 0, {}, check, type, read};
}

constexpr FileFormat kFileFormats[] = {
    lead("\xFF\xD8\xFF"sv, kTypeJPEG, readJpeg),
    lead("\x89PNG\r\n\x1A\n"sv, kTypePNG, readPng),
    lead("GIF87a"sv, kTypeGIF, readGif),
    lead("GIF89a"sv, kTypeGIF, readGif),
    leadThen("RIFF"sv, 8, "WEBP"sv, kTypeWebP, readWebP),
    leadThen("II*\0"sv, 8, "CR\x02"sv, kTypeCr2, readExiv2),
    // A Phase One IIQ puts its raw block ("IIII" or "MMMM", then "Raw" in that order) right
    // after the TIFF header, where a TIFF's first directory would begin with its entry count:
    // 0x4949 entries is no real directory.
    leadThen("II*\0"sv, 8, "IIII"sv, kTypePhaseOne, readExiv2),
    leadThen("MM\0*"sv, 8, "MMMM"sv, kTypePhaseOne, readExiv2),
    lead("II*\0"sv, kTypeTIFF, readTiff),
    lead("MM\0*"sv, kTypeTIFF, readTiff),
    lead("II+\0"sv, kTypeTIFF, readTiff), // BigTIFF
    lead("MM\0+"sv, kTypeTIFF, readTiff),
    lead("IIRO"sv, kTypeOrf, readExiv2),
    lead("IIRS"sv, kTypeOrf, readExiv2),
    lead("MMOR"sv, kTypeOrf, readExiv2),
    lead("IIU\0"sv, kTypeRw2, readExiv2),
    lead("II\x1A\0\0\0HEAPCCDR"sv, kTypeCrw, readExiv2),
    lead("FUJIFILMCCD-RAW "sv, kTypeRaf, readRaf),
    lead("\0MRM"sv, kTypeMrw, readMrw),
    lead("8BPS"sv, kTypePSD, readPsd),
    lead("\0\0\0\x0CjP  \r\n\x87\n"sv, kTypeJPEG2000, readJp2),
    lead("\xFF\x4F\xFF\x51"sv, kTypeJPEG2000, readJp2), // bare codestream
    lead("\0\0\0\x0CJXL \r\n\x87\n"sv, kTypeJpegXl, readJxl),
    lead("\xFF\x0A"sv, kTypeJpegXl, readJxl), // bare codestream
    // Two bytes alone are too weak a sign: the reserved fields after the size are zero.
    leadThen("BM"sv, 6, "\0\0\0\0"sv, kTypeBMP, readBmp),
    lead("icns"sv, kTypeICNS, readIcns),
    lead("\x76\x2F\x31\x01"sv, kTypeOpenEXR, readOpenExr),
    lead("#?RADIANCE\n"sv, kTypeRadiance, readRadiance),
    lead("#?RGBE\n"sv, kTypeRadiance, readRadiance),

    brand("heic"sv, kTypeHEIC, readHeif),
    brand("heix"sv, kTypeHEIC, readHeif),
    brand("heim"sv, kTypeHEIC, readHeif),
    brand("heis"sv, kTypeHEIC, readHeif),
    brand("hevc"sv, kTypeHEIC, readHeif),
    brand("hevx"sv, kTypeHEIC, readHeif),
    brand("hevm"sv, kTypeHEIC, readHeif),
    brand("hevs"sv, kTypeHEIC, readHeif),
    brand("avif"sv, kTypeAVIF, readHeif),
    brand("avis"sv, kTypeAVIF, readHeif),
    brand("crx "sv, kTypeCr3, readCr3),
    genericBrand("mif1"sv, kTypeHEIF, readHeif),
    genericBrand("msf1"sv, kTypeHEIF, readHeif),
    genericBrand("mif2"sv, kTypeHEIF, readHeif),

    // After the signatures and brands, which they could match: an "ftyp" box of 256 bytes
    // begins like an icon.
    checkedLead("\0\0\1\0"sv, isIconDirectory, kTypeICO, readIco),
    checkedLead("\0\0\2\0"sv, isIconDirectory, kTypeCUR, readIco),
    checkedLead("P"sv, isNetpbmHeader, kTypePBM, readNetpbm), // P1 to P7, PF and Pf; PAM has no type of its own

    extension("tga"sv, isTgaHeader, kTypeTGA, readTga),
};

constexpr bool isBrand(FormatSign sign) { return sign == FormatSign::brand || sign == FormatSign::genericBrand; }

// The table reads in the order findFileFormat asks it: all leading bytes, all brands, all
// checked leading bytes, then the extensions.
static_assert([] {
    const auto block = [](FormatSign sign) {
        return sign == FormatSign::lead ? 0 : isBrand(sign) ? 1 : sign == FormatSign::checkedLead ? 2 : 3;
    };
    for (std::size_t row = 1; row < std::size(kFileFormats); ++row) {
        if (block(kFileFormats[row - 1].sign) > block(kFileFormats[row].sign)) return false;
    }
    return true;
}());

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
    {"SONY"sv, "arw"sv, kTypeArw},
    {"SONY"sv, "sr2"sv, kTypeSr2},
    {"SONY"sv, "srf"sv, kTypeSrf},
    {"NIKON"sv, "nef"sv, kTypeNef},
    {"NIKON"sv, "nrw"sv, kTypeNrw},
    {"PENTAX"sv, "pef"sv, kTypePef},
    // Pentax cameras made by Ricoh Imaging.
    {"RICOH"sv, "pef"sv, kTypePef},
    {"SAMSUNG"sv, "srw"sv, kTypeSrw},
    // Hasselblad's camera raw and its scanning software's raw share the maker and layout.
    {"HASSELBLAD"sv, "3fr"sv, kType3fr},
    {"HASSELBLAD"sv, "fff"sv, kTypeFff},
    {"IMACON"sv, "fff"sv, kTypeFff},
    {"PHASE ONE"sv, ""sv, kTypePhaseOne},
    {"LEAF"sv, ""sv, kTypeLeaf},
    {"KODAK"sv, ""sv, kTypeKodak},
    {"EASTMAN KODAK"sv, ""sv, kTypeKodak},
    {"SEIKO EPSON"sv, ""sv, kTypeEpson},
};

const FileFormat* findBrand(std::span<const std::uint8_t> bytes, std::size_t offset) {
    for (const auto& format : kFileFormats) {
        if (isBrand(format.sign) && matchesAt(bytes, offset, format.sample)) return &format;
    }
    return nullptr;
}

// The format of an ISO base media file from its leading ftyp box: the first specific brand
// among the major brand and the compatible brands, else a generic HEIF brand, else none
// (a video or another kind of media file).
const FileFormat* findBrandFormat(std::span<const std::uint8_t> bytes) {
    if (!matchesAt(bytes, 4, "ftyp"sv) || bytes.size() < 16) return nullptr;
    // A box size below 16 (0: to the end of the file; 1: a 64-bit size follows) leaves only
    // the major brand; a long list is cut, since a real one names a handful of brands.
    constexpr std::size_t kMostBrandBytes = 16 + 64 * 4;
    const std::size_t boxEnd = std::min<std::size_t>(
        {std::max<std::size_t>(readU32(bytes, 0, ByteOrder::bigEndian).value_or(0), 12), bytes.size(), kMostBrandBytes});
    const FileFormat* generic = nullptr;
    // The major brand at 8, then the compatible brands after the minor version at 12.
    for (std::size_t offset = 8; offset <= boxEnd && boxEnd - offset >= 4;
         offset += offset == 8 ? 8 : 4) {
        const FileFormat* format = findBrand(bytes, offset);
        if (format == nullptr) continue;
        if (format->sign == FormatSign::brand) return format;
        if (generic == nullptr) generic = format;
    }
    return generic;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::span<const FileFormat> listFileFormats() { return kFileFormats; }

const FileFormat* findFileFormat(std::span<const std::uint8_t> bytes, std::string_view extension) {
    for (const auto& format : kFileFormats) {
        if (format.sign == FormatSign::lead && matchesAt(bytes, 0, format.sample) &&
            matchesAt(bytes, format.laterOffset, format.later))
            return &format;
    }
    if (const FileFormat* format = findBrandFormat(bytes)) return format;
    for (const auto& format : kFileFormats) {
        if (format.sign == FormatSign::checkedLead && matchesAt(bytes, 0, format.sample) && format.check(bytes))
            return &format;
    }
    for (const auto& format : kFileFormats) {
        if (format.sign == FormatSign::extension && equalsIgnoringCase(extension, format.sample) &&
            format.check(bytes))
            return &format;
    }
    return nullptr;
}

const char* findTiffRawType(const TiffRawSigns& signs, std::string_view extension) {
    if (signs.hasDngVersion) return kTypeDNG;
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
