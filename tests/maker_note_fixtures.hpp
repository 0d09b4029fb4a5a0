// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Fixtures of the maker-note and CR3 tests, built byte by byte: binary property lists object
// by object, Apple maker notes entry by entry, Canon maker notes inside Exif structures (with
// the footer Canon writes, and moved without their offsets being fixed), DNG files keeping a
// note in DNGPrivateData, MRW files, and CR3 files laid out box by box. Each layout has knobs
// for both byte orders and for the malformed variants the tests' tables need.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "formats/isobmff_boxes.hpp"
#include "formats/tiff_tags.hpp"
#include "heif_box_writer.hpp"
#include "image_fixtures.hpp"
#include "property_fixtures.hpp"
#include "tiff_writer.hpp"

// A copy of the bytes with one of them changed.
inline FixtureBytes withByteAt(FixtureBytes bytes, std::size_t at, std::uint8_t byte) {
    bytes.at(at) = byte;
    return bytes;
}

// Binary property lists: each object encoded with its marker; references are one byte.

inline FixtureBytes plistCounted(std::uint8_t type, std::size_t count) {
    if (count < 15) return {static_cast<std::uint8_t>(type << 4 | count)};
    FixtureBytes bytes{static_cast<std::uint8_t>(type << 4 | 0xF),
                       0x11}; // a 2-byte integer follows
    appendBig16(bytes, count);
    return bytes;
}

// An integer of 2^sizeExponent bytes.
inline FixtureBytes plistInteger(std::uint64_t value, unsigned sizeExponent = 3) {
    FixtureBytes bytes{static_cast<std::uint8_t>(0x10 | sizeExponent)};
    appendUnsigned(bytes, value, 1 << sizeExponent, ByteOrder::bigEndian);
    return bytes;
}

// A 16-byte integer: its high and its low 64 bits.
inline FixtureBytes plistInteger16(std::uint64_t high, std::uint64_t low) {
    FixtureBytes bytes{0x14};
    appendBig64(bytes, high);
    appendBig64(bytes, low);
    return bytes;
}

// An 8-byte real after the marker; a date's is its seconds since 2001-01-01 00:00:00 UTC.
inline FixtureBytes plistReal(double value, std::uint8_t marker = 0x23) {
    FixtureBytes bytes{marker};
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    appendBig64(bytes, bits);
    return bytes;
}

inline FixtureBytes plistDate(double secondsSince2001) {
    return plistReal(secondsSince2001, 0x33);
}

inline FixtureBytes plistBoolean(bool value) {
    return {static_cast<std::uint8_t>(value ? 0x09 : 0x08)};
}

inline FixtureBytes plistAscii(std::string_view text) {
    FixtureBytes bytes = plistCounted(0x5, text.size());
    appendText(bytes, text);
    return bytes;
}

inline FixtureBytes plistUtf16(std::u16string_view text) {
    FixtureBytes bytes = plistCounted(0x6, text.size());
    for (const char16_t unit : text)
        appendBig16(bytes, unit);
    return bytes;
}

inline FixtureBytes plistData(const FixtureBytes& data) {
    FixtureBytes bytes = plistCounted(0x4, data.size());
    appendBytes(bytes, data);
    return bytes;
}

inline FixtureBytes plistArray(const std::vector<std::uint8_t>& references) {
    FixtureBytes bytes = plistCounted(0xA, references.size());
    appendBytes(bytes, references);
    return bytes;
}

// Keys' references, then values'.
inline FixtureBytes
plistDictionary(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& pairs) {
    FixtureBytes bytes = plistCounted(0xD, pairs.size());
    for (const auto& pair : pairs)
        bytes.push_back(pair.first);
    for (const auto& pair : pairs)
        bytes.push_back(pair.second);
    return bytes;
}

// The list: the signature, the objects, the offset table (entries of the fewest bytes that
// hold every offset) and the trailer.
struct PlistLayout {
    std::vector<FixtureBytes> objects;
    std::uint64_t topObject = 0;
    std::optional<std::uint64_t> objectCount{}; // stored in the trailer; default the objects'
    std::optional<std::uint64_t> tableOffset{}; // stored in the trailer; default where it lies
    std::optional<std::uint8_t> offsetSize{};   // stored in the trailer; default as written
};

