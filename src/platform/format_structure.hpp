#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/metadata_value.hpp"

// What the structure of a JPEG, PNG, GIF or WebP file tells about its image, where Exiv2
// does not report it: the top-level Depth, ColorModel, HasAlpha, DPIWidth and DPIHeight,
// and the format's own dictionary ("{JFIF}", "{PNG}" or "{GIF}"). Only the blocks ahead of
// the image data are read (for PNG, every chunk header), each after a bound test. Nothing
// is added for other types.
void addFormatProperties(std::string_view type, std::span<const std::uint8_t> bytes,
                         MetadataValue::Dictionary& properties);
