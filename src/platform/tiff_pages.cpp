#include "platform/tiff_pages.hpp"

#include <set>

#include "platform/image_source.hpp"
#include "platform/xmp_packet.hpp"

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kIfdEntryLength = 12;
// Work bounds over all pages together, so that IFDs packed densely into a file cannot make
// the reading grow with the square of its size: entries read and value bytes copied. The
// pages after the budget runs out are left out.
constexpr std::uint64_t kMaxEntries = 1'000'000;
constexpr std::uint64_t kMaxValueBytes = 64u << 20;

// Tags whose values are read on their own rather than as Exif data, and those that are
// skipped because they only locate image data, which can be long arrays.
constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kGpsPointer = 0x8825;
constexpr std::uint16_t kInteroperabilityPointer = 0xA005;
constexpr std::uint16_t kXmpPacket = 700;
constexpr std::uint16_t kIptcBlock = 33723;
constexpr std::uint16_t kIccProfile = 34675;
constexpr std::uint16_t kImageDataLocations[] = {273, 279, 324, 325}; // strips and tiles

struct SizeTag {
    const char* key;
    const char* property;
};

constexpr SizeTag kPageSizeTags[] = {
    {"Exif.Image.ImageWidth", kCGImagePropertyPixelWidth},
    {"Exif.Image.ImageLength", kCGImagePropertyPixelHeight},
};

// The sizes of the TIFF types 1 to 13, which Exiv2's TypeId numbers alike.
constexpr std::uint64_t kTypeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};

struct Tiff {
    Bytes bytes;
    bool little;
    std::uint64_t entriesLeft = kMaxEntries;
    std::uint64_t valueBytesLeft = kMaxValueBytes;

    std::uint32_t read(std::uint64_t at, std::size_t size) const {
        return little ? readLittleEndian(bytes, at, size) : readBigEndian(bytes, at, size);
    }
};

// The number of entries of the IFD at the offset, when all of them and the next-IFD
// offset after them lie in the file.
std::optional<std::uint64_t> findIfdEntryCount(const Tiff& tiff, std::uint64_t offset) {
    if (!hasRoom(tiff.bytes, offset, 2)) return std::nullopt;
    const std::uint64_t count = tiff.read(offset, 2);
    if (!hasRoom(tiff.bytes, offset + 2, count * kIfdEntryLength + 4)) return std::nullopt;
    return count;
}

bool isImageDataLocation(std::uint16_t tag) {
    for (std::uint16_t location : kImageDataLocations) {
        if (location == tag) return true;
    }
    return false;
}

void readXmp(Bytes value, ImageReading& page) {
    const auto text = readXmpPacketText(value);
    if (text) Exiv2::XmpParser::decode(page.xmp, *text);
}

// Adds the IFD's entries to the page's Exif data under the group; the Exif IFD's and GPS
// IFD's offsets are handed back through the pointer slots, read one level deep only.
void readIfd(Tiff& tiff, std::uint64_t offset, const char* group, ImageReading& page,
             std::optional<std::uint64_t>* exifIfd, std::optional<std::uint64_t>* gpsIfd,
             std::optional<std::uint64_t>* interoperabilityIfd) {
    const std::optional<std::uint64_t> count = findIfdEntryCount(tiff, offset);
    if (!count || *count > tiff.entriesLeft) return;
    tiff.entriesLeft -= *count;
    const Exiv2::ByteOrder order = tiff.little ? Exiv2::littleEndian : Exiv2::bigEndian;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const std::uint64_t entry = offset + 2 + i * kIfdEntryLength;
        const auto tag = static_cast<std::uint16_t>(tiff.read(entry, 2));
        const std::uint32_t type = tiff.read(entry + 2, 2);
        const std::uint64_t valueCount = tiff.read(entry + 4, 4);
        if (type == 0 || type >= std::size(kTypeSizes) || isImageDataLocation(tag)) continue;
        const std::uint64_t length = valueCount * kTypeSizes[type];
        const std::uint64_t valueAt = length <= 4 ? entry + 8 : tiff.read(entry + 8, 4);
        if (length > tiff.valueBytesLeft || !hasRoom(tiff.bytes, valueAt, length)) continue;
        tiff.valueBytesLeft -= length;
        const Bytes value = tiff.bytes.subspan(valueAt, length);
        if (length == 4 && tag == kExifPointer && exifIfd != nullptr)
            *exifIfd = tiff.read(valueAt, 4);
        if (length == 4 && tag == kGpsPointer && gpsIfd != nullptr) *gpsIfd = tiff.read(valueAt, 4);
        if (length == 4 && tag == kInteroperabilityPointer && interoperabilityIfd != nullptr)
            *interoperabilityIfd = tiff.read(valueAt, 4);
        if (tag == kXmpPacket) readXmp(value, page);
        if (tag == kIptcBlock)
            Exiv2::IptcParser::decode(page.iptc, value.data(), static_cast<std::uint32_t>(length));
        if (tag == kIccProfile) page.iccProfile.assign(value.begin(), value.end());
        auto datum = Exiv2::Value::create(static_cast<Exiv2::TypeId>(type));
        datum->read(value.data(), static_cast<long>(length), order);
        page.exif.add(Exiv2::ExifKey(tag, group), datum.get());
    }
}

// One later page: its IFD, then the IFDs it points to. A library exception leaves the page
// with what was read before it.
ImageReading readPage(Tiff& tiff, std::uint64_t offset) {
    ImageReading page;
    try {
        std::optional<std::uint64_t> exifIfd, gpsIfd, interoperabilityIfd;
        readIfd(tiff, offset, "Image", page, &exifIfd, &gpsIfd, nullptr);
        if (exifIfd) readIfd(tiff, *exifIfd, "Photo", page, nullptr, nullptr, &interoperabilityIfd);
        if (interoperabilityIfd)
            readIfd(tiff, *interoperabilityIfd, "Iop", page, nullptr, nullptr, nullptr);
        if (gpsIfd) readIfd(tiff, *gpsIfd, "GPSInfo", page, nullptr, nullptr, nullptr);
    } catch (...) {
    }
    for (const auto& [key, property] : kPageSizeTags) {
        const auto found = page.exif.findKey(Exiv2::ExifKey(key));
        if (found == page.exif.end() || found->count() == 0) continue;
        page.properties.emplace(property, std::int64_t{found->toLong()});
    }
    return page;
}

} // namespace

ImageList readTiffPages(std::span<const std::uint8_t> bytes) {
    if (!hasRoom(bytes, 0, 8)) return {};
    const bool little = bytes[0] == 'I' && bytes[1] == 'I';
    if (!little && !(bytes[0] == 'M' && bytes[1] == 'M')) return {};
    Tiff tiff{bytes, little};
    ImageList list;
    std::set<std::uint64_t> visited;
    std::uint64_t offset = tiff.read(4, 4);
    // The visited set ends a chain that loops; the image cap ends a long one.
    while (list.images.size() < kMaxImageCount && visited.insert(offset).second) {
        const std::optional<std::uint64_t> count = findIfdEntryCount(tiff, offset);
        if (!count) break;
        if (list.images.empty()) {
            list.images.emplace_back(); // the first page, read file-wide
        } else {
            if (*count > tiff.entriesLeft || tiff.valueBytesLeft == 0) break;
            list.images.push_back(readPage(tiff, offset));
        }
        offset = tiff.read(offset + 2 + *count * kIfdEntryLength, 4);
        if (offset == 0) break;
    }
    return list;
}