inline FixtureBytes makeBinaryPlist(const PlistLayout& layout) {
    FixtureBytes bytes;
    appendText(bytes, "bplist00");
    std::vector<std::uint64_t> offsets;
    for (const FixtureBytes& object : layout.objects) {
        offsets.push_back(bytes.size());
        appendBytes(bytes, object);
    }
    const std::uint64_t table = bytes.size();
    const int width = table < 0x100 ? 1 : table < 0x10000 ? 2 : 4;
    for (const std::uint64_t offset : offsets)
        appendUnsigned(bytes, offset, width, ByteOrder::bigEndian);
    appendFill(bytes, 6, 0);
    bytes.push_back(layout.offsetSize.value_or(static_cast<std::uint8_t>(width)));
    bytes.push_back(1); // references of one byte
    appendBig64(bytes, layout.objectCount.value_or(layout.objects.size()));
    appendBig64(bytes, layout.topObject);
    appendBig64(bytes, layout.tableOffset.value_or(table));
    return bytes;
}

// The CMTime dictionary Apple's maker note stores as tag 3.
inline FixtureBytes makeCMTimePlist() {
    return makeBinaryPlist(
        {{plistDictionary({{1, 5}, {2, 6}, {3, 7}, {4, 8}}), plistAscii("flags"),
          plistAscii("value"), plistAscii("timescale"), plistAscii("epoch"), plistInteger(1, 0),
          plistInteger(12607592179125), plistInteger(1000000000, 2), plistInteger(0, 0)}});
}

// Apple maker notes: "Apple iOS", NUL, version 1, the byte-order mark, then one directory
// whose value offsets count from the note's first byte.

struct NoteEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    FixtureBytes value; // in the note's byte order
};

// The values of a numeric entry, each of the given width, in the byte order.
inline FixtureBytes noteNumbers(std::initializer_list<std::uint64_t> numbers, int width,
                                bool littleEndian = false) {
    const ByteOrder order = byteOrderOf(littleEndian);
    FixtureBytes bytes;
    for (const std::uint64_t number : numbers)
        appendUnsigned(bytes, number, width, order);
    return bytes;
}

inline FixtureBytes makeAppleMakerNote(const std::vector<NoteEntry>& entries,
                                       bool littleEndian = false) {
    const ByteOrder order = byteOrderOf(littleEndian);
    FixtureBytes note;
    appendText(note, std::string_view("Apple iOS\0\0\x01", 12));
    appendText(note, littleEndian ? "II" : "MM");
    const std::size_t valuesStart = note.size() + 2 + 12 * entries.size() + 4;
    FixtureBytes values;
    appendU16(note, entries.size(), order);
    for (const NoteEntry& entry : entries) {
        appendTiffEntryHead(note, entry.tag, entry.type, entry.count, order);
        if (entry.value.size() <= 4) {
            FixtureBytes field = entry.value;
            field.resize(4, 0);
            appendBytes(note, field);
        } else {
            appendU32(note, valuesStart + values.size(), order);
            appendBytes(values, entry.value);
            if (values.size() % 2 != 0) values.push_back(0);
        }
    }
    appendU32(note, 0, order);
    appendBytes(note, values);
    return note;
}

// The entries of an iPhone's note of every kind the service shows: a number, a pair of
// signed rationals, a CMTime property list, data that is a property list of one data
// object, text, and undefined bytes.
inline std::vector<NoteEntry> typicalAppleEntries(bool littleEndian = false) {
    const FixtureBytes cmTime = makeCMTimePlist();
    const FixtureBytes dataPlist = makeBinaryPlist({{plistData({0xA0, 0x02, 0x8D, 0x02})}});
    return {
        {1, 9, 1, noteNumbers({12}, 4, littleEndian)},
        {2, 7, static_cast<std::uint32_t>(dataPlist.size()), dataPlist},
        {3, 7, static_cast<std::uint32_t>(cmTime.size()), cmTime},
        {12, 10, 2, noteNumbers({15, 32, 0xFFFFFFFF, 4}, 4, littleEndian)},
        {17, 2, 6, textBytes(std::string_view("AB-12\0", 6))},
        {25, 7, 3, {1, 2, 3}},
    };
}

