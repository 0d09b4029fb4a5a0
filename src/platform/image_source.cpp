// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/image_source.hpp"

#include <optional>
#include <string_view>

#include "io/mapped_file.hpp"
#include "platform/file_type.hpp"
#include "platform/image_properties.hpp"
#include "platform/image_reading.hpp"
#include "platform/lens_name_noting.hpp"
#include "platform/xmp/xmp_metadata.hpp"

// One opened file, read whole at opening: every image with what describes it. The file's
// bytes are not kept; what the readings hold is their own.
struct ImageSource {
    std::uint64_t fileSize = 0;
    FileReading reading;
};

void ImageSourceRelease::operator()(ImageSource* source) const noexcept { delete source; }

CGImageSourceRef CGImageSourceCreateWithURL(const std::string& fileLocation, const MetadataValue&) {
    // mapWholeFile opens regular files only, so a FIFO or device never blocks here.
    const std::optional<MappedFile> file = mapWholeFile(fileLocation);
    if (!file) return nullptr;
    const ByteSpan bytes = file->bytes();
    const std::string_view extension = findFileExtension(fileLocation);
    const FileFormat* format = findFileFormat(bytes, extension);
    if (format == nullptr) return nullptr;
    CGImageSourceRef source(new ImageSource);
    source->fileSize = bytes.size();
    source->reading = format->read(bytes, format->type, extension);
    noteLensName(source->reading);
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
    return imageMetadataFromSources(reading.xmp, reading.exif, reading.iptc);
}
