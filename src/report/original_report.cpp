// SPDX-License-Identifier: GPL-2.0-or-later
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

std::optional<std::string> cameraModel(const MetadataValue& imageProperties) {
    const MetadataValue* tiff = findKey(imageProperties, kCGImagePropertyTIFFDictionary);
    const MetadataValue* model =
        tiff != nullptr ? findKey(*tiff, kCGImagePropertyTIFFModel) : nullptr;
    const std::string* text = model != nullptr ? asText(*model) : nullptr;
    if (text == nullptr) return std::nullopt;
    return *text;
}

void listImage(const std::string& fileLocation, const OriginalSource& source, std::size_t index,
               std::size_t count) {
    const std::string keyPrefix = count == 1 ? std::string() : "Image " + std::to_string(index + 1);
    const MetadataValue properties = source.copyPropertiesAtIndex(index);
    listGPSCoordinates(keyPrefix, properties);
    listValue(keyPrefix, properties);
    if (index == 0) {
        if (auto shutterCount = readSonyARWShutterCount(fileLocation, cameraModel(properties))) {
            emit("Original", "MakerSony / ShutterCount", std::to_string(*shutterCount));
        }
    }
    if (CGImageMetadataRef metadata = source.copyMetadataAtIndex(index)) {
        listXMP("Original", childPath(keyPrefix, "Metadata tags"), *metadata);
    }
}

} // namespace

void listUnreadableMetadata() {
    emit("Status", "Original", kUnreadableMetadataSentence);
}

void listOriginal(const std::string& fileLocation) {
    listOriginalFrom(fileLocation, openImageSource);
}

void listOriginalFrom(const std::string& fileLocation, const OriginalSourceOpener& open) {
    const std::optional<OriginalSource> source = open(fileLocation);
    if (!source || source->getCount() == 0) {
        listUnreadableMetadata();
        return;
    }
    if (const std::string* type = source->getType()) emit("Original", "File / Type", *type);
    listValue("File", source->copyProperties());

    const std::size_t count = source->getCount();
    for (std::size_t index = 0; index < count; ++index)
        listImage(fileLocation, *source, index, count);
}
