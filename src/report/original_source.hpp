// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The metadata service as the report of the original uses it: one image source opened on
// the original. Each operation stands for the one of the same name in
// platform/image_source.hpp, on that source; the platform is the one real service, and
// tests put a scripted one in its place. The source is released when the OriginalSource
// and every copy of its operations are gone.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/image_metadata.hpp"
#include "platform/metadata_value.hpp"

struct OriginalSource {
    std::function<std::size_t()> getCount;
    std::function<const std::string*()> getType; // borrowed from the source
    std::function<MetadataValue()> copyProperties;
    std::function<MetadataValue(std::size_t index)> copyPropertiesAtIndex;
    std::function<CGImageMetadataRef(std::size_t index)> copyMetadataAtIndex;
};

// Opens a source on the original's file location, or nothing when the service cannot.
using OriginalSourceOpener =
    std::function<std::optional<OriginalSource>(const std::string& fileLocation)>;

// The platform's service: CGImageSourceCreateWithURL with no options, and the operations
// on the source it gives, each with no options.
std::optional<OriginalSource> openImageSource(const std::string& fileLocation);
