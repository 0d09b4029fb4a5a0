// SPDX-License-Identifier: GPL-2.0-or-later
// Canon CR3 files: the Exif data of the CMT blocks, read by Exiv2's TIFF and maker-note
// decoding, each block placed in a TIFF where Exiv2 reads it as the directory it is; the XMP
// packet of the XMP uuid box; and the main image's size and depth from the largest image
// the tracks describe, its sensor data.

#include <optional>

#include "formats/cr3_structure.hpp"
#include "formats/tiff_tags.hpp"
#include "formats/tiff_walker.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/makernotes/maker_note_decoding.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/readers/raw_image.hpp"

namespace {

constexpr char kCanonMake[] = "Canon";

// CMT3 is a TIFF header followed by the maker note's directory, whose offsets count from
// the header, as a Canon note's count from the Exif TIFF header it is written under.
void decodeCanonBlock(ByteSpan block, Exiv2::ExifData& exif) {
    const std::optional<TiffHeader> header = readTiffHeader(block);
    if (!header || header->bigTiff) return;
    const MakerNoteBlock note{spanFrom(block, header->firstDirectory), header->firstDirectory,
                              header->order};
    if (!note.note.empty()) decodeMakerNoteBlock(note, kCanonMake, exif);
}

const Cr3Image* findMainImage(const std::vector<Cr3Image>& images) {
    const Cr3Image* main = nullptr;
    for (const Cr3Image& image : images) {
        const auto area = std::uint64_t{image.width} * image.height;
        if (area > 0 && (main == nullptr || area > std::uint64_t{main->width} * main->height))
            main = &image;
    }
    return main;
}

} // namespace

FileReading readCr3File(ByteSpan bytes) {
    FileReading file{kTypeCr3, {}, {}};
    const Cr3Structure cr3 = readCr3Structure(bytes);
    const Cr3Image* main = findMainImage(cr3.images);
    if (!cr3.cmt1 && !cr3.cmt2 && !cr3.cmt3 && !cr3.cmt4 && !cr3.xmp && main == nullptr)
        return file;

    // A raw file is one image, its sensor data developed.
    ImageReading& reading = file.images.emplace_back();
    if (cr3.cmt1) decodeExifBlock(*cr3.cmt1, reading.exif);
    if (cr3.cmt2) decodeDirectoryBlock(*cr3.cmt2, kTiffTagExifIfd, reading.exif);
    if (cr3.cmt3) decodeCanonBlock(*cr3.cmt3, reading.exif);
    if (cr3.cmt4) decodeDirectoryBlock(*cr3.cmt4, kTiffTagGpsIfd, reading.exif);
    if (cr3.xmp) decodeXmpPacket(*cr3.xmp, reading.xmp);
    if (main != nullptr) {
        reading.properties.emplace(kCGImagePropertyPixelWidth, std::int64_t{main->width});
        reading.properties.emplace(kCGImagePropertyPixelHeight, std::int64_t{main->height});
        if (main->bitsPerSample && *main->bitsPerSample > 0)
            reading.properties.emplace(kCGImagePropertyDepth, std::int64_t{*main->bitsPerSample});
    }
    addRawImageProperties(kTypeCr3, bytes, reading);
    return file;
}
