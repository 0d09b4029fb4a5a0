// SPDX-License-Identifier: GPL-2.0-or-later
// JPEG files: one walk over the header's segments gives the frame (size, depth,
// components), the JFIF resolution, the multi-picture index and the metadata blocks (Exif,
// XMP with its extended packet, IPTC, ICC profile), each decoded by the reader that knows it.

#include <algorithm>
#include <optional>
#include <string>

#include "formats/jpeg_blocks.hpp"
#include "formats/jpeg_extended_xmp.hpp"
#include "formats/jpeg_markers.hpp"
#include "formats/mpf_index.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/file_type.hpp"
#include "platform/makernotes/maker_note_decoding.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/block_decoding.hpp"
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

// The JFIF segment: identifier, version (major, minor), density unit, x and y density.
void readJfif(ByteSpan payload, Dictionary& properties, Dictionary& jfif) {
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

// The frame header: sample precision, lines, samples per line, number of components.
void readFrameHeader(ByteSpan payload, Dictionary& properties) {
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

// The extended packet that the main packet announces, merged into it: what the main packet
// states stays; the announcement goes, since the packet it announces has been read.
void mergeExtendedXmp(std::span<const JpegExtendedXmpChunk> chunks, XmpTree& xmp) {
    if (chunks.empty() || xmp.packets.empty()) return;
    XmpPacketTree& main = xmp.packets.front();
    const std::uint32_t note = findXmpProperty(main, "xmpNote:HasExtendedXMP");
    if (note == kNoXmpNode) return;
    const std::optional<std::vector<std::uint8_t>> packet =
        joinJpegExtendedXmp(chunks, main.nodes[note].text, kXmpMaxPacketBytes);
    if (!packet) return;
    XmpTree extended;
    decodeXmpPacket(*packet, extended);
    if (extended.empty()) return;
    removeXmpProperty(main, note);
    for (auto& tree : extended.packets) xmp.packets.push_back(std::move(tree));
}

struct JpegImage {
    ImageReading reading;
    std::optional<std::uint64_t> mpfIndexOffset;
};

// One JPEG image: its header walked once and its blocks decoded. A header that breaks off
// keeps what came before the break when it has its frame header; one that breaks off before
// it holds no image.
std::optional<JpegImage> readJpegImage(ByteSpan bytes) {
    JpegBlocks blocks = readJpegBlocks(bytes);
    if (!blocks.end.complete && !blocks.end.hasFrame) return std::nullopt;

    JpegImage result;
    Dictionary& properties = result.reading.properties;
    std::optional<bool> progressive;
    if (blocks.frame) {
        progressive = isJpegProgressive(blocks.frame->marker);
        readFrameHeader(blocks.frame->payload, properties);
    }
    if (!blocks.jfif.empty()) {
        Dictionary jfif;
        readJfif(blocks.jfif, properties, jfif);
        if (progressive) jfif.emplace("IsProgressive", *progressive);
        properties.emplace(kCGImagePropertyJFIFDictionary, std::move(jfif));
    }
    const ByteSpan exif = blocks.metadata.exif;
    decodeMetadataBlocks(blocks.metadata, result.reading);
    if (!exif.empty()) repairExifMakerNote(exif, result.reading.exif);
    mergeExtendedXmp(blocks.extendedXmp, result.reading.xmp);
    result.mpfIndexOffset = blocks.mpfIndexOffset;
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