// A one-pixel JPEG whose Exif names the maker and holds the note in the Exif IFD.
inline FixtureBytes makeJpegWithMakerNote(const std::string& make, const FixtureBytes& note,
                                          Exiv2::ByteOrder order = Exiv2::bigEndian) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = make;
    exif["Exif.Image.Model"] = "Fixture";
    Exiv2::DataValue value(Exiv2::undefined);
    value.read(note.data(), static_cast<long>(note.size()));
    exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &value);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, exif);
    return makeJpegWithExifBlock(blob);
}

// Canon maker notes inside an Exif TIFF structure: IFD0 (Make, Model, the Exif pointer), the
// Exif IFD (the maker note), then the note's directory, whose offsets count from the TIFF
// header as Canon's do, and the 8-byte footer Canon ends its notes with: the byte-order mark,
// 42, and the note's offset.

inline constexpr std::uint32_t kCanonSerialNumber = 123456789;

inline std::vector<FixtureField> canonNoteFields(bool withSensorInfo) {
    std::vector<FixtureField> fields = {
        asciiField(0x0006, "Canon EOS M50"),
        asciiField(0x0007, "Firmware Version 1.0.0"),
        {0x000c, 4, {kCanonSerialNumber}},
    };
    // Sensor 6288 × 4056, image borders 264, 36, 6263, 4035: a 6000 × 4000 image.
    if (withSensorInfo)
        fields.push_back(
            {0x00e0, 3, {34, 6288, 4056, 1, 1, 264, 36, 6263, 4035, 0, 0, 0, 0, 0, 0, 0, 0}});
    return fields;
}

struct CanonExif {
    FixtureBytes tiff;
    std::uint32_t noteOffset; // where the note lies
    std::size_t noteSize;     // its footer included
};

// With a shift, the note is moved that many bytes on (its Exif entry follows it), as software
// that rewrites the Exif block without fixing the note's offsets leaves it; its footer still
// states where it was written.
inline CanonExif makeCanonExif(bool littleEndian, std::uint32_t noteShift = 0,
                               bool withFooter = true) {
    const ByteOrder order = byteOrderOf(littleEndian);
    const std::vector<FixtureDirectory> directories = {
        {{asciiField(0x010f, "Canon"),
          asciiField(0x0110, "Canon EOS M50"),
          {0x8769, 4, {0}, {}, 1}}},
        {{{0x927c, 7, {}, {}, 2}}},
        {canonNoteFields(false)},
    };
    std::vector<std::uint32_t> offsets;
    FixtureBytes tiff =
        makeTiffStructure(littleEndian, tiffHeader(littleEndian), directories, {}, &offsets);
    const std::uint32_t note = offsets[2];
    std::size_t noteSize = fixtureDirectorySize(directories[2]);
    // The Exif IFD's one entry: its count and value offset after the entry count, tag and type.
    const std::size_t entryCountAt = offsets[1] + 2 + 4;
    const std::size_t entryOffsetAt = offsets[1] + 2 + 8;
    if (withFooter) {
        appendText(tiff, littleEndian ? "II" : "MM");
        appendU16(tiff, 42, order);
        appendU32(tiff, note, order);
        noteSize += 8;
        patchU32(tiff, entryCountAt, noteSize, order);
    }
    if (noteShift > 0) {
        tiff.insert(tiff.begin() + note, noteShift, 0);
        patchU32(tiff, entryOffsetAt, note + noteShift, order);
    }
    return {tiff, note + noteShift, noteSize};
}

inline FixtureBytes makeJpegWithCanonExif(const CanonExif& exif) {
    return makeJpegWithExifBlock(Exiv2::Blob(exif.tiff.begin(), exif.tiff.end()));
}

// DNG files that keep a Canon note in DNGPrivateData: "Adobe", "MakN", the record's length,
// the note's byte order and its offset in the original file, then the note.

inline FixtureBytes makeDngPrivateData(const CanonExif& original, bool littleEndian) {
    FixtureBytes data;
    appendText(data, std::string_view("Adobe\0MakN", 10));
    appendBig32(data, 6 + original.noteSize);
    appendText(data, littleEndian ? "II" : "MM");
    appendBig32(data, original.noteOffset);
    for (std::size_t k = 0; k < original.noteSize; ++k)
        data.push_back(original.tiff[original.noteOffset + k]);
    return data;
}

