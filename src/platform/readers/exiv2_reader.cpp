// SPDX-License-Identifier: GPL-2.0-or-later
// Formats whose metadata and size Exiv2 reads whole: one image.

#include <optional>
#include <string_view>

#include "formats/mrw_blocks.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/makernotes/maker_note_decoding.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/readers/raw_image.hpp"

FileReading readExiv2File(ByteSpan bytes, std::string_view type) {
    FileReading file{std::string(type), {}, {}};
    const std::unique_ptr<Exiv2::Image> image = readExiv2Image(bytes);
    if (!image) return file;
    ImageReading& reading = file.images.emplace_back();
    addExiv2PixelSize(*image, reading.properties);
    takeExiv2Metadata(*image, reading);
    // The maker note of an MRW's Exif block (its TTW block), where Exiv2 could not read it.
    if (type == std::string_view("com.konicaminolta.raw-image")) {
        if (const std::optional<ByteSpan> tiff = findMrwBlock(bytes, kMrwBlockTiff))
            repairExifMakerNote(*tiff, reading.exif);
    }
    if (isRawType(type)) addRawImageProperties(type, bytes, reading);
    return file;
}
