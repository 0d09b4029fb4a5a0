// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/makernotes/maker_note_decoding.hpp"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "formats/tiff_host.hpp"
#include "formats/tiff_tags.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/makernotes/exif_bytes.hpp"

using namespace std::string_view_literals;

namespace {

// The makers' names as Exiv2's table of maker notes spells them: it picks a note's decoder
// by a case-sensitive prefix of IFD0's Make, so "MINOLTA CO.,LTD" finds no decoder where
// "Minolta Co., Ltd." finds Minolta's.
constexpr std::string_view kExiv2MakerNames[] = {
    "Canon"sv,   "FOVEON"sv,    "FUJI"sv,   "KONICA MINOLTA"sv, "Minolta"sv, "NIKON"sv,
    "OLYMPUS"sv, "Panasonic"sv, "PENTAX"sv, "SAMSUNG"sv,        "SIGMA"sv,   "SONY"sv,
};

// Exiv2's own group of a maker note's offset and byte order, which are the host's, not the
// file's, once a note has been placed in a host.
constexpr std::string_view kExiv2NoteGroup = "MakerNote"sv;
// The group of the IFD0 a host adds above the bytes it holds.
constexpr std::string_view kHostIfd0Group = "Image"sv;

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::string spellMakeForExiv2(std::string_view make) {
    for (const std::string_view name : kExiv2MakerNames) {
        if (startsWithIgnoringCase(make, name))
            return std::string(name) + std::string(make.substr(name.size()));
    }
    return std::string(make);
}

bool isMakerData(const Exiv2::Exifdatum& datum) {
    const std::string group = datum.groupName();
    return group != kExiv2NoteGroup && Exiv2::ExifTags::isMakerGroup(group);
}

bool holdsMakerData(const Exiv2::ExifData& exif) {
    return std::any_of(exif.begin(), exif.end(), isMakerData);
}

// Moves the maker data decoded from a host into the Exif data, in place of its own.
void replaceMakerData(const Exiv2::ExifData& decoded, Exiv2::ExifData& exif) {
    try {
        for (auto datum = exif.begin(); datum != exif.end();)
            datum = isMakerData(*datum) ? exif.erase(datum) : std::next(datum);
        for (const auto& datum : decoded) {
            if (isMakerData(datum)) exif.add(datum);
        }
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
}

} // namespace

void decodeDirectoryBlock(ByteSpan block, std::uint16_t pointerTag, Exiv2::ExifData& exif) {
    const std::optional<std::vector<std::uint8_t>> host = writeDirectoryHost(block, pointerTag);
    if (!host) return;
    Exiv2::ExifData decoded;
    decodeExifBlock(*host, decoded);
    try {
        for (const auto& datum : decoded) {
            if (datum.groupName() != kHostIfd0Group) exif.add(datum);
        }
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
}

void decodeMakerNoteBlock(const MakerNoteBlock& block, std::string_view make,
                          Exiv2::ExifData& exif) {
    const std::optional<std::vector<std::uint8_t>> host =
        writeMakerNoteHost(block.note, block.offset, block.order, spellMakeForExiv2(make));
    if (!host) return;
    Exiv2::ExifData decoded;
    decodeExifBlock(*host, decoded);
    if (holdsMakerData(decoded)) replaceMakerData(decoded, exif);
}

void decodeDngPrivateMakerNote(Exiv2::ExifData& exif) {
    const std::vector<std::uint8_t> privateData =
        findExifBytes(exif, kHostIfd0Group, kTiffTagDngPrivateData);
    const std::optional<MakerNoteBlock> block = readDngPrivateMakerNote(privateData);
    if (block)
        decodeMakerNoteBlock(*block, findExifAscii(exif, kHostIfd0Group, kTiffTagMake), exif);
}

void repairExifMakerNote(ByteSpan tiff, Exiv2::ExifData& exif) {
    const std::optional<ExifMakerNote> found = findExifMakerNote(tiff);
    if (!found) return;
    const MakerNoteBlock& block = found->block;
    if (startsWithIgnoringCase(found->make, "Canon"sv)) {
        const std::optional<std::uint32_t> original =
            readCanonFooterOffset(block.note, block.order);
        if (original && *original != block.offset) {
            decodeMakerNoteBlock({block.note, *original, block.order}, found->make, exif);
            return;
        }
    }
    if (holdsMakerData(exif) || spellMakeForExiv2(found->make) == found->make) return;
    decodeMakerNoteBlock(block, found->make, exif);
}
