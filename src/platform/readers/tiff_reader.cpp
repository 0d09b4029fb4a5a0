// SPDX-License-Identifier: GPL-2.0-or-later
// TIFF files and the raw formats laid out as TIFF without a signature of their own: Exiv2
// reads the first directory's image with its Exif, GPS and maker data; one walk over the
// directories tells the raw formats apart and reads the later pages of a multi-page TIFF,
// and every page of a BigTIFF.

#include <string>

#include "formats/tiff_tags.hpp"
#include "formats/tiff_walker.hpp"
#include "platform/exif_tags.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/exiv2/exiv2_xml_packet.hpp"
#include "platform/file_type.hpp"
#include "platform/makernotes/maker_note_decoding.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/readers/raw_image.hpp"
#include "record/report_budget.hpp"
#include "text/utf8.hpp"

namespace {

// The value bytes copied for the later pages, over all of them: IFDs packed densely into a
// file cannot make the reading grow with the square of its size.
constexpr std::uint64_t kMaxValueBytes = 64u << 20;

// Tags that only locate image data (long arrays), which the pages leave out.
constexpr std::uint16_t kImageDataLocations[] = {kTiffTagStripOffsets, kTiffTagStripByteCounts,
                                                 kTiffTagTileOffsets, kTiffTagTileByteCounts};

// PhotometricInterpretation of samples as the sensor gave them (TIFF/EP, DNG).
constexpr std::uint64_t kTiffPhotometricColorFilterArray = 32803;
constexpr std::uint64_t kTiffPhotometricLinearRaw = 34892;

bool isSensorPhotometric(std::uint64_t photometric) {
    return photometric == kTiffPhotometricColorFilterArray || photometric == kTiffPhotometricLinearRaw;
}

bool isImageDataLocation(std::uint16_t tag) {
    for (std::uint16_t location : kImageDataLocations) {
        if (location == tag) return true;
    }
    return false;
}

// The text of an ASCII value, up to its first NUL.
std::string readAsciiText(ByteSpan value) {
    const std::string_view text = asChars(value);
    return utf8OrLatin1(text.substr(0, text.find('\0')));
}

struct TiffStructure : TiffHandler {
    TiffStructure(ByteOrder order, bool readsFirstPage) : order(order), readsFirstPage(readsFirstPage) {}

    ByteOrder order;
    // Whether IFD0 is read as a page too, where Exiv2 cannot read it (BigTIFF).
    bool readsFirstPage;
    TiffRawSigns rawSigns;
    std::string make;
    std::vector<ImageReading> pages; // those the walk reads, in page order
    std::uint64_t valueBytesLeft = kMaxValueBytes;

    bool isExiv2Page(const TiffDirectory& directory) const { return directory.page == 0 && !readsFirstPage; }

    // IFD0 and its SubIFDs are Exiv2's, unless the walk reads IFD0; of them only the entries
    // that tell a raw format are looked at. SubIFDs hold reduced images or a raw file's data,
    // not pages.
    WalkStep enterDirectory(const TiffDirectory& directory) override {
        if (isExiv2Page(directory))
            return directory.kind == TiffDirectoryKind::chain || directory.kind == TiffDirectoryKind::subImage
                       ? WalkStep::proceed
                       : WalkStep::skip;
        if (directory.kind == TiffDirectoryKind::subImage) return WalkStep::skip;
        if (directory.kind == TiffDirectoryKind::chain) {
            const std::size_t exiv2Pages = readsFirstPage ? 0 : 1;
            if (pages.size() + exiv2Pages >= kMaxImageCount) return WalkStep::stop;
            pages.emplace_back();
        }
        return WalkStep::proceed;
    }

    WalkStep visitEntry(const TiffDirectory& directory, const TiffEntry& entry) override {
        if (isExiv2Page(directory)) {
            readFirstDirectoryEntry(directory, entry);
        } else if (!pages.empty()) {
            readPageEntry(directory, entry, pages.back());
        }
        return WalkStep::proceed;
    }

