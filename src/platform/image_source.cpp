#include "platform/image_source.hpp"

// Placeholder until the Exiv2-backed service lands: no file is recognised.
struct ImageSource {};

void ImageSourceRelease::operator()(ImageSource* source) const noexcept { delete source; }

CGImageSourceRef CGImageSourceCreateWithURL(const std::string&, const MetadataValue&) { return nullptr; }
std::size_t CGImageSourceGetCount(const ImageSource&) { return 0; }
const std::string* CGImageSourceGetType(const ImageSource&) { return nullptr; }
MetadataValue CGImageSourceCopyProperties(const ImageSource&, const MetadataValue&) { return {}; }
MetadataValue CGImageSourceCopyPropertiesAtIndex(const ImageSource&, std::size_t, const MetadataValue&) {
    return {};
}
CGImageMetadataRef CGImageSourceCopyMetadataAtIndex(const ImageSource&, std::size_t, const MetadataValue&) {
    return nullptr;
}
