// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Small files that make large reports: each shares, repeats or compresses what it holds so
// that a reader copying, expanding or listing it per reference would need many times the
// file's size. The sizes are parameters: the tests build them small enough to write quickly
// and large enough to pass the report's fixed allowance; bench/hostile builds them at the
// sizes attackers use.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "heif_box_writer.hpp"
#include "image_fixtures.hpp"
#include "jxl_fixtures.hpp"
#include "maker_note_fixtures.hpp"

inline FixtureBytes zlibPacked(std::string_view text) {
    uLongf size = compressBound(text.size());
    FixtureBytes packed(size);
    compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
    packed.resize(size);
    return packed;
}

// An XMP packet whose one property, dc:description, is the text given.
inline std::string xmpPacketDescribed(std::string_view description) {
    std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<dc:description>";
    packet += description;
    packet += "</dc:description></rdf:Description></rdf:RDF></x:xmpmeta>";
    return packet;
}

// A binary property list whose top array holds fanOut references to a second array, which
// holds fanOut references to one ASCII text of textBytes: fanOut² references to the text.
inline FixtureBytes makeFanOutPlist(std::uint8_t fanOut, std::size_t textBytes) {
    FixtureBytes text = plistCounted(0x5, textBytes);
    appendFill(text, textBytes, 'A');
    return makeBinaryPlist({{plistArray(std::vector<std::uint8_t>(fanOut, 1)),
                             plistArray(std::vector<std::uint8_t>(fanOut, 2)), text}});
}

// A JPEG whose Apple maker note holds the entries given, every one of them the same fan-out
// property list, stored once: all entries point at it.
inline FixtureBytes makePlistFanOutJpeg(std::size_t entries, std::uint8_t fanOut, std::size_t textBytes) {
    const FixtureBytes plist = makeFanOutPlist(fanOut, textBytes);
    constexpr ByteOrder kOrder = ByteOrder::bigEndian;
    FixtureBytes note;
    appendText(note, std::string_view("Apple iOS\0\0\x01MM", 14));
    const std::size_t valueAt = note.size() + 2 + 12 * entries + 4;
    appendU16(note, entries, kOrder);
    for (std::size_t k = 0; k < entries; ++k) {
        appendTiffEntryHead(note, static_cast<std::uint16_t>(100 + k), 7, plist.size(), kOrder);
        appendU32(note, valueAt, kOrder);
    }
    appendU32(note, 0, kOrder);
    appendBytes(note, plist);
    return makeJpegWithMakerNote("Apple", note);
}

// A HEIF image whose XMP item is a deflated packet of spaces in one value.
inline FixtureBytes makeHeifWithDeflatedXmp(std::size_t spaces) {
    HeifItemLayout xmp{2, "mime", zlibPacked(xmpPacketDescribed(std::string(spaces, ' '))), {}, false,
                       "application/rdf+xml"};
    xmp.contentEncoding = "deflate";
    return writeHeifFile({1, {{1, "hvc1", {1}, codedImage(64, 64)}, xmp}, {{"cdsc", 2, {1}}}});
}

// A JPEG XL container with a Brotli-compressed 'xml ' box: a packet whose value is spaces.
inline FixtureBytes makeJxlWithBrotliXmp(std::size_t spaces) {
    const std::string packet = xmpPacketDescribed(std::string(spaces, ' '));
    return makeJxl({.boxes = {{"xml ", textBytes(packet), true}}});
}

// A little-endian TIFF of one 1×1 directory with the extra entries given, then their data.
// Each entry is a tag, a type, a count and where its value lies from the data's start.
struct TiffExtraEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t dataOffset;
};

inline FixtureBytes makeTiffWithEntries(const std::vector<TiffExtraEntry>& extra, const FixtureBytes& data) {
    constexpr ByteOrder kOrder = ByteOrder::littleEndian;
    FixtureBytes tiff = tiffHeader(true, 42, 8);
    const std::size_t count = 2 + extra.size();
    const std::size_t dataAt = 8 + 2 + 12 * count + 4;
    appendU16(tiff, count, kOrder);
    appendTiffEntry(tiff, 0x100, 3, 1, 1, kOrder);
    // BitsPerSample, where an entry of the list has it, keeps its place in tag order.
    std::vector<TiffExtraEntry> sorted = extra;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
    bool wroteLength = false;
    for (const TiffExtraEntry& entry : sorted) {
        if (!wroteLength && entry.tag > 0x101) {
            appendTiffEntry(tiff, 0x101, 3, 1, 1, kOrder);
            wroteLength = true;
        }
        appendTiffEntry(tiff, entry.tag, entry.type, entry.count, dataAt + entry.dataOffset, kOrder);
    }
    if (!wroteLength) appendTiffEntry(tiff, 0x101, 3, 1, 1, kOrder);
    appendU32(tiff, 0, kOrder);
    appendBytes(tiff, data);
    return tiff;
}