    void readFirstDirectoryEntry(const TiffDirectory& directory, const TiffEntry& entry) {
        if (entry.tag == kTiffTagPhotometricInterpretation) {
            const auto photometric = readTiffUnsigned(entry, order);
            if (photometric && isSensorPhotometric(*photometric)) rawSigns.hasSensorData = true;
        }
        if (directory.kind != TiffDirectoryKind::chain) return;
        if (entry.tag == kTiffTagDngVersion) rawSigns.hasDngVersion = true;
        if (entry.tag == kTiffTagMake && entry.type == kTiffTypeAscii && entry.value) make = readAsciiText(*entry.value);
    }

    void readPageEntry(const TiffDirectory& directory, const TiffEntry& entry, ImageReading& page) {
        const char* group = findWalkerGroup(directory.kind);
        if (group == nullptr || !entry.value || isImageDataLocation(entry.tag)) return;
        if (entry.value->size() > valueBytesLeft || !chargeReport(entry.value->size())) return;
        valueBytesLeft -= entry.value->size();
        const ByteSpan value = *entry.value;
        if (entry.tag == kTiffTagXmlPacket) decodeXmpPacket(value, page.xmp);
        if (entry.tag == kTiffTagIptc) decodeIptcBlock(value, page.iptc);
        if (entry.tag == kTiffTagIccProfile) page.iccProfile.assign(value.begin(), value.end());
        if (directory.kind == TiffDirectoryKind::chain) readPageSize(entry, page);
        addExifEntry(page.exif, entry.tag, group, entry.type, value, order);
    }

    void readPageSize(const TiffEntry& entry, ImageReading& page) {
        const char* key = entry.tag == kTiffTagImageWidth    ? kCGImagePropertyPixelWidth
                          : entry.tag == kTiffTagImageLength ? kCGImagePropertyPixelHeight
                                                             : nullptr;
        if (key == nullptr) return;
        if (const auto size = readTiffUnsigned(entry, order)) page.properties.emplace(key, static_cast<std::int64_t>(*size));
    }
};

// Exiv2 does not read BigTIFF: every page, the first included, comes from the walk.
FileReading readBigTiffFile(ByteSpan bytes, const TiffHeader& header) {
    FileReading file{kTypeTIFF, {}, {}};
    TiffStructure structure(header.order, true);
    walkTiff(bytes, header, structure);
    file.images = std::move(structure.pages);
    return file;
}

} // namespace

FileReading readTiffFile(ByteSpan bytes, std::string_view extension) {
    const std::optional<TiffHeader> header = readTiffHeader(bytes);
    if (header && header->bigTiff) return readBigTiffFile(bytes, *header);
    FileReading file{kTypeTIFF, {}, {}};
    // IFD0's XMP packet is read by our reader, not by Exiv2.
    const Exiv2TiffImage exiv2 = readExiv2TiffImage(bytes);
    const std::unique_ptr<Exiv2::Image>& image = exiv2.image;
    if (!image) return file;
    ImageReading& first = file.images.emplace_back();
    addExiv2PixelSize(*image, first.properties);
    takeExiv2Metadata(*image, first);
    decodeXmpPacket(exiv2.xmpPacket, first.xmp);

    if (!header) return file;
    TiffStructure structure(header->order, false);
    walkTiff(bytes, *header, structure);
    structure.rawSigns.make = structure.make;
    file.type = findTiffRawType(structure.rawSigns, extension);
    // A DNG converter keeps the camera's maker note in DNGPrivateData.
    if (file.type == std::string_view(kTypeDNG)) decodeDngPrivateMakerNote(first.exif);
    // Raw files report their main image only.
    if (file.type != kTypeTIFF) {
        addRawImageProperties(file.type, bytes, first);
        return file;
    }
    for (ImageReading& page : structure.pages) file.images.push_back(std::move(page));
    return file;
}
