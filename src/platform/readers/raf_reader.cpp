// SPDX-License-Identifier: GPL-2.0-or-later
// Fujifilm RAF files: the header locates the embedded JPEG preview, whose Exif block holds
// the camera's Exif data, and the raw data, whose TIFF structure holds the FujiIFD; the RAF
// directory states the developed size (raw_image.hpp).

#include <optional>

#include "formats/jpeg_blocks.hpp"
#include "formats/raf_header.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/readers/block_decoding.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/readers/raw_image.hpp"

FileReading readRafFile(ByteSpan bytes) {
    FileReading file{kTypeRaf, {}, {}};
    const std::optional<RafHeader> header = readRafHeader(bytes);
    if (!header) return file;
    ImageReading& reading = file.images.emplace_back();
    decodeExifBlock(readJpegBlocks(header->jpeg).metadata.exif, reading.exif);
    // Read after the preview's Exif data, which names Fujifilm the maker, Exiv2 decodes the
    // raw data's first directory as the FujiIFD's parent ("Exif.Fujifilm").
    decodeExifBlock(header->rawData, reading.exif);
    addExifStatedPixelSize(reading.exif, "Exif.Fujifilm.RawImageFullWidth", "Exif.Fujifilm.RawImageFullHeight",
                           reading.properties);
    addRawImageProperties(kTypeRaf, bytes, reading);
    return file;
}