// A JPEG XL container with a Brotli-compressed Exif box whose ImageDescription is long
// (written by hand: Exiv2 encodes no value past 64 KiB).
inline FixtureBytes makeJxlWithBrotliExif(std::size_t descriptionBytes) {
    FixtureBytes description(descriptionBytes, 'D');
    description.push_back(0);
    const FixtureBytes tiff =
        makeTiffWithEntries({{0x10E, 2, static_cast<std::uint32_t>(description.size()), 0}}, description);
    return makeJxl({.boxes = {{"Exif", makeJxlExifContents(tiff), true}}});
}

// Entries of private tags, all UNDEFINED values of valueBytes at one place.
inline FixtureBytes makeTiffSharingOneValue(std::size_t entries, std::size_t valueBytes) {
    std::vector<TiffExtraEntry> extra;
    for (std::size_t k = 0; k < entries; ++k)
        extra.push_back({static_cast<std::uint16_t>(0xC800 + k), 7, static_cast<std::uint32_t>(valueBytes), 0});
    return makeTiffWithEntries(extra, FixtureBytes(valueBytes, 0x55));
}

// BitsPerSample as SHORT × count.
inline FixtureBytes makeTiffWithLongBitsPerSample(std::uint32_t count) {
    FixtureBytes data;
    for (std::uint32_t k = 0; k < count; ++k) appendLittle16(data, 8);
    return makeTiffWithEntries({{0x102, 3, count, 0}}, data);
}

// A HEIF file of the given number of top-level images, all described by one Exif item that
// holds a BitsPerSample of the elements given.
inline FixtureBytes makeHeifSharingOneExif(std::uint32_t images, std::uint32_t elements) {
    FixtureBytes item = {0, 0, 0, 0};
    appendBytes(item, makeTiffWithLongBitsPerSample(elements));
    HeifFileLayout layout{1, {}};
    std::vector<std::uint32_t> described;
    for (std::uint32_t id = 1; id <= images; ++id) {
        layout.items.push_back({id, "hvc1", {1}, codedImage(64, 64)});
        described.push_back(id);
    }
    layout.items.push_back({images + 1, "Exif", item});
    layout.references.push_back({"cdsc", images + 1, described});
    return writeHeifFile(layout);
}

// A multi-picture JPEG whose index names the one embedded JPEG the number of times given;
// its Exif holds a BitsPerSample of the elements given.
inline FixtureBytes makeMpfRepeatingOneImage(std::uint32_t entries, std::uint32_t elements) {
    FixtureBytes first = makeJpegWithModel("Front");
    const FixtureBytes tiff = makeTiffWithLongBitsPerSample(elements);
    const FixtureBytes shared = makeJpegWithExifBlock(Exiv2::Blob(tiff.begin(), tiff.end()));
    const std::uint32_t entryBytes = 16 * entries;
    const std::uint32_t indexLength = 8 + 2 + 3 * 12 + 4 + entryBytes;
    const std::size_t insertAt = 4 + (std::size_t{first[4]} << 8 | first[5]); // after APP1
    const std::size_t headerAt = insertAt + 8;
    const auto firstSize = static_cast<std::uint32_t>(first.size() + 8 + indexLength);

    constexpr ByteOrder kOrder = ByteOrder::littleEndian;
    FixtureBytes segment = {'M', 'P', 'F', 0, 'I', 'I', 42, 0};
    appendLittle32(segment, 8);
    appendLittle16(segment, 3);
    appendTiffEntryHead(segment, 0xB000, 7, 4, kOrder); // MPFVersion
    appendText(segment, "0100");
    appendTiffEntry(segment, 0xB001, 4, 1, entries, kOrder);                        // NumberOfImages
    appendTiffEntry(segment, 0xB002, 7, entryBytes, 8 + 2 + 3 * 12 + 4, kOrder);    // MPEntry
    appendLittle32(segment, 0);
    appendLittle32(segment, 0x20030000); // baseline primary image
    appendLittle32(segment, firstSize);
    appendLittle32(segment, 0);
    appendLittle32(segment, 0);
    for (std::uint32_t k = 1; k < entries; ++k) {
        appendLittle32(segment, 0x00020002);
        appendLittle32(segment, static_cast<std::uint32_t>(shared.size()));
        appendLittle32(segment, static_cast<std::uint32_t>(firstSize - headerAt));
        appendLittle32(segment, 0);
    }
    FixtureBytes both = withJpegSegments(first, jpegSegment(0xE2, segment), insertAt);
    appendBytes(both, shared);
    return both;
}
