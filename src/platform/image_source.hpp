// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/image_metadata_tree.hpp"
#include "platform/metadata_value.hpp"
#include "platform/property_keys.hpp"

// The image metadata service: an image source opened on one file reports the file's type,
// its container properties, and for each image its property tree and its XMP tag tree.
// What a Create or Copy operation returns belongs to the caller; a Get operation lends.

struct ImageSource;  // defined by the platform layer
struct ImageSourceRelease {
    void operator()(ImageSource* source) const noexcept;
};
using CGImageSourceRef = std::unique_ptr<ImageSource, ImageSourceRelease>;

// Opens a source on a regular file (symbolic links followed); nullptr for anything else,
// for a file that cannot be opened, and for a file the service does not recognise.
CGImageSourceRef CGImageSourceCreateWithURL(const std::string& fileLocation,
                                            const MetadataValue& options = {});

// The number of images in the source; 0 when none could be read.
std::size_t CGImageSourceGetCount(const ImageSource& source);

// The uniform type identifier of the file's format ("public.jpeg", …); nullptr when
// unknown. Borrowed: valid while the source lives.
const std::string* CGImageSourceGetType(const ImageSource& source);

// The properties of the file as a whole: a dictionary, or absent.
MetadataValue CGImageSourceCopyProperties(const ImageSource& source,
                                          const MetadataValue& options = {});

// The properties of the image at a 0-based index: a dictionary, or absent.
MetadataValue CGImageSourceCopyPropertiesAtIndex(const ImageSource& source, std::size_t index,
                                                 const MetadataValue& options = {});

// The XMP tag tree of the image at a 0-based index, or nullptr when it has no tag.
CGImageMetadataRef CGImageSourceCopyMetadataAtIndex(const ImageSource& source, std::size_t index,
                                                    const MetadataValue& options = {});
