// SPDX-License-Identifier: GPL-2.0-or-later
// Formats whose metadata and size Exiv2 reads whole (TIFF-based raws with signatures of their
// own, and Canon CRW): one image.

#include <optional>
#include <string_view>

#include "formats/canon_vrd.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/exiv2/exiv2_xml_packet.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/readers/raw_image.hpp"

namespace {

constexpr std::string_view kCrwType = kTypeCrw;

// The bytes of a CRW without the recipe trailer some software appends: the CIFF structure
// finds its root directory from the end of the file. An odd trailer offset follows the
// byte that padded the file to an even length.
ByteSpan withoutCanonVrdTrailer(ByteSpan bytes, const std::optional<CanonVrdTrailer>& trailer) {
    if (!trailer) return bytes;
    const std::uint64_t end = trailer->offset - trailer->offset % 2;
    return bytes.first(static_cast<std::size_t>(end));
}

} // namespace

FileReading readExiv2File(ByteSpan bytes, std::string_view type) {
    FileReading file{std::string(type), {}, {}};
    const std::optional<CanonVrdTrailer> trailer =
        type == kCrwType ? findCanonVrdTrailer(bytes) : std::nullopt;
    // A TIFF-structured raw's XMP packet in IFD0 is read by our reader, not by Exiv2.
    const Exiv2TiffImage exiv2 = readExiv2TiffImage(withoutCanonVrdTrailer(bytes, trailer));
    const std::unique_ptr<Exiv2::Image>& image = exiv2.image;
    if (!image) return file;
    ImageReading& reading = file.images.emplace_back();
    addExiv2PixelSize(*image, reading.properties);
    takeExiv2Metadata(*image, reading);
    decodeXmpPacket(exiv2.xmpPacket, reading.xmp);
    // A CRW keeps its XMP in the recipe trailer.
    if (trailer && reading.xmp.empty()) {
        if (const std::optional<ByteSpan> packet = findCanonVrdBlock(*trailer, kCanonVrdBlockXmp))
            decodeXmpPacket(*packet, reading.xmp);
    }
    if (isRawType(type)) addRawImageProperties(type, bytes, reading);
    return file;
}