inline FixtureBytes makeDngWithPrivateNote(bool littleEndian, bool noteLittleEndian) {
    const FixtureBytes privateData =
        makeDngPrivateData(makeCanonExif(noteLittleEndian), noteLittleEndian);
    FixtureField privateField{0xc634, 1};
    for (const std::uint8_t byte : privateData)
        privateField.numbers.push_back(byte);
    return makeTiffStructure(littleEndian, tiffHeader(littleEndian),
                             {{{{0x00fe, 4, {0}},
                                {0x0100, 3, {8}},
                                {0x0101, 3, {8}},
                                asciiField(0x010f, "Canon"),
                                asciiField(0x0110, "Canon EOS M50"),
                                {0xc612, 1, {1, 4, 0, 0}},
                                privateField}}});
}

// MRW files: the MRM block holding PRD, TTW (the Exif TIFF structure) and WBG.

inline void appendMrwBlock(FixtureBytes& bytes, std::string_view name, const FixtureBytes& data) {
    bytes.push_back(0);
    appendText(bytes, name);
    appendBig32(bytes, data.size());
    appendBytes(bytes, data);
}

// A Minolta note of two LONG entries: ColorMode 2 and Quality 3.
inline FixtureBytes makeMrw(const std::string& make) {
    const FixtureBytes tiff = makeTiffStructure(
        false, tiffHeader(false),
        {{{asciiField(0x010f, make), asciiField(0x0110, "DiMAGE A1"), {0x8769, 4, {0}, {}, 1}}},
         {{{0x829a, 5, {1, 100}}, {0x927c, 7, {}, {}, 2}}},
         {{{0x0101, 4, {2}}, {0x0102, 4, {3}}}}});
    FixtureBytes blocks;
    FixtureBytes prd;
    appendText(prd, "21860002");
    for (const std::uint32_t value : {8u, 8u, 8u, 8u})
        appendBig16(prd, value);
    appendBytes(prd, FixtureBytes{12, 12, 0x52, 0, 0, 0, 0, 1});
    appendMrwBlock(blocks, "PRD", prd);
    appendMrwBlock(blocks, "TTW", tiff);
    appendMrwBlock(blocks, "WBG", FixtureBytes{0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0});
    FixtureBytes mrw;
    appendMrwBlock(mrw, "MRM", blocks);
    appendFill(mrw, 128, 0); // the sensor data
    return mrw;
}

// CR3 files: ftyp "crx ", moov holding the Canon uuid box (CMT1 to CMT4) and a track per
// image, each with a CRAW sample description, the XMP uuid box, then mdat.

