// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/image_metadata.hpp"

#include <optional>
#include <utility>

#include "platform/xmp/xmp_metadata.hpp"
#include "platform/xmp/xmp_reader.hpp"

void CGImageMetadataEnumerateTagsUsingBlock(const ImageMetadata& metadata, const std::string* rootPath,
                                            const MetadataValue& options,
                                            const CGImageMetadataTagBlock& block) {
    const auto* recursive = findKey(options, kCGImageMetadataEnumerateRecursively);
    const bool visitMembers = recursive != nullptr && describe(*recursive) == "true";
    const auto& tags = metadata.tags;
    // The tags below a root are the ones after it, up to the next tag no deeper than it.
    std::size_t first = 0, end = tags.size(), topDepth = 0;
    if (rootPath != nullptr) {
        while (first < tags.size() && tags[first].path != *rootPath) ++first;
        if (first == tags.size()) return;
        topDepth = tags[first].depth + 1;
        end = ++first;
        while (end < tags.size() && tags[end].depth >= topDepth) ++end;
    }
    for (std::size_t i = first; i < end; ++i) {
        if (!visitMembers && tags[i].depth != topDepth) continue;
        if (!block(tags[i].path, tags[i])) return;
    }
}

MetadataValue CGImageMetadataTagCopyValue(const ImageMetadataTag& tag) { return tag.value; }

// Readable XMP is a packet that our reader takes and that holds an rdf:RDF element; one
// without any property gives an empty tree.
CGImageMetadataRef CGImageMetadataCreateFromXMPData(std::span<const std::uint8_t> data) {
    std::optional<XmpPacketTree> packet = readXmpPacket(data);
    if (!packet) return nullptr;
    XmpTree xmp;
    xmp.packets.push_back(std::move(*packet));
    CGImageMetadataRef metadata = imageMetadataFromPackets(std::move(xmp));
    if (!metadata) metadata.reset(new ImageMetadata);
    return metadata;
}
