#pragma once

// Inside the platform layer only: what a file's own structure tells about each of its
// images when it holds several (pages, frames, HEIF items, multi-picture JPEG), and the
// bounded byte readers the structure walks share.

#include <exiv2/exiv2.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/metadata_value.hpp"

// No file is reported with more images than this, so that a hostile structure cannot make
// the report huge; the images after it are left out.
inline constexpr std::size_t kMaxImageCount = 10000;

// One image as its file's structure describes it.
struct ImageReading {
    // Properties the structure states: for the image the file-wide reading already
    // describes (the main image), only what it adds, such as a frame's delay.
    MetadataValue::Dictionary properties;
    // Animation frames share the first frame's canvas: its size, depth, colour model,
    // resolution and profile, unless the frame states its own.
    bool sharesFirstImage = false;
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    std::vector<std::uint8_t> iccProfile;
    // The Exif and XMP above are the main image's, in place of the file-wide reading's
    // (a HEIF image among several, whose own blocks alone are known to describe it).
    bool replacesFileMetadata = false;
};

// A frame of an animation: what it states, the rest shared with the first frame.
inline ImageReading makeFrameReading(MetadataValue::Dictionary properties) {
    ImageReading reading;
    reading.properties = std::move(properties);
    reading.sharesFirstImage = true;
    return reading;
}

// The images of one file in index order, and what the file as a whole adds to its
// container properties. The image at mainIndex is the one the file-wide reading (Exiv2 over
// the whole file, libheif's primary image) describes.
struct ImageList {
    std::vector<ImageReading> images;
    std::size_t mainIndex = 0;
    MetadataValue::Dictionary container;
};

// Bounded reads: hasRoom compares before it subtracts, in 64 bits, so it cannot wrap; the
// readers assume the caller has checked the room.
inline bool hasRoom(std::span<const std::uint8_t> bytes, std::uint64_t at, std::uint64_t length) {
    return at <= bytes.size() && bytes.size() - at >= length;
}

inline std::uint32_t readBigEndian(std::span<const std::uint8_t> bytes, std::size_t at,
                                   std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

inline std::uint32_t readLittleEndian(std::span<const std::uint8_t> bytes, std::size_t at,
                                      std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i > 0; --i)
        value = value << 8 | bytes[at + i - 1];
    return value;
}
