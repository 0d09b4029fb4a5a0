// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/image_metadata_tree.hpp"
#include "platform/metadata_value.hpp"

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

// Reads an XMP packet (with or without its xpacket wrapper) with our XMP reader
// (xmp/xmp_reader.hpp); nullptr when the bytes are no readable XMP. XMP without any
// property gives an empty tree.
CGImageMetadataRef CGImageMetadataCreateFromXMPData(std::span<const std::uint8_t> data);
