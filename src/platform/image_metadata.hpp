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
//
// A tag path is "prefix:name" for a top-level property; an array item adds its 0-based
// index in brackets ("dc:subject[0]"), an item of a language alternative its language
// ("dc:title[x-default]"), a structure field a period and the field's own "prefix:name"
// ("exif:Flash.exif:Fired"); steps compose ("Iptc4xmpExt:LocationCreated[0].Iptc4xmpExt:City").
struct ImageMetadataTag {
    std::string path;    // the tag path
    std::size_t depth;   // 0 for a top-level property; a member is one deeper than its container
    MetadataValue value; // text for a simple property; for an array (language alternatives
                         // included) an array, for a structure a dictionary by field; of the
                         // members' values one level only: a nested container shows empty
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
// option every tag once, members included, else only the top level. A root path is the
// path of a container: its members are visited, not the container itself; a path that
// names no tag visits nothing.
void CGImageMetadataEnumerateTagsUsingBlock(const ImageMetadata& metadata, const std::string* rootPath,
                                            const MetadataValue& options,
                                            const CGImageMetadataTagBlock& block);

// A copy of the tag's value.
MetadataValue CGImageMetadataTagCopyValue(const ImageMetadataTag& tag);

// Parses an XMP packet (with or without its xpacket wrapper); nullptr when the bytes are
// no readable XMP or hold no tag.
CGImageMetadataRef CGImageMetadataCreateFromXMPData(std::span<const std::uint8_t> data);
