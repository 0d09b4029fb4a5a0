// SPDX-License-Identifier: GPL-2.0-or-later
#include "flatten/xmp_listing.hpp"

#include "flatten/key_path.hpp"
#include "record/record.hpp"

void listXMP(const std::string& section, const std::string& keyPrefix, const ImageMetadata& metadata) {
    const MetadataValue options{MetadataValue::Dictionary{{kCGImageMetadataEnumerateRecursively, kCFBooleanTrue}}};
    CGImageMetadataEnumerateTagsUsingBlock(
        metadata, nullptr, options, [&](const std::string& tagPath, const ImageMetadataTag& tag) {
            // The tag's own value, not a copy: a text may be as long as its packet.
            if (const auto* text = asText(tag.value)) emit(section, childPath(keyPrefix, tagPath), *text);
            return true;
        });
}