inline const BoxUserType kFixtureCanonUuid{0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                           0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
inline const BoxUserType kFixtureXmpUuid{0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                                         0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};

struct Cr3Track {
    std::uint16_t width;
    std::uint16_t height;
    std::optional<std::uint8_t> bitsPerSample; // a CMP1 box when set, else a JPEG box
};

struct Cr3Layout {
    bool littleEndian = true; // the CMT blocks' byte order
    std::vector<Cr3Track> tracks = {{6000, 4000, std::nullopt}, {1624, 1080, 14}, {6288, 4056, 14}};
    bool withSensorInfo = true;
    bool withExifSize = true;
    std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                      "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                      "rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
                      "xmp:Rating='3'/></rdf:RDF></x:xmpmeta>";
    std::vector<std::string> blocks = {"CMT1", "CMT2", "CMT3", "CMT4"}; // in the Canon uuid box
};

inline FixtureBytes makeCmtBlock(const std::string& name, const Cr3Layout& layout) {
    const bool le = layout.littleEndian;
    std::vector<FixtureField> fields;
    if (name == "CMT1") {
        fields = {asciiField(0x010f, "Canon"),
                  asciiField(0x0110, "Canon EOS M50"),
                  {0x0112, 3, {1}},
                  {0x011a, 5, {72, 1}},
                  {0x011b, 5, {72, 1}},
                  {0x0128, 3, {2}}};
    } else if (name == "CMT2") {
        fields = {{0x829a, 5, {1, 200}}, {0x829d, 5, {56, 10}}, {0x8827, 3, {400}}};
        if (layout.withExifSize) {
            fields.push_back({0xa002, 4, {5000}});
            fields.push_back({0xa003, 4, {3000}});
        }
    } else if (name == "CMT3") {
        fields = canonNoteFields(layout.withSensorInfo);
    } else {
        fields = {{0x0000, 1, {2, 3, 0, 0}},
                  asciiField(0x0001, "N"),
                  {0x0002, 5, {48, 1, 51, 1, 2424, 100}},
                  asciiField(0x0003, "E"),
                  {0x0004, 5, {2, 1, 21, 1, 0, 1}}};
    }
    return makeTiffStructure(le, tiffHeader(le), {{fields}});
}

inline FixtureBytes writeCrawEntry(const Cr3Track& track) {
    FixtureBytes payload(6, 0);
    appendBig16(payload, 1); // data reference index
    payload.resize(payload.size() + 16, 0);
    appendBig16(payload, track.width);
    appendBig16(payload, track.height);
    appendBig32(payload, 0x00480000);
    appendBig32(payload, 0x00480000);
    appendBig32(payload, 0);
    appendBig16(payload, 1);
    payload.resize(payload.size() + 32, 0);
    appendBig16(payload, 24);
    appendBig16(payload, 0xFFFF);
    appendBig16(payload, track.bitsPerSample ? 1 : 3); // Canon's flags and format
    appendBig16(payload, track.bitsPerSample ? 1 : 0);
    if (track.bitsPerSample) {
        FixtureBytes compression{0, 0, 0, 0x30, 0, 1, 0, 0};
        appendBig32(compression, track.width);
        appendBig32(compression, track.height);
        appendBig32(compression, track.width / 2);
        appendBig32(compression, track.height);
        compression.push_back(*track.bitsPerSample);
        appendBytes(compression, {0x41, 0x03, 0, 0, 0, 0, 0});
        appendBytes(payload, writeBox("CMP1", compression));
    } else {
        appendBytes(payload, writeBox("JPEG", FixtureBytes(4, 0)));
    }
    return writeBox("CRAW", payload);
}

inline FixtureBytes writeCr3Track(const Cr3Track& track) {
    FixtureBytes descriptions{0, 0, 0, 0};
    appendBig32(descriptions, 1);
    appendBytes(descriptions, writeCrawEntry(track));
    const FixtureBytes stbl = writeBox("stbl", writeBox("stsd", descriptions));
    const FixtureBytes minf = writeBox("minf", stbl);
    const FixtureBytes mdia = writeBox("mdia", minf);
    return writeBox("trak", joinBytes({writeFullBox("tkhd", 0, 3, FixtureBytes(80, 0)), mdia}));
}

inline FixtureBytes makeCr3(const Cr3Layout& layout = {}) {
    FixtureBytes fileType;
    appendText(fileType, "crx ");
    appendBig32(fileType, 1);
    appendText(fileType, "crx isom");
    FixtureBytes canon = writeBox("CNCV", textBytes("CanonCR3_001/00.09.00/00.00.00"));
    for (const std::string& name : layout.blocks)
        appendBytes(canon, writeBox(name, makeCmtBlock(name, layout)));
    FixtureBytes movie = writeUuidBox(kFixtureCanonUuid, canon);
    for (const Cr3Track& track : layout.tracks)
        appendBytes(movie, writeCr3Track(track));
    FixtureBytes file = joinBytes({writeBox("ftyp", fileType), writeBox("moov", movie)});
    if (!layout.xmp.empty())
        appendBytes(file, writeUuidBox(kFixtureXmpUuid, textBytes(layout.xmp)));
    appendBytes(file, writeBox("mdat", FixtureBytes(16, 0)));
    return file;
}

// Empty when the report holds each record of the original ("key path\tvalue") as a whole line,
// in the order given; else the first one it lacks.
inline std::string findMissingRecords(const std::string& out,
                                      const std::vector<std::string>& records) {
    std::size_t from = 0;
    for (const std::string& record : records) {
        const std::string line = "Original\t" + record + "\n";
        std::size_t at = out.find(line, from);
        while (at != std::string::npos && at != 0 && out[at - 1] != '\n')
            at = out.find(line, at + 1);
        if (at == std::string::npos) return record;
        from = at + line.size();
    }
    return {};
}

// A RAF: its header, the embedded JPEG with the Exif block, the RAF directory with the given
// records (tag, then height and width), and raw data that starts with a big-endian FujiIFD
// whose bits per sample lie in the directory its 0xF000 entry points to, or raw data of
// older models, without one.
inline FixtureBytes makeRaf(const std::vector<std::pair<std::uint16_t, std::pair<std::uint16_t, std::uint16_t>>>& sizes,
                     bool withFujiIfd = true) {
    const FixtureBytes jpeg = makeJpegWithExifBlock([] {
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "FUJIFILM";
        exif["Exif.Photo.PixelXDimension"] = std::uint32_t{6000};
        exif["Exif.Photo.PixelYDimension"] = std::uint32_t{4000};
        Exiv2::Blob blob;
        Exiv2::ExifParser::encode(blob, Exiv2::bigEndian, exif);
        return blob;
    }());
    FixtureBytes directory;
    appendBig32(directory, sizes.size());
    for (const auto& [tag, size] : sizes) {
        appendBig16(directory, tag);
        appendBig16(directory, 4);
        appendBig16(directory, size.first);
        appendBig16(directory, size.second);
    }
    const FixtureBytes rawData =
        withFujiIfd ? makeTiffStructure(false, {'M', 'M', 0, 42, 0, 0, 0, 0},
                                        {{{{0xF000, kTiffTypeLong, {0}, {}, 1}}},
                                         {{{0xF001, kTiffTypeShort, {6384}}, {0xF002, kTiffTypeShort, {4182}}, {0xF003, kTiffTypeShort, {14}}}}})
                    : FixtureBytes(16, 0x5A);
    FixtureBytes raf = textBytes("FUJIFILMCCD-RAW 0201FF129502X-FIXTURE");
    appendFill(raf, 60 - raf.size());
    appendText(raf, "0100");
    appendFill(raf, 0x94 - raf.size());
    const std::size_t jpegAt = raf.size();
    const std::size_t directoryAt = jpegAt + jpeg.size();
    const std::size_t rawDataAt = directoryAt + directory.size();
    for (const auto& [at, offset, length] : {std::tuple{84u, jpegAt, jpeg.size()},
                                             std::tuple{92u, directoryAt, directory.size()},
                                             std::tuple{100u, rawDataAt, rawData.size()}}) {
        patchBig32(raf, at, offset);
        patchBig32(raf, at + 4, length);
    }
    appendBytes(raf, jpeg);
    appendBytes(raf, directory);
    appendBytes(raf, rawData);
    return raf;
}

// A CRW: the CIFF header and a root heap holding one record, with Canon's recipe trailer
// after it when blocks are given (each a type and its data), after a padding byte when
// asked: where some software keeps a CRW's XMP.
inline FixtureBytes makeCanonVrdTrailer(const std::vector<std::pair<std::uint32_t, std::string>>& blocks,
                                        std::optional<std::uint32_t> statedLength = std::nullopt) {
    FixtureBytes data;
    for (const auto& [type, contents] : blocks) {
        appendBig32(data, type);
        appendBig32(data, contents.size());
        appendText(data, contents);
    }
    const std::uint32_t length = statedLength.value_or(static_cast<std::uint32_t>(data.size()));
    FixtureBytes trailer = textBytes(std::string_view("CANON OPTIONAL DATA\0", 20));
    appendBig32(trailer, 0x0001'0000);
    appendBig32(trailer, length);
    appendBytes(trailer, data);
    appendText(trailer, std::string_view("CANON OPTIONAL DATA\0", 20));
    appendBig32(trailer, length);
    appendFill(trailer, 38);
    appendBytes(trailer, {0xFF, 0xD9});
    return trailer;
}

inline FixtureBytes makeCrw(const std::vector<std::pair<std::uint32_t, std::string>>& blocks = {},
                            bool padded = false) {
    FixtureBytes crw = {'I', 'I'};
    appendLittle32(crw, 26);
    appendText(crw, "HEAPCCDR");
    appendLittle32(crw, 0x0001'0002);
    appendFill(crw, 8);
    const std::string makeModel("Canon\0Canon EOS D30\0", 20);
    appendText(crw, makeModel);
    appendLittle16(crw, 1);          // the root directory: one record in the heap
    appendLittle16(crw, 0x080A);
    appendLittle32(crw, makeModel.size());
    appendLittle32(crw, 0);
    appendLittle32(crw, makeModel.size()); // where the directory starts in the heap
    if (blocks.empty()) return crw;
    if (padded) crw.push_back(0);
    appendBytes(crw, makeCanonVrdTrailer(blocks));
    return crw;
}
