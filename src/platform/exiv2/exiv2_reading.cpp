// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/exiv2/exiv2_reading.hpp"

#include <exception>
#include <limits>
#include <optional>

#include "platform/exiv2/exiv2_setup.hpp"
#include "platform/exiv2/exiv2_xml_packet.hpp"
#include "platform/property_keys.hpp"

namespace {

// Exiv2 takes sizes as long.
bool fitsExiv2(ByteSpan bytes) { return bytes.size() <= static_cast<std::size_t>(std::numeric_limits<long>::max()); }

std::unique_ptr<Exiv2::Image> readMetadata(Exiv2::Image::AutoPtr image) {
    if (!image.get()) return {};
    image->readMetadata();
    return std::unique_ptr<Exiv2::Image>(image.release());
}

} // namespace

std::unique_ptr<Exiv2::Image> readExiv2Image(ByteSpan bytes) {
    if (!fitsExiv2(bytes)) return {};
    prepareExiv2();
    try {
        // MemIo over borrowed bytes reads them in place and copies only on a write.
        return readMetadata(Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size())));
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    return {};
}

void takeExiv2Metadata(Exiv2::Image& image, ImageReading& reading) {
    reading.exif = std::move(image.exifData());
    reading.iptc = std::move(image.iptcData());
    // The packet as Exiv2 found it; what Exiv2's XMP toolkit made of it is not used.
    const std::string& packet = image.xmpData().xmpPacket();
    decodeXmpPacket(ByteSpan(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()), reading.xmp);
    if (image.iccProfileDefined()) {
        const Exiv2::DataBuf* profile = image.iccProfile();
        if (profile->size_ > 0) reading.iccProfile.assign(profile->pData_, profile->pData_ + profile->size_);
    }
}

void addExiv2PixelSize(const Exiv2::Image& image, MetadataValue::Dictionary& properties) {
    const std::int64_t width = image.pixelWidth();
    const std::int64_t height = image.pixelHeight();
    if (width <= 0 || height <= 0) return;
    properties.emplace(kCGImagePropertyPixelWidth, width);
    properties.emplace(kCGImagePropertyPixelHeight, height);
}

void decodeExifBlock(ByteSpan tiff, Exiv2::ExifData& exif) {
    if (tiff.size() < 8 || tiff.size() > std::numeric_limits<std::uint32_t>::max()) return;
    prepareExiv2();
    withoutXmpPacket(tiff, [&](ByteSpan view) {
        try {
            Exiv2::ExifParser::decode(exif, view.data(), static_cast<std::uint32_t>(view.size()));
        } catch (const Exiv2::AnyError&) {
        } catch (const std::exception&) {
        }
    });
}

bool decodeIptcBlock(ByteSpan block, Exiv2::IptcData& iptc) {
    if (block.empty() || block.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    prepareExiv2();
    try {
        return Exiv2::IptcParser::decode(iptc, block.data(), static_cast<std::uint32_t>(block.size())) == 0;
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
    return false;
}

void addExifEntry(Exiv2::ExifData& exif, std::uint16_t tag, const char* group, std::uint16_t type, ByteSpan value,
                  ByteOrder order) {
    if (!fitsExiv2(value)) return;
    try {
        // TIFF field types and Exiv2's type ids share their numbers.
        const Exiv2::Value::AutoPtr datum = Exiv2::Value::create(static_cast<Exiv2::TypeId>(type));
        datum->read(value.data(), static_cast<long>(value.size()),
                    order == ByteOrder::littleEndian ? Exiv2::littleEndian : Exiv2::bigEndian);
        exif.add(Exiv2::ExifKey(tag, group), datum.get());
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
}
