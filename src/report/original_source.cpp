// SPDX-License-Identifier: GPL-2.0-or-later
#include "report/original_source.hpp"

#include <memory>

#include "platform/image_source.hpp"

std::optional<OriginalSource> openImageSource(const std::string& fileLocation) {
    CGImageSourceRef opened = CGImageSourceCreateWithURL(fileLocation);
    if (!opened) return std::nullopt;
    // Shared by the operations, so that the last one to go releases the source.
    const std::shared_ptr<const ImageSource> source(std::move(opened));
    return OriginalSource{
        [source] { return CGImageSourceGetCount(*source); },
        [source] { return CGImageSourceGetType(*source); },
        [source] { return CGImageSourceCopyProperties(*source); },
        [source](std::size_t index) { return CGImageSourceCopyPropertiesAtIndex(*source, index); },
        [source](std::size_t index) { return CGImageSourceCopyMetadataAtIndex(*source, index); },
    };
}
