// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The XMP tag tree the image metadata service hands out, below both the service's
// operations (image_metadata.hpp) and the code that builds trees (xmp/).

#include <cstddef>
#include <memory>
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
    void operator()(ImageMetadata* metadata) const noexcept { delete metadata; }
};
using CGImageMetadataRef = std::unique_ptr<ImageMetadata, ImageMetadataRelease>;
