#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The structure of one image of a HEIF file (HEIC, AVIF, …) as libheif reads it.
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
    std::vector<std::uint8_t> exif; // the image's first Exif block as stored, offset included
    std::vector<std::uint8_t> xmp;  // the image's first XMP block
};

// The top-level images of a HEIF file in file order (no thumbnails, no auxiliary images,
// no tiles of a grid), at most kMaxImageCount, and the index of the primary one among them.
struct HeifImages {
    std::vector<HeifStructure> images;
    std::size_t primaryIndex = 0;
};

// Nothing when libheif cannot read the file or give its primary image; a primary image
// not among the listed ones is reported alone. The bytes are read in place, not copied. An
// image whose handle libheif cannot give is left out. The images other than the primary
// one copy at most 64 MiB of metadata blocks and profiles together, as images may share
// one item.
std::optional<HeifImages> readHeifImages(std::span<const std::uint8_t> bytes);
