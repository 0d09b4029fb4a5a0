// SPDX-License-Identifier: GPL-2.0-or-later
// Windows icon and cursor files: every image of the directory, in stored order. A PNG
// image states itself in its header; a bitmap image takes its size from the directory and
// its depth from its info header. Icon files carry no Exif, IPTC or XMP data.

#include <optional>

#include "formats/ico_directory.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/readers/image_basics.hpp"

namespace {

// Bits per pixel of an icon bitmap, and the bits per sample they give: palette indices for
// up to 8 bits, 5 bits a channel for 16, 8 bits a channel for 24 and 32.
struct BitmapDepth {
    std::uint16_t bitCount;
    std::int64_t depth;
};

constexpr BitmapDepth kBitmapDepths[] = {{1, 1}, {4, 4}, {8, 8}, {16, 5}, {24, 8}, {32, 8}};

std::optional<std::int64_t> findBitmapDepth(std::uint16_t bitCount) {
    for (const BitmapDepth& entry : kBitmapDepths) {
        if (entry.bitCount == bitCount) return entry.depth;
    }
    return std::nullopt;
}

// A bitmap image: its pixels and the 1-bit transparency mask that every icon bitmap
// carries after them, so it always has alpha. Where the info header is cut off, an icon's
// directory entry still tells the bits per pixel (a cursor's holds its hot spot there).
ImageBasics readBitmapBasics(const IcoEntry& entry, IcoKind kind) {
    ImageBasics basics;
    basics.width = entry.width;
    basics.height = entry.height;
    basics.colorModel = kCGImagePropertyColorModelRGB;
    basics.hasAlpha = true;
    if (const std::optional<IcoBitmapHeader> header = readIcoBitmapHeader(entry.data)) {
        basics.depth = findBitmapDepth(header->bitCount);
    } else if (kind == IcoKind::icon) {
        basics.depth = findBitmapDepth(entry.bitCount);
    }
    return basics;
}

} // namespace

FileReading readIcoFile(ByteSpan bytes, std::string_view type) {
    FileReading file{std::string(type), {}, {}};
    const std::optional<IcoDirectory> directory = readIcoDirectory(bytes, kMaxImageCount);
    if (!directory) return file;
    for (const IcoEntry& entry : directory->entries) {
        const std::optional<ImageBasics> embedded = readEmbeddedImageBasics(entry.data);
        addImageBasics(embedded ? *embedded : readBitmapBasics(entry, directory->kind),
                       file.images.emplace_back().properties);
    }
    return file;
}
