// SPDX-License-Identifier: GPL-2.0-or-later
// HEIC, HEIF and AVIF files, read from their item structure without decoding a picture: the
// meta box names the top-level images with their sizes, depths and colour properties, and
// the Exif and XMP items that describe each image, all looked up in the one item index
// (heif_item_index.hpp); the Exif item's TIFF structure goes to Exiv2, the XMP packet to the
// XMP reader.

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/heif_images.hpp"
#include "formats/heif_item_index.hpp"
#include "formats/heif_meta.hpp"
#include "formats/isobmff_boxes.hpp"
#include "formats/isobmff_walker.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/zlib_stream.hpp"
#include "record/report_budget.hpp"

namespace {

using Dictionary = MetadataValue::Dictionary;

// Images may share one metadata item or one colour property, so the bytes taken for the
// images other than the primary one (profiles, items, unpacked items) are bounded over all
// of them together; past the bound their items and profiles are left out. The primary image
// has a bound of its own, the file's size or this, whichever is larger.
constexpr std::uint64_t kMaxCopiedBytes = 64u << 20;

// Takes the length from what the budget has left, and charges the report with it: each
// image holds its own copy of what the images share.
bool takeFromBudget(std::uint64_t& budget, std::uint64_t length) {
    if (length > budget || !chargeReport(length)) return false;
    budget -= length;
    return true;
}

// The file with the index of its meta box, which the images share.
struct HeifFile {
    ByteSpan bytes;
    const HeifItemIndex& index;
};

// The first of the items whose bytes can be read and are not empty, taken from the budget;
// nothing once one is past it.
std::optional<std::pair<std::uint32_t, ByteSpan>>
readFirstItem(const HeifFile& file, const std::vector<std::uint32_t>& ids,
              std::vector<std::uint8_t>& storage, std::uint64_t& budget) {
    for (const std::uint32_t id : ids) {
        const auto data = readHeifItemData(file.bytes, file.index, id, storage, budget);
        if (!data || data->empty()) continue;
        if (!takeFromBudget(budget, data->size())) return std::nullopt;
        return std::pair{id, *data};
    }
    return std::nullopt;
}

// The item's content encoding; empty when it is stored as it is.
std::string_view findContentEncoding(const HeifFile& file, std::uint32_t id) {
    const HeifItem* item = findHeifItem(file.index, id);
    return item != nullptr ? std::string_view(item->contentEncoding) : std::string_view{};
}

// Sizes of 0, or beyond what an int holds, are no real image's and are left out.
bool isReportedSize(std::uint32_t length) {
    return length > 0 && length <= static_cast<std::uint32_t>(std::numeric_limits<int>::max());
}

ImageReading readHeifImage(const HeifFile& file, const HeifImage& image,
                           std::size_t topLevelImageCount, std::uint64_t& budget) {
    ImageReading reading;
    Dictionary& properties = reading.properties;
    // The ispe size is the image as coded; rotation and mirroring are the file's
    // orientation, which the Exif data also states. A grid without ispe has its output size.
    if (image.extents && isReportedSize(image.extents->width) &&
        isReportedSize(image.extents->height)) {
        properties.emplace(kCGImagePropertyPixelWidth, std::int64_t{image.extents->width});
        properties.emplace(kCGImagePropertyPixelHeight, std::int64_t{image.extents->height});
    }
    if (image.lumaBitDepth && *image.lumaBitDepth > 0)
        properties.emplace(kCGImagePropertyDepth, std::int64_t{*image.lumaBitDepth});
    // Coded with chroma planes, the image decodes to RGB.
    if (image.chromaBitDepth && *image.chromaBitDepth > 0)
        properties.emplace(kCGImagePropertyColorModel, kCGImagePropertyColorModelRGB);
    properties.emplace(kCGImagePropertyHasAlpha, image.hasAlpha);
    properties.emplace(
        kCGImagePropertyHEIFDictionary,
        Dictionary{{"TopLevelImageCount", static_cast<std::int64_t>(topLevelImageCount)},
                   {"ThumbnailCount", static_cast<std::int64_t>(image.thumbnails.size())},
                   {"HasDepthImage", image.hasDepth}});

    if (!image.iccProfile.empty() && takeFromBudget(budget, image.iccProfile.size()))
        reading.iccProfile.assign(image.iccProfile.begin(), image.iccProfile.end());
    std::vector<std::uint8_t> storage;
    // The Exif item: a 4-byte offset, then the TIFF structure after it.
    if (const auto exif = readFirstItem(file, image.exifItems, storage, budget)) {
        if (const auto tiff = findExifTiffInItem(exif->second))
            decodeExifBlock(*tiff, reading.exif);
    }
    // A deflated XMP item is a zlib stream; one of any other encoding is taken as stored,
    // and holds a packet only if it holds it in plain text.
    if (const auto xmp = readFirstItem(file, image.xmpItems, storage, budget)) {
        if (findContentEncoding(file, xmp->first) != kContentEncodingDeflate) {
            decodeXmpPacket(xmp->second, reading.xmp);
        } else if (const auto packet = readZlibStream(xmp->second, budget)) {
            budget -= packet->size();
            decodeXmpPacket(*packet, reading.xmp);
        }
    }
    return reading;
}

} // namespace

FileReading readHeifFile(ByteSpan bytes, std::string_view type) {
    FileReading reading{std::string(type), {}, {}};
    const std::optional<IsoBox> metaBox = findIsoBox(bytes, kBoxMeta);
    if (!metaBox) return reading;
    const std::optional<HeifMeta> meta = readHeifMeta(metaBox->payload);
    if (!meta) return reading;
    const HeifItemIndex index = indexHeifItems(*meta);
    const std::optional<HeifImageStructure> structure = readHeifImageStructure(index, bytes);
    if (!structure || structure->topLevelIds.empty()) return reading;

    const HeifFile file{bytes, index};
    const std::size_t topLevelCount = structure->topLevelIds.size();
    const std::size_t listed = std::min(topLevelCount, kMaxImageCount);
    // A primary image that is no top-level image (a thumbnail named primary) is no image of
    // the file's: the file gives none. One past the image cap is reported alone.
    if (structure->primaryIndex >= topLevelCount) return reading;
    const bool primaryListed = structure->primaryIndex < listed;
    const std::size_t first = primaryListed ? 0 : structure->primaryIndex;
    const std::size_t end = primaryListed ? listed : first + 1;
    std::uint64_t sharedBudget = kMaxCopiedBytes;
    for (std::size_t i = first; i < end; ++i) {
        std::uint64_t primaryBudget = std::max<std::uint64_t>(bytes.size(), kMaxCopiedBytes);
        const bool primary = i == structure->primaryIndex;
        reading.images.push_back(readHeifImage(file, structure->images[i], topLevelCount,
                                               primary ? primaryBudget : sharedBudget));
    }
    reading.container.emplace(
        kCGImagePropertyPrimaryImage,
        static_cast<std::int64_t>(primaryListed ? structure->primaryIndex : 0));
    return reading;
}
