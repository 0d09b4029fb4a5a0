#include "platform/image_metadata.hpp"

void ImageMetadataRelease::operator()(ImageMetadata* metadata) const noexcept { delete metadata; }

void CGImageMetadataEnumerateTagsUsingBlock(const ImageMetadata& metadata, const std::string* rootPath,
                                            const MetadataValue& options,
                                            const CGImageMetadataTagBlock& block) {
    const auto* recursive = findKey(options, kCGImageMetadataEnumerateRecursively);
    const bool visitMembers = recursive != nullptr && describe(*recursive) == "true";
    (void)rootPath;
    for (const auto& tag : metadata.tags) {
        if (!visitMembers && tag.depth != 0) continue;
        if (!block(tag.path, tag)) return;
    }
}

MetadataValue CGImageMetadataTagCopyValue(const ImageMetadataTag& tag) { return tag.value; }

// Placeholder until the Exiv2-backed parser lands.
CGImageMetadataRef CGImageMetadataCreateFromXMPData(std::span<const std::uint8_t>) { return nullptr; }

#include "platform/xmp_tree.hpp"

// Placeholder until the Exiv2-backed tree lands.
CGImageMetadataRef imageMetadataFromExiv2(const Exiv2::XmpData&, const Exiv2::ExifData&, const Exiv2::IptcData&) {
    return nullptr;
}
