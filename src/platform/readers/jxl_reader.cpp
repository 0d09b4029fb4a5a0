// SPDX-License-Identifier: GPL-2.0-or-later
// JPEG XL files, bare codestreams and containers: libjxl's decoder gives the codestream
// header, the ICC profile and the metadata boxes (Brotli-compressed ones unpacked); Exiv2
// decodes the Exif they hold and the XMP reader their XMP. Without libjxl, or where its decoder
// finds no header, the header is read on its own and the container's plain Exif and XML boxes
// are taken as they are.

#include <optional>

#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/jxl_structure.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"

namespace {

using Dictionary = MetadataValue::Dictionary;

struct ColorChannels {
    std::uint32_t count;
    const char* colorModel;
};

constexpr ColorChannels kColorChannels[] = {
    {1, kCGImagePropertyColorModelGray},
    {3, kCGImagePropertyColorModelRGB},
};

// The size is the stored one, before the orientation is applied, with the orientation as
// its own property: as a JPEG's frame header and its Exif orientation give them.
void addHeaderProperties(const JxlStructure& jxl, Dictionary& properties) {
    if (jxl.pixelWidth > 0 && jxl.pixelHeight > 0) {
        properties.emplace(kCGImagePropertyPixelWidth, std::int64_t{jxl.pixelWidth});
        properties.emplace(kCGImagePropertyPixelHeight, std::int64_t{jxl.pixelHeight});
    }
    if (jxl.bitsPerSample > 0)
        properties.emplace(kCGImagePropertyDepth, std::int64_t{jxl.bitsPerSample});
    properties.emplace(kCGImagePropertyHasAlpha, jxl.alphaBits > 0);
    for (const auto& entry : kColorChannels) {
        if (entry.count == jxl.colorChannels)
            properties.emplace(kCGImagePropertyColorModel, entry.colorModel);
    }
    if (jxl.orientation >= 1 && jxl.orientation <= 8)
        properties.emplace(kCGImagePropertyOrientation, std::int64_t{jxl.orientation});
}

// The Exif box: a 4-byte offset, then the TIFF structure after it.
void readJxlExif(ByteSpan box, Exiv2::ExifData& exif) {
    const std::optional<std::uint32_t> offset = readU32(box, 0, ByteOrder::bigEndian);
    if (!offset) return;
    decodeExifBlock(spanFrom(box, std::uint64_t{4} + *offset), exif);
}

} // namespace

FileReading readJxlFile(ByteSpan bytes, const JxlLibrary* library) {
    std::optional<JxlStructure> jxl = library != nullptr ? readJxlStructure(bytes, *library) : std::nullopt;
    if (!jxl) jxl = readJxlStructureWithoutDecoder(bytes);
    if (!jxl) return FileReading{kTypeJpegXl, {}, {}};
    FileReading file{kTypeJpegXl, {}, {}};
    ImageReading& reading = file.images.emplace_back();
    addHeaderProperties(*jxl, reading.properties);
    readJxlExif(jxl->exif, reading.exif);
    // The XMP box, else the XMP a JUMBF box holds: two packets are never merged.
    decodeXmpPacket(jxl->xml, reading.xmp);
    if (reading.xmp.empty()) decodeXmpPacket(jxl->jumbfXml, reading.xmp);
    reading.iccProfile = jxl->iccProfile;
    return file;
}

FileReading readJxlFile(ByteSpan bytes) {
    return readJxlFile(bytes, findJxlLibrary());
}
