// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// What an enumeration of an XMP tag tree hands over, written out for exact comparison.

#include <ostream>
#include <string>
#include <vector>

#include "platform/image_metadata.hpp"
#include "platform/xmp/xmp_metadata.hpp"

struct VisitedTag {
    std::string path;
    std::size_t depth;
    std::string shown;  // a text as it is; an array as [a|b], a structure as {key=a|key=b}
    bool operator==(const VisitedTag&) const = default;
};

inline void PrintTo(const VisitedTag& tag, std::ostream* out) {
    *out << '{' << tag.path << ", " << tag.depth << ", \"" << tag.shown << "\"}";
}

// Members of a container's value are shown one level deep: a nested container as [] or {}.
inline std::string showValue(const MetadataValue& value, bool nested = false) {
    if (const auto* text = asText(value)) return *text;
    std::string shown;
    if (const auto* array = asArray(value)) {
        shown = "[";
        if (!nested) {
            for (const auto& item : *array) shown += (shown.size() > 1 ? "|" : "") + showValue(item, true);
        }
        return shown + "]";
    }
    if (const auto* dictionary = asDictionary(value)) {
        shown = "{";
        if (!nested) {
            for (const auto& [key, item] : *dictionary) {
                shown += (shown.size() > 1 ? "|" : "") + key + "=" + showValue(item, true);
            }
        }
        return shown + "}";
    }
    return "<other>";
}

inline std::vector<VisitedTag> visitTags(const ImageMetadata& metadata, bool recursive,
                                         const std::string* rootPath = nullptr) {
    const MetadataValue options{MetadataValue::Dictionary{{kCGImageMetadataEnumerateRecursively, recursive}}};
    std::vector<VisitedTag> visited;
    CGImageMetadataEnumerateTagsUsingBlock(metadata, rootPath, options,
                                           [&](const std::string& path, const ImageMetadataTag& tag) {
                                               visited.push_back(
                                                   {path, tag.depth, showValue(CGImageMetadataTagCopyValue(tag))});
                                               return true;
                                           });
    return visited;
}

inline const VisitedTag* findVisited(const std::vector<VisitedTag>& visited, const std::string& path) {
    for (const auto& tag : visited) {
        if (tag.path == path) return &tag;
    }
    return nullptr;
}

// The tags of an image's XMP packets alone, every one in listing order.
inline std::vector<VisitedTag> visitXmpTags(const XmpTree& xmp) {
    const CGImageMetadataRef metadata = imageMetadataFromSources(xmp, Exiv2::ExifData(), Exiv2::IptcData());
    return metadata ? visitTags(*metadata, true) : std::vector<VisitedTag>{};
}
