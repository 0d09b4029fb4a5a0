#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The structure of a HEIF file (HEIC, AVIF, …) as libheif reads it, for the file's
// primary image.
struct HeifStructure {
    std::int64_t pixelWidth = 0;  // the coded size, before rotation or mirroring, as the
    std::int64_t pixelHeight = 0; // Exif orientation of the file describes it
    bool hasAlpha = false;
    int lumaBitDepth = -1;   // -1 when unknown
    int chromaBitDepth = -1; // -1 when unknown or when the image has no chroma
    std::vector<std::uint8_t> iccProfile;
    int topLevelImageCount = 0;
    int thumbnailCount = 0;
    bool hasDepthImage = false;
};

// Nothing when libheif cannot read the file or finds no primary image. The bytes are read
// in place, not copied.
std::optional<HeifStructure> readHeifStructure(std::span<const std::uint8_t> bytes);
