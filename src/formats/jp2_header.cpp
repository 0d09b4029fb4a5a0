// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/jp2_header.hpp"

#include "formats/isobmff_walker.hpp"

#include <cmath>
#include <string_view>
#include <utility>

using namespace std::string_view_literals;

namespace {

// JPEG 2000 files are laid out in the boxes of the ISO base media format; the payload of the
// first box of the type among those laid end to end in the span.
std::optional<ByteSpan> findBox(ByteSpan boxes, std::string_view type) {
    const std::optional<IsoBox> box = findIsoBox(boxes, type);
    if (!box) return std::nullopt;
    return box->payload;
}

// Numerator and denominator (2 bytes each) of the vertical, then the horizontal resolution,
// then their signed decimal exponents (1 byte each).
std::optional<Jp2Resolution> readResolution(ByteSpan resolutionBoxes, std::string_view type) {
    const std::optional<ByteSpan> box = findBox(resolutionBoxes, type);
    if (!box) return std::nullopt;
    ByteCursor cursor{*box, 0, ByteOrder::bigEndian};
    const auto verticalNumerator = takeU16(cursor);
    const auto verticalDenominator = takeU16(cursor);
    const auto horizontalNumerator = takeU16(cursor);
    const auto horizontalDenominator = takeU16(cursor);
    const auto verticalExponent = takeU8(cursor);
    const auto horizontalExponent = takeU8(cursor);
    if (!verticalNumerator || !verticalDenominator || !horizontalNumerator ||
        !horizontalDenominator || !verticalExponent || !horizontalExponent ||
        *verticalDenominator == 0 || *horizontalDenominator == 0)
        return std::nullopt;
    const auto scale = [](std::uint16_t numerator, std::uint16_t denominator,
                          std::uint8_t exponent) {
        return double(numerator) / double(denominator) *
               std::pow(10.0, static_cast<std::int8_t>(exponent));
    };
    return Jp2Resolution{scale(*verticalNumerator, *verticalDenominator, *verticalExponent),
                         scale(*horizontalNumerator, *horizontalDenominator, *horizontalExponent)};
}

void readColourSpecification(ByteSpan payload, Jp2Header& header) {
    ByteCursor cursor{payload, 0, ByteOrder::bigEndian};
    const auto method = takeU8(cursor);
    if (!method || !skip(cursor, 2)) return; // precedence, approximation
    header.colourMethod = *method;
    if (*method == kJp2ColourEnumerated) {
        header.enumeratedColourSpace = takeU32(cursor).value_or(0);
    } else if (*method == kJp2ColourRestrictedIcc || *method == kJp2ColourAnyIcc) {
        header.iccProfile = spanFrom(payload, cursor.at);
    }
}

// The header of the boxes in a 'jp2h' box's payload.
std::optional<Jp2Header> readHeaderBox(ByteSpan jp2h) {
    const std::optional<ByteSpan> ihdr = findBox(jp2h, "ihdr"sv);
    if (!ihdr) return std::nullopt;
    ByteCursor cursor{*ihdr, 0, ByteOrder::bigEndian};
    const auto height = takeU32(cursor);
    const auto width = takeU32(cursor);
    const auto components = takeU16(cursor);
    const auto bits = takeU8(cursor);
    if (!height || !width || !components || !bits) return std::nullopt;
    Jp2Header header{*height, *width, *components,  *bits,       std::nullopt,
                     0,       {},     std::nullopt, std::nullopt};
    // The first colour specification is the one a reader uses.
    if (const std::optional<ByteSpan> colr = findBox(jp2h, "colr"sv))
        readColourSpecification(*colr, header);
    if (const std::optional<ByteSpan> res = findBox(jp2h, "res "sv)) {
        header.captureResolution = readResolution(*res, "resc"sv);
        header.displayResolution = readResolution(*res, "resd"sv);
    }
    return header;
}

constexpr BoxUserType kExifUuid{0x4a, 0x70, 0x67, 0x54, 0x69, 0x66, 0x66, 0x45,
                                0x78, 0x69, 0x66, 0x2d, 0x3e, 0x4a, 0x50, 0x32}; // "JpgTiffExif->JP2"
constexpr BoxUserType kIptcUuid{0x33, 0xc7, 0xa4, 0xd2, 0xb8, 0x1d, 0x47, 0x23,
                                0xa0, 0xba, 0xf1, 0xa3, 0xe0, 0x97, 0xad, 0x38};
constexpr std::string_view kExifIdentifier{"Exif\0\0", 6};
// A TIFF structure is longer than its 8-byte header.
constexpr std::size_t kTiffHeaderSize = 8;

// The TIFF structure of an Exif uuid box: its payload, or what follows an "Exif\0\0" in it.
ByteSpan findExifTiff(ByteSpan payload) {
    if (payload.size() <= kTiffHeaderSize) return {};
    if (matchesAt(payload, 0, "II"sv) || matchesAt(payload, 0, "MM"sv)) return payload;
    const auto at = asChars(payload).find(kExifIdentifier);
    return at == std::string_view::npos ? ByteSpan{} : spanFrom(payload, at + kExifIdentifier.size());
}

struct Jp2BlockCollector : IsoBoxHandler {
    Jp2Blocks blocks;
    bool headerSeen = false;

