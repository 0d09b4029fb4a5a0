#include "report/original_report.hpp"

#include <optional>

#include "flatten/key_path.hpp"
#include "flatten/value_listing.hpp"
#include "flatten/xmp_listing.hpp"
#include "makernote/sony_shutter_count.hpp"
#include "platform/image_source.hpp"
#include "record/record.hpp"
#include "report/gps_line.hpp"

namespace {

constexpr char kUnreadableMetadata[] = "macOS Image I/O could not read metadata for this file.";

std::optional<std::string> cameraModel(const MetadataValue& imageProperties) {
    const MetadataValue* tiff = findKey(imageProperties, kCGImagePropertyTIFFDictionary);
    const MetadataValue* model = tiff != nullptr ? findKey(*tiff, kCGImagePropertyTIFFModel) : nullptr;
    const std::string* text = model != nullptr ? asText(*model) : nullptr;
    if (text == nullptr) return std::nullopt;
    return *text;
}

void listImage(const std::string& fileLocation, const ImageSource& source, std::size_t index,
               std::size_t count) {
    const std::string keyPrefix = count == 1 ? std::string() : "Image " + std::to_string(index + 1);
    const MetadataValue properties = CGImageSourceCopyPropertiesAtIndex(source, index);
    listGPSCoordinates(keyPrefix, properties);
    listValue(keyPrefix, properties);
    if (index == 0) {
        if (auto shutterCount = readSonyARWShutterCount(fileLocation, cameraModel(properties))) {
            emit("Original", "MakerSony / ShutterCount", std::to_string(*shutterCount));
        }
    }
    if (CGImageMetadataRef metadata = CGImageSourceCopyMetadataAtIndex(source, index)) {
        listXMP("Original", childPath(keyPrefix, "Metadata tags"), *metadata);
    }
}

} // namespace

void listOriginal(const std::string& fileLocation) {
    CGImageSourceRef source = CGImageSourceCreateWithURL(fileLocation);
    if (!source || CGImageSourceGetCount(*source) == 0) {
        emit("Status", "Original", kUnreadableMetadata);
        return;
    }
    if (const std::string* type = CGImageSourceGetType(*source)) emit("Original", "File / Type", *type);
    listValue("File", CGImageSourceCopyProperties(*source));

    const std::size_t count = CGImageSourceGetCount(*source);
    for (std::size_t index = 0; index < count; ++index) listImage(fileLocation, *source, index, count);
}
