// SPDX-License-Identifier: GPL-2.0-or-later
// Minolta MRW files: the TTW block is the TIFF structure of the file's Exif data, with the
// maker note; its IFD0 states the stored size.

#include <optional>

#include "formats/mrw_blocks.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/makernotes/maker_note_decoding.hpp"
#include "platform/readers/block_decoding.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/readers/raw_image.hpp"

FileReading readMrwFile(ByteSpan bytes) {
    FileReading file{kTypeMrw, {}, {}};
    const std::optional<ByteSpan> tiff = findMrwBlock(bytes, kMrwBlockTiff);
    if (!tiff) return file;
    ImageReading& reading = file.images.emplace_back();
    decodeExifBlock(*tiff, reading.exif);
    addExifStatedPixelSize(reading.exif, "Exif.Image.ImageWidth", "Exif.Image.ImageLength", reading.properties);
    // The maker note, where Exiv2 could not read it.
    repairExifMakerNote(*tiff, reading.exif);
    addRawImageProperties(kTypeMrw, bytes, reading);
    return file;
}