    WalkStep visitBox(const IsoBox& box) override {
        MetadataBlocks& metadata = blocks.metadata;
        if (box.type == "jp2h"sv && !headerSeen) {
            headerSeen = true;
            blocks.header = readHeaderBox(box.payload);
        } else if (box.userType == kExifUuid && metadata.exif.empty()) {
            metadata.exif = findExifTiff(box.payload);
        } else if (box.userType == kIptcUuid) {
            metadata.iptc.assign(box.payload.begin(), box.payload.end());
        } else if (box.userType == kXmpUuid) {
            metadata.xmp = trimXmpPacketLead(box.payload);
        }
        return WalkStep::skip;
    }
};

} // namespace

std::optional<Jp2Header> readJp2Header(ByteSpan bytes) {
    const std::optional<ByteSpan> jp2h = findBox(bytes, "jp2h"sv);
    if (!jp2h) return std::nullopt;
    return readHeaderBox(*jp2h);
}

std::optional<Jp2Header> readJ2kCodestreamHeader(ByteSpan bytes) {
    if (!matchesAt(bytes, 0, "\xFF\x4F\xFF\x51"sv)) return std::nullopt;
    ByteCursor cursor{bytes, 4, ByteOrder::bigEndian};
    const auto length = takeU16(cursor);
    const auto capabilities = takeU16(cursor);
    const auto gridWidth = takeU32(cursor);
    const auto gridHeight = takeU32(cursor);
    const auto left = takeU32(cursor);
    const auto top = takeU32(cursor);
    const bool tiles = skip(cursor, 16); // tile size and offset
    const auto components = takeU16(cursor);
    if (!length || !capabilities || !gridWidth || !gridHeight || !left || !top || !tiles || !components ||
        *components == 0)
        return std::nullopt;
    std::optional<std::uint8_t> bits;
    for (unsigned k = 0; k < *components; ++k) {
        const auto componentBits = takeU8(cursor);
        if (!componentBits || !skip(cursor, 2)) return std::nullopt; // subsampling
        bits = k == 0 || bits == componentBits ? componentBits : kJp2BitsVary;
    }
    const std::uint32_t width = *gridWidth > *left ? *gridWidth - *left : 0;
    const std::uint32_t height = *gridHeight > *top ? *gridHeight - *top : 0;
    return Jp2Header{height, width, *components, *bits, std::nullopt, 0, {}, std::nullopt, std::nullopt};
}

Jp2Blocks readJp2Blocks(ByteSpan bytes) {
    if (std::optional<Jp2Header> codestream = readJ2kCodestreamHeader(bytes))
        return Jp2Blocks{std::move(codestream), {}};
    Jp2BlockCollector collector;
    walkIsoBoxes(bytes, collector);
    Jp2Blocks& blocks = collector.blocks;
    if (blocks.header) blocks.metadata.iccProfile.assign(blocks.header->iccProfile.begin(), blocks.header->iccProfile.end());
    return std::move(collector.blocks);
}
