// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: what the readers of one file found, image by image, before
// the properties are merged. Each image carries everything that describes it, so that every
// image is merged by the same rule whatever format it came from.

#include <exiv2/exiv2.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/metadata_value.hpp"
#include "platform/xmp/xmp_tree.hpp"

// No file is reported with more images than this, so that a hostile structure cannot make
// the report huge; the images after it are left out.
inline constexpr std::size_t kMaxImageCount = 10000;

struct ImageReading {
    // What the file's own structure states: size, depth, colour model, alpha, resolution,
    // and the format's dictionaries ("{JFIF}", "{PNG}", "{GIF}", …).
    MetadataValue::Dictionary properties;
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    // The IPTC block as the file stores it, where the reader kept it: Exiv2 keeps only its
    // own reading of the dates and times.
    std::vector<std::uint8_t> iptcBlock;
    XmpTree xmp; // its XMP packets, as our reader read them (decodeXmpPacket)
    std::vector<std::uint8_t> iccProfile;
};

struct FileReading {
    std::string type;                    // the type identifier, refined by the reader
    MetadataValue::Dictionary container; // what the file as a whole states
    std::vector<ImageReading> images;    // in index order; none when nothing could be read
};
