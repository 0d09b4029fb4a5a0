// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/image_source.hpp"

#include <optional>
#include <string_view>

#include "io/mapped_file.hpp"
#include "platform/file_type.hpp"
#include "platform/image_properties.hpp"
#include "platform/image_reading.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/xmp/xmp_tree.hpp"

using namespace std::string_view_literals;

// One opened file, read whole at opening: every image with what describes it. The file's
// bytes are not kept; what the readings hold is their own.
struct ImageSource {
    std::uint64_t fileSize = 0;
    FileReading reading;
};

namespace {

// The reader of each format; a type found by content and not listed here is read by Exiv2.
struct FormatReader {
    std::string_view type;
    FileReading (*read)(ByteSpan bytes, std::string_view type, std::string_view extension);
};

constexpr FormatReader kFormatReaders[] = {
    {kTypeJPEG, [](ByteSpan bytes, std::string_view, std::string_view) { return readJpegFile(bytes); }},
    {"public.png"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readPngFile(bytes); }},
    {"com.compuserve.gif"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readGifFile(bytes); }},
    {"org.webmproject.webp"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readWebPFile(bytes); }},
    {kTypeTIFF, [](ByteSpan bytes, std::string_view, std::string_view extension) {
         return readTiffFile(bytes, extension);
     }},
    {"public.heic"sv, [](ByteSpan bytes, std::string_view type, std::string_view) { return readHeifFile(bytes, type); }},
    {"public.heif"sv, [](ByteSpan bytes, std::string_view type, std::string_view) { return readHeifFile(bytes, type); }},
    {"public.avif"sv, [](ByteSpan bytes, std::string_view type, std::string_view) { return readHeifFile(bytes, type); }},
    {"com.microsoft.bmp"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readBmpFile(bytes); }},
    {"com.adobe.photoshop-image"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readPsdFile(bytes); }},
    {"public.jpeg-2000"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readJp2File(bytes); }},
    {"com.microsoft.ico"sv, [](ByteSpan bytes, std::string_view type, std::string_view) { return readIcoFile(bytes, type); }},
    {"com.microsoft.cur"sv, [](ByteSpan bytes, std::string_view type, std::string_view) { return readIcoFile(bytes, type); }},
    {"com.apple.icns"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readIcnsFile(bytes); }},
    {"com.ilm.openexr-image"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readOpenExrFile(bytes); }},
    {"public.radiance"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readRadianceFile(bytes); }},
    {"public.pbm"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readNetpbmFile(bytes); }},
    {"com.truevision.tga-image"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readTgaFile(bytes); }},
    {"public.jpeg-xl"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readJxlFile(bytes); }},
    {"com.canon.cr3-raw-image"sv, [](ByteSpan bytes, std::string_view, std::string_view) { return readCr3File(bytes); }},
};

FileReading readFile(ByteSpan bytes, std::string_view type, std::string_view extension) {
    for (const auto& reader : kFormatReaders) {
        if (reader.type == type) return reader.read(bytes, type, extension);
    }
    return readExiv2File(bytes, type);
}

} // namespace

void ImageSourceRelease::operator()(ImageSource* source) const noexcept { delete source; }

CGImageSourceRef CGImageSourceCreateWithURL(const std::string& fileLocation, const MetadataValue&) {
    // mapWholeFile opens regular files only, so a FIFO or device never blocks here.
    const std::optional<MappedFile> file = mapWholeFile(fileLocation);
    if (!file) return nullptr;
    const ByteSpan bytes = file->bytes();
    const std::string_view extension = findFileExtension(fileLocation);
    const char* type = findContentType(bytes);
    if (type == nullptr) type = findNamedContentType(bytes, extension);
    if (type == nullptr) return nullptr;
    CGImageSourceRef source(new ImageSource);
    source->fileSize = bytes.size();
    source->reading = readFile(bytes, type, extension);
    return source;
}

std::size_t CGImageSourceGetCount(const ImageSource& source) { return source.reading.images.size(); }

const std::string* CGImageSourceGetType(const ImageSource& source) { return &source.reading.type; }

MetadataValue CGImageSourceCopyProperties(const ImageSource& source, const MetadataValue&) {
    MetadataValue::Dictionary properties = source.reading.container;
    properties.emplace(kCGImagePropertyFileSize, static_cast<std::int64_t>(source.fileSize));
    return properties;
}

MetadataValue CGImageSourceCopyPropertiesAtIndex(const ImageSource& source, std::size_t index, const MetadataValue&) {
    if (index >= source.reading.images.size()) return {};
    return mergeImageProperties(source.reading.images[index]);
}

CGImageMetadataRef CGImageSourceCopyMetadataAtIndex(const ImageSource& source, std::size_t index,
                                                    const MetadataValue&) {
    if (index >= source.reading.images.size()) return nullptr;
    const ImageReading& reading = source.reading.images[index];
    return imageMetadataFromExiv2(reading.xmp, reading.exif, reading.iptc);
}
