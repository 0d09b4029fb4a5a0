// SPDX-License-Identifier: GPL-2.0-or-later
// The developed image of a raw file. Each raw type that states its crop in a place of its
// own has a reader in one table; Exif's PixelX/YDimension stand in for the others.

#include "platform/readers/raw_image.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "formats/jpeg_markers.hpp"
#include "formats/jpeg_walker.hpp"
#include "formats/phase_one_block.hpp"
#include "formats/raf_header.hpp"
#include "formats/tiff_tags.hpp"
#include "platform/exif_tags.hpp"
#include "platform/exiv2/exif_properties.hpp"
#include "platform/property_keys.hpp"
#include "platform/type_identifiers.hpp"

using namespace std::string_view_literals;

namespace {

using Dictionary = MetadataValue::Dictionary;

struct PixelSize {
    std::int64_t width;
    std::int64_t height;
};

// No sensor is wider or taller than this; a larger value is a damaged field.
constexpr std::int64_t kMostSensorPixels = 1 << 20;

std::optional<PixelSize> checkedSize(double width, double height) {
    if (!(width >= 1 && height >= 1 && width <= kMostSensorPixels && height <= kMostSensorPixels))
        return std::nullopt;
    return PixelSize{std::llround(width), std::llround(height)};
}

// The element at the index as a number, or nothing when the datum holds fewer elements.
std::optional<double> readNumber(const Exiv2::Exifdatum* datum, long index = 0) {
    if (datum == nullptr || index >= datum->count()) return std::nullopt;
    const double value = datum->toFloat(index);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}


// DNG: DefaultCropSize of the directory of the main image (NewSubfileType 0, or none stated:
// IFD0 of a DNG whose raw data lies there).
std::optional<PixelSize> readDngCrop(ByteSpan, const Exiv2::ExifData& exif) {
    for (const auto& datum : exif) {
        if (datum.tag() != kTiffTagDefaultCropSize || Exiv2::ExifTags::isMakerGroup(datum.groupName()))
            continue;
        const auto subfileType = readNumber(findExifDatum(exif, datum.groupName(), kTiffTagNewSubfileType));
        if (subfileType && *subfileType != 0) continue;
        const auto width = readNumber(&datum, 0);
        const auto height = readNumber(&datum, 1);
        if (width && height) return checkedSize(*width, *height);
    }
    return std::nullopt;
}

// Canon: SensorInfo of the maker note (its byte count, sensor width and height, two unknown
// values, then the left, top, right and bottom borders of the image, inclusive).
std::optional<PixelSize> readCanonCrop(ByteSpan, const Exiv2::ExifData& exif) {
    const Exiv2::Exifdatum* info = findExifDatum(exif, "Canon"sv, 0x00E0);
    const auto left = readNumber(info, 5);
    const auto top = readNumber(info, 6);
    const auto right = readNumber(info, 7);
    const auto bottom = readNumber(info, 8);
    if (!left || !top || !right || !bottom || *right < *left || *bottom < *top) return std::nullopt;
    return checkedSize(*right - *left + 1, *bottom - *top + 1);
}

// Panasonic: the sensor borders of the raw IFD0 (top, left, bottom, right; exclusive ends).
std::optional<PixelSize> readPanasonicCrop(ByteSpan, const Exiv2::ExifData& exif) {
    const auto top = readNumber(findExifDatum(exif, "PanasonicRaw"sv, 0x0004));
    const auto left = readNumber(findExifDatum(exif, "PanasonicRaw"sv, 0x0005));
    const auto bottom = readNumber(findExifDatum(exif, "PanasonicRaw"sv, 0x0006));
    const auto right = readNumber(findExifDatum(exif, "PanasonicRaw"sv, 0x0007));
    if (!left || !top || !right || !bottom || *right <= *left || *bottom <= *top)
        return std::nullopt;
    return checkedSize(*right - *left, *bottom - *top);
}

// Phase One: the image size of the raw block after the TIFF header, its margins cut.
std::optional<PixelSize> readPhaseOneCrop(ByteSpan bytes, const Exiv2::ExifData&) {
    std::optional<double> width;
    std::optional<double> height;
    for (const PhaseOneEntry& entry : readPhaseOneEntries(spanFrom(bytes, 8), 8192)) {
        if (entry.tag == kPhaseOneTagImageWidth) width = entry.value;
        if (entry.tag == kPhaseOneTagImageHeight) height = entry.value;
    }
    if (!width || !height) return std::nullopt;
    return checkedSize(*width, *height);
}

// Fujifilm: the cropped size that the RAF directory states.
std::optional<PixelSize> readFujiCrop(ByteSpan bytes, const Exiv2::ExifData&) {
    const std::optional<RafHeader> header = readRafHeader(bytes);
    const std::optional<RafSize> size =
        header ? readRafSize(header->directory, kRafTagCroppedSize) : std::nullopt;
    if (!size) return std::nullopt;
    return checkedSize(size->width, size->height);
}

// Fujifilm: the bits per sample of the FujiIFD at the start of the raw data, which Exiv2
// decodes.
std::optional<std::int64_t> readFujiDepth(ByteSpan, const Exiv2::ExifData& exif) {
    const auto depth = readNumber(findExifDatum(exif, "Fujifilm"sv, 0xF003));
    if (!depth || *depth < 1 || *depth > 32) return std::nullopt;
    return static_cast<std::int64_t>(*depth);
}

// The precision of the first frame header of a JPEG stream.
struct FramePrecision : JpegHandler {
    std::optional<std::int64_t> precision;
    WalkStep visitSegment(const JpegSegment& segment) override {
        if (!isJpegStartOfFrame(segment.marker) || segment.payload.empty())
            return WalkStep::proceed;
        precision = segment.payload[0];
        return WalkStep::stop;
    }
};

// Canon CR2: the sensor data of IFD3 is a lossless JPEG stream; its frame header states the
// bits per sample.
std::optional<std::int64_t> readCanonDepth(ByteSpan bytes, const Exiv2::ExifData& exif) {
    const auto offset = readNumber(findExifDatum(exif, "Image3"sv, kTiffTagStripOffsets));
    const auto length = readNumber(findExifDatum(exif, "Image3"sv, kTiffTagStripByteCounts));
    if (!offset || !length || *offset < 0 || *length < 0) return std::nullopt;
    const std::optional<ByteSpan> stream =
        readSpan(bytes, static_cast<std::uint64_t>(*offset), static_cast<std::uint64_t>(*length));
    if (!stream) return std::nullopt;
    FramePrecision frame;
    walkJpegHeader(*stream, frame);
    return frame.precision;
}

// Panasonic: the bits per sample that the raw IFD0 states.
std::optional<std::int64_t> readPanasonicDepth(ByteSpan, const Exiv2::ExifData& exif) {
    const auto depth = readNumber(findExifDatum(exif, "PanasonicRaw"sv, 0x000A));
    if (!depth || *depth < 1 || *depth > 32) return std::nullopt;
    return static_cast<std::int64_t>(*depth);
}

struct RawRule {
    std::string_view type;
    std::optional<PixelSize> (*readCrop)(ByteSpan, const Exiv2::ExifData&);
    std::optional<std::int64_t> (*readDepth)(ByteSpan, const Exiv2::ExifData&);
};

// Raw types whose size or depth the file states in a place of its own. Every other raw type
// takes Exif's size, and its depth from the directory of its sensor data.
constexpr RawRule kRawRules[] = {
    {kTypeDNG, readDngCrop, nullptr},
    {kTypeCr2, readCanonCrop, readCanonDepth},
    {kTypeCr3, readCanonCrop, nullptr},
    {kTypeRaf, readFujiCrop, readFujiDepth},
    {kTypeRw2, readPanasonicCrop, readPanasonicDepth},
    {kTypePhaseOne, readPhaseOneCrop, nullptr},
};

const RawRule* findRawRule(std::string_view type) {
    for (const auto& rule : kRawRules) {
        if (rule.type == type) return &rule;
    }
    return nullptr;
}

std::optional<PixelSize> readExifSize(const Exiv2::ExifData& exif) {
    const std::string_view group = findDirectoryGroup(ExifDirectory::exif);
    const auto width = readNumber(findExifDatum(exif, group, kExifTagPixelXDimension));
    const auto height = readNumber(findExifDatum(exif, group, kExifTagPixelYDimension));
    if (!width || !height) return std::nullopt;
    return checkedSize(*width, *height);
}

std::optional<PixelSize> findStoredSize(const Dictionary& properties) {
    const auto width = properties.find(kCGImagePropertyPixelWidth);
    const auto height = properties.find(kCGImagePropertyPixelHeight);
    if (width == properties.end() || height == properties.end() || !isNumber(width->second) ||
        !isNumber(height->second))
        return std::nullopt;
    return PixelSize{static_cast<std::int64_t>(numberValue(width->second)),
                     static_cast<std::int64_t>(numberValue(height->second))};
}

} // namespace

bool isRawType(std::string_view type) {
    return type.ends_with("raw-image"sv);
}

void addRawImageProperties(std::string_view type, ByteSpan bytes, ImageReading& reading) {
    Dictionary& properties = reading.properties;
    const RawRule* rule = findRawRule(type);
    if (rule != nullptr && rule->readDepth != nullptr) {
        if (const auto depth = rule->readDepth(bytes, reading.exif))
            properties.emplace(kCGImagePropertyDepth, *depth);
    }
    if (const auto stored = findStoredSize(properties))
        addTiffImageProperties(reading.exif, stored->width, stored->height, properties);
    std::optional<PixelSize> developed;
    if (rule != nullptr && rule->readCrop != nullptr)
        developed = rule->readCrop(bytes, reading.exif);
    if (!developed) developed = readExifSize(reading.exif);
    if (!developed) return;
    properties.insert_or_assign(kCGImagePropertyPixelWidth, developed->width);
    properties.insert_or_assign(kCGImagePropertyPixelHeight, developed->height);
}
