// SPDX-License-Identifier: GPL-2.0-or-later
// JPEG files: the header's segments give the frame (size, depth, components), the JFIF
// resolution, the multi-picture index and the chunks of an extended XMP packet; Exiv2 reads
// the metadata of the header alone.

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "formats/jpeg_extended_xmp.hpp"
#include "formats/jpeg_markers.hpp"
#include "formats/jpeg_walker.hpp"
#include "formats/mpf_index.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/file_type.hpp"
#include "platform/makernotes/maker_note_decoding.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/xmp/xmp_packet.hpp"

namespace {

using Dictionary = MetadataValue::Dictionary;

constexpr double kCentimetresPerInch = 2.54;

struct ComponentColorModel {
    std::uint8_t components;
    const char* colorModel;
};

constexpr ComponentColorModel kColorModels[] = {
    {1, kCGImagePropertyColorModelGray},
    {3, kCGImagePropertyColorModelRGB},
    {4, kCGImagePropertyColorModelCMYK},
};

// JFIF density units that give dots per inch, and the factor to it.
struct DensityUnit {
    std::uint8_t unit;
    double toDotsPerInch;
};

constexpr DensityUnit kDensityUnits[] = {{1, 1.0}, {2, kCentimetresPerInch}}; // inch, centimetre

// What the segments of one JPEG image's header state.
struct JpegStructure : JpegHandler {
    Dictionary properties;
    Dictionary jfif;
    std::optional<bool> progressive;
    std::optional<std::uint64_t> mpfIndexOffset; // where the multi-picture index begins
    std::vector<JpegExtendedXmpChunk> extendedXmp;
    std::optional<ByteSpan> exifTiff; // the first Exif segment's TIFF structure, as Exiv2 reads it

    WalkStep visitSegment(const JpegSegment& segment) override {
        const ByteSpan payload = segment.payload;
        if (segment.marker == kJpegAPP0 && jfif.empty() && payload.size() >= 12 &&
            matchesAt(payload, 0, kJpegJfifIdentifier)) {
            readJfif(payload);
        } else if (isJpegStartOfFrame(segment.marker) && !progressive && payload.size() >= 6) {
            readFrameHeader(segment.marker, payload);
        } else if (segment.marker == kJpegAPP2 && !mpfIndexOffset && matchesAt(payload, 0, kJpegMpfIdentifier)) {
            mpfIndexOffset = segment.payloadOffset + kJpegMpfIdentifier.size();
        } else if (segment.marker == kJpegAPP1 && !exifTiff && matchesAt(payload, 0, kJpegExifIdentifier)) {
            exifTiff = spanFrom(payload, kJpegExifIdentifier.size());
        } else if (segment.marker == kJpegAPP1) {
            if (const auto chunk = readJpegExtendedXmpChunk(payload)) extendedXmp.push_back(*chunk);
        }
        return WalkStep::proceed;
    }

    // Identifier, version (major, minor), density unit, x and y density.
    void readJfif(ByteSpan payload) {
        const std::uint8_t minor = payload[6];
        // Version 1.02 as its digits, like the Exif version tags.
        jfif.emplace("JFIFVersion", MetadataValue::Array{std::int64_t{payload[5]}, std::int64_t{minor / 10},
                                                         std::int64_t{minor % 10}});
        const std::uint8_t unit = payload[7];
        const std::uint16_t x = loadU16(&payload[8], ByteOrder::bigEndian);
        const std::uint16_t y = loadU16(&payload[10], ByteOrder::bigEndian);
        jfif.emplace("DensityUnit", std::int64_t{unit});
        jfif.emplace("XDensity", std::int64_t{x});
        jfif.emplace("YDensity", std::int64_t{y});
        for (const auto& entry : kDensityUnits) {
            if (entry.unit != unit || x == 0 || y == 0) continue;
            properties.emplace(kCGImagePropertyDPIWidth, x * entry.toDotsPerInch);
            properties.emplace(kCGImagePropertyDPIHeight, y * entry.toDotsPerInch);
        }
    }

