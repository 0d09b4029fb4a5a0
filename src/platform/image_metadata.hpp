#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/metadata_value.hpp"

// An XMP tag tree. Tags are held flat, in pre-order (a container before its members),
// each with its depth, so that no part of the system recurses on a depth a file decides.
struct ImageMetadataTag {
    std::string path;    // the tag path: "dc:creator", "dc:subject[0]", "dc:title[x-default]",
                         // "exif:Flash.exif:Fired"
    std::size_t depth;   // 0 for a top-level property; a member is one deeper than its container
    MetadataValue value; // text for a simple property; an array or a dictionary for a container
};

struct ImageMetadata {
    std::vector<ImageMetadataTag> tags;
};

struct ImageMetadataRelease {
    void operator()(ImageMetadata* metadata) const noexcept;
};
using CGImageMetadataRef = std::unique_ptr<ImageMetadata, ImageMetadataRelease>;

// Enumeration option: visit the members of arrays and structures too.
inline constexpr char kCGImageMetadataEnumerateRecursively[] = "kCGImageMetadataEnumerateRecursively";
inline const MetadataValue kCFBooleanTrue{true};

// Called once per tag with its path; answering false ends the enumeration.
using CGImageMetadataTagBlock = std::function<bool(const std::string& path, const ImageMetadataTag& tag)>;

// Visits the tags below rootPath (nullptr: the whole tree) in order; with the recursive
// option every tag once, members included, else only the top level.
void CGImageMetadataEnumerateTagsUsingBlock(const ImageMetadata& metadata, const std::string* rootPath,
                                            const MetadataValue& options,
                                            const CGImageMetadataTagBlock& block);

// A copy of the tag's value.
MetadataValue CGImageMetadataTagCopyValue(const ImageMetadataTag& tag);

// Parses an XMP packet (with or without its xpacket wrapper); nullptr when the bytes are
// no readable XMP or hold no tag.
CGImageMetadataRef CGImageMetadataCreateFromXMPData(std::span<const std::uint8_t> data);