    // Sample precision, lines, samples per line, number of components.
    void readFrameHeader(std::uint8_t marker, ByteSpan payload) {
        progressive = isJpegProgressive(marker);
        properties.emplace(kCGImagePropertyDepth, std::int64_t{payload[0]});
        const std::uint16_t height = loadU16(&payload[1], ByteOrder::bigEndian);
        const std::uint16_t width = loadU16(&payload[3], ByteOrder::bigEndian);
        if (width > 0 && height > 0) {
            properties.emplace(kCGImagePropertyPixelWidth, std::int64_t{width});
            properties.emplace(kCGImagePropertyPixelHeight, std::int64_t{height});
        }
        for (const auto& entry : kColorModels) {
            if (entry.components == payload[5]) properties.emplace(kCGImagePropertyColorModel, entry.colorModel);
        }
        properties.emplace(kCGImagePropertyHasAlpha, false);
    }
};

// The extended packet that the main packet announces, merged into it: what the main packet
// states stays; the announcement goes, since the packet it announces has been read.
void mergeExtendedXmp(std::span<const JpegExtendedXmpChunk> chunks, Exiv2::XmpData& xmp) {
    if (chunks.empty()) return;
    const auto note = std::find_if(xmp.begin(), xmp.end(), [](const Exiv2::Xmpdatum& datum) {
        return datum.key() == "Xmp.xmpNote.HasExtendedXMP";
    });
    if (note == xmp.end()) return;
    const std::optional<std::vector<std::uint8_t>> packet =
        joinJpegExtendedXmp(chunks, note->toString(), kXmpMaxPacketBytes);
    if (!packet) return;
    Exiv2::XmpData extended;
    decodeXmpPacket(*packet, extended);
    if (extended.empty()) return;
    xmp.erase(note);
    std::set<std::string> keys;
    for (const auto& datum : xmp) keys.insert(datum.key());
    for (const auto& datum : extended) {
        if (!keys.contains(datum.key())) xmp.add(datum);
    }
}

struct JpegImage {
    ImageReading reading;
    std::optional<std::uint64_t> mpfIndexOffset;
};

// One JPEG image: its header walked once, and read by Exiv2. Exiv2 sees the header alone:
// where a marker is missing it would search the rest of the file byte by byte. A header
// that breaks off after its frame header is closed with an end-of-image marker so that Exiv2
// keeps what came before the break; one that breaks off before it holds no image.
std::optional<JpegImage> readJpegImage(ByteSpan bytes) {
    JpegStructure structure;
    const JpegHeaderEnd end = walkJpegHeader(bytes, structure);
    static constexpr std::uint8_t kEndOfImage[] = {kJpegMarkerPrefix, kJpegEOI};
    const ByteSpan header = bytes.first(end.length);
    std::unique_ptr<Exiv2::Image> image;
    if (end.complete) {
        image = readExiv2Image(header);
    } else if (end.hasFrame) {
        image = readExiv2Image(header, kEndOfImage);
    }
    if (!image) return std::nullopt;

    JpegImage result;
    result.reading.properties = std::move(structure.properties);
    if (!structure.jfif.empty()) {
        if (structure.progressive) structure.jfif.emplace("IsProgressive", *structure.progressive);
        result.reading.properties.emplace(kCGImagePropertyJFIFDictionary, std::move(structure.jfif));
    }
    takeExiv2Metadata(*image, result.reading);
    if (structure.exifTiff) repairExifMakerNote(*structure.exifTiff, result.reading.exif);
    mergeExtendedXmp(structure.extendedXmp, result.reading.xmp);
    result.mpfIndexOffset = structure.mpfIndexOffset;
    return result;
}

// The images after the first that a multi-picture index lists. Each lies at its offset from
// the index and begins with its own start-of-image marker; the first that does not, or that
// cannot be read, ends the list. The index is not trusted further than the file.
void readMultiPictureImages(ByteSpan bytes, std::uint64_t indexOffset, FileReading& file) {
    const std::vector<MpfEntry> entries = readMpfEntries(spanFrom(bytes, indexOffset), kMaxImageCount);
    for (std::size_t n = 1; n < entries.size(); ++n) {
        const MpfEntry& entry = entries[n];
        const std::optional<std::uint64_t> start = addOffsets(indexOffset, entry.offset);
        const std::optional<ByteSpan> slice = start ? readSpan(bytes, *start, entry.size) : std::nullopt;
        if (entry.offset == 0 || !slice || !matchesAt(*slice, 0, "\xFF\xD8")) break;
        std::optional<JpegImage> image = readJpegImage(*slice);
        if (!image) break;
        file.images.push_back(std::move(image->reading));
    }
}

} // namespace

FileReading readJpegFile(ByteSpan bytes) {
    FileReading file{kTypeJPEG, {}, {}};
    std::optional<JpegImage> first = readJpegImage(bytes);
    if (!first) return file;
    file.images.push_back(std::move(first->reading));
    if (first->mpfIndexOffset) readMultiPictureImages(bytes, *first->mpfIndexOffset, file);
    return file;
}
