/*
 * Fills a property dictionary from the raw bytes of an image file by walking its blocks by hand.
 * addFormatProperties picks a walker by type identifier, and that walker trusts the choice: the
 * signature is stepped over, not tested. Each walker moves a position through the file, asks
 * hasRoom before reading there, and stops at the first block that doesn't fit, so a cut-off file
 * can still yield what came before. General values go straight into the caller's dictionary, while
 * the JPEG, PNG and GIF walkers gather format-specific ones in a dictionary of their own and add
 * it at the end.
 */
#include "platform/format_structure.hpp"

#include <optional>
#include <string>

#include "platform/image_source.hpp"
#include "record/record.hpp"

using namespace std::string_view_literals;

namespace {

using Bytes = std::span<const std::uint8_t>;
using Dictionary = MetadataValue::Dictionary;

// Both factors lead to dots per inch: a JFIF density of 118 per centimetre gives 118 * 2.54 =
// 299.72, a PNG density of 2835 per metre gives 2835 * 0.0254 = 72.009.
constexpr double kCentimetresPerInch = 2.54;
constexpr double kMetresPerInch = 0.0254;

// Multi-byte readers; every caller has checked that the bytes are there.
std::uint32_t readBigEndian16(Bytes bytes, std::size_t at) {
    // Widened to 32 bits before the shift, so that readBigEndian32 can shift the result by 16 more
    // without losing bits. The bytes 01 2C give 0x012C, or 300.
    return std::uint32_t{bytes[at]} << 8 | bytes[at + 1];
}
std::uint32_t readBigEndian32(Bytes bytes, std::size_t at) {
    return readBigEndian16(bytes, at) << 16 | readBigEndian16(bytes, at + 2);
}
std::uint32_t readLittleEndian16(Bytes bytes, std::size_t at) {
    return std::uint32_t{bytes[at + 1]} << 8 | bytes[at];
}
std::uint32_t readLittleEndian32(Bytes bytes, std::size_t at) {
    return readLittleEndian16(bytes, at + 2) << 16 | readLittleEndian16(bytes, at);
}

// The view borrows the bytes and keeps any NUL among them; it is valid only as long as the file's
// bytes are.
std::string_view asText(Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Subtracts instead of testing at + length, which could wrap for a huge length. The first test
// keeps the subtraction itself from wrapping when at already lies past the end, as it may after a
// walker's last step. With 20 bytes and at = 18, a length of 2 fits and 3 does not.
bool hasRoom(Bytes bytes, std::size_t at, std::size_t length) {
    return at <= bytes.size() && bytes.size() - at >= length;
}

// Adds both values or neither: a density of zero in one direction says nothing usable.
void addResolution(double width, double height, Dictionary& properties) {
    if (width <= 0.0 || height <= 0.0) return;
    properties.emplace(kCGImagePropertyDPIWidth, width);
    properties.emplace(kCGImagePropertyDPIHeight, height);
}

// JPEG: the JFIF segment, and the frame header for depth and components. The walk ends
// at the first scan, where the entropy-coded data begins.
struct ComponentColorModel {
    std::uint8_t components;
    const char* colorModel;
};

constexpr ComponentColorModel kJpegColorModels[] = {{1, "Gray"}, {3, "RGB"}, {4, "CMYK"}};

bool isStartOfFrame(std::uint8_t marker) {
    // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The progressive ones among the markers isStartOfFrame accepts: each is the third in its group of
// four.
bool isProgressive(std::uint8_t marker) {
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

void addJpegProperties(Bytes bytes, Dictionary& properties) {
    Dictionary jfif;
    // Empty until a frame header has been read, so it also makes the first frame header win over
    // later ones.
    std::optional<bool> progressive;
    std::size_t at = 2; // after SOI
    while (hasRoom(bytes, at, 2) && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        // Any number of FF bytes may pad a marker. Moving on by one lets the last FF pair with the
        // real marker byte.
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        at += 2;
        // TEM and the restart markers stand alone. Reading a length after them would take the next
        // marker for one.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        if (marker == 0xDA || marker == 0xD9 || !hasRoom(bytes, at, 2)) break;
        const std::size_t length = readBigEndian16(bytes, at);
        // The length counts its own two bytes, so a value below 2 is malformed and would make
        // length - 2 wrap below.
        if (length < 2 || !hasRoom(bytes, at, length)) break;
        const Bytes segment = bytes.subspan(at + 2, length - 2);
        at += length;

        // The sv literal keeps the NUL, so five characters are compared. Twelve bytes reach to the
        // end of the vertical density at offsets 10 and 11. Only the first such segment counts.
        if (marker == 0xE0 && segment.size() >= 12 && asText(segment.first(5)) == "JFIF\0"sv &&
            jfif.empty()) {
            const std::uint8_t minor = segment[6];
            // Version 1.02 as its digits, like the Exif version tags.
            jfif.emplace("JFIFVersion",
                         MetadataValue::Array{std::int64_t{segment[5]}, std::int64_t{minor / 10},
                                              std::int64_t{minor % 10}});
            // Unit 1 is dots per inch and 2 dots per centimetre. With 0 the densities give only
            // the pixel's aspect ratio, so they are reported in the JFIF dictionary but yield no
            // DPI.
            const std::uint8_t unit = segment[7];
            const std::uint32_t x = readBigEndian16(segment, 8);
            const std::uint32_t y = readBigEndian16(segment, 10);
            jfif.emplace("DensityUnit", std::int64_t{unit});
            jfif.emplace("XDensity", std::int64_t{x});
            jfif.emplace("YDensity", std::int64_t{y});
            if (unit == 1) addResolution(x, y, properties);
            if (unit == 2)
                addResolution(x * kCentimetresPerInch, y * kCentimetresPerInch, properties);
        }
        // The segment holds the sample precision at 0, height and width at 1 to 4, and the number
        // of components at 5, hence the six bytes. A count missing from kJpegColorModels, such as
        // 2, leaves the colour model out.
        if (isStartOfFrame(marker) && segment.size() >= 6 && !progressive) {
            progressive = isProgressive(marker);
            properties.emplace(kCGImagePropertyDepth, std::int64_t{segment[0]});
            for (const auto& entry : kJpegColorModels) {
                if (entry.components == segment[5])
                    properties.emplace(kCGImagePropertyColorModel, entry.colorModel);
            }
            properties.emplace(kCGImagePropertyHasAlpha, false);
        }
    }
    // Without a JFIF segment there is no dictionary to hold IsProgressive, so it is dropped;
    // depth, colour model and alpha have already been added.
    if (jfif.empty()) return;
    if (progressive) jfif.emplace("IsProgressive", *progressive);
    properties.emplace(kCGImagePropertyJFIFDictionary, std::move(jfif));
}

// PNG: the header, physical size, gamma, rendering intent, transparency and text chunks.
struct PngColorType {
    std::uint8_t colorType;
    const char* colorModel;
    bool hasAlpha;
};

// Colour type 3 is a palette image: its pixels are indexes, but the palette's entries are RGB. Its
// transparency, like that of types 0 and 2, can come only from a tRNS chunk.
constexpr PngColorType kPngColorTypes[] = {
    {0, "Gray", false}, {2, "RGB", false}, {3, "RGB", false}, {4, "Gray", true}, {6, "RGB", true},
};

// Text keywords whose chunks carry Exif, IPTC or XMP, which Exiv2 reads and reports.
constexpr std::string_view kPngMetadataKeywords[] = {"XML:com.adobe.xmp"sv, "Raw profile type"sv};

// A keyword such as "Creation Time" as the key "CreationTime".
std::string pngKey(std::string_view keyword) {
    std::string key;
    for (char c : utf8OrLatin1(keyword)) {
        if (c != ' ') key += c;
    }
    return key;
}

// Keywords are compared by prefix, because "Raw profile type" is followed by the profile's name. A
// keyword of nothing but spaces leaves an empty key and is dropped.
void addPngText(std::string_view keyword, std::string_view text, Dictionary& png) {
    for (const auto& metadata : kPngMetadataKeywords) {
        if (keyword.starts_with(metadata)) return;
    }
    std::string key = pngKey(keyword);
    if (!key.empty()) png.emplace(std::move(key), utf8OrLatin1(text));
}

// What the chunks of one PNG file tell, gathered as they are read.
struct PngReading {
    Dictionary& properties;
    Dictionary png;
    // Stays empty without an IHDR chunk or with an unknown colour type; addPngProperties then
    // reports neither colour model nor alpha.
    std::optional<PngColorType> header;
    bool hasTransparency = false;
};

// Width and height fill the first eight bytes; bit depth, colour type and interlace method stand
// at 8, 9 and 12. The 13 bytes required in kPngChunkReaders cover them.
void readPngHeader(Bytes data, PngReading& reading) {
    reading.properties.emplace(kCGImagePropertyDepth, std::int64_t{data[8]});
    for (const auto& entry : kPngColorTypes) {
        if (entry.colorType == data[9]) reading.header = entry;
    }
    reading.png.emplace("InterlaceType", std::int64_t{data[12]});
}

// The raw densities are kept whatever the unit, but give DPI only when the unit byte says metre.
void readPngPhysicalSize(Bytes data, PngReading& reading) {
    const std::uint32_t x = readBigEndian32(data, 0);
    const std::uint32_t y = readBigEndian32(data, 4);
    reading.png.emplace("XPixelsPerMeter", std::int64_t{x});
    reading.png.emplace("YPixelsPerMeter", std::int64_t{y});
    if (data[8] == 1)
        addResolution(x * kMetresPerInch, y * kMetresPerInch, reading.properties); // unit: metre
}

// The chunk stores gamma times 100000, so 45455 becomes 0.45455.
void readPngGamma(Bytes data, PngReading& reading) {
    reading.png.emplace("Gamma", readBigEndian32(data, 0) / 100000.0);
}

void readPngRenderingIntent(Bytes data, PngReading& reading) {
    reading.png.emplace("sRGBIntent", std::int64_t{data[0]});
}

void readPngTransparency(Bytes, PngReading& reading) {
    reading.hasTransparency = true;
}

// tEXt: keyword, NUL, text.
void readPngText(Bytes data, PngReading& reading) {
    const std::string_view chunk = asText(data);
    const auto nul = chunk.find('\0');
    // Without a NUL, keyword and text cannot be told apart, so the chunk is skipped.
    if (nul == std::string_view::npos) return;
    addPngText(chunk.substr(0, nul), chunk.substr(nul + 1), reading.png);
}

// iTXt: keyword, NUL, compression flag, method, language, NUL, translated keyword, NUL,
// text. Compressed text is left out: zlib is not at hand in this layer.
void readPngInternationalText(Bytes data, PngReading& reading) {
    const std::string_view chunk = asText(data);
    const auto keywordEnd = chunk.find('\0');
    // The NUL, the compression flag and the method must be there. For the keyword "Title" the NUL
    // is at 5, the flag at 6 and the method at 7, so the search for the language's end starts at
    // 8.
    if (keywordEnd == std::string_view::npos || chunk.size() - keywordEnd < 3) return;
    if (chunk[keywordEnd + 1] != '\0') return;
    const auto languageEnd = chunk.find('\0', keywordEnd + 3);
    if (languageEnd == std::string_view::npos) return;
    const auto translatedEnd = chunk.find('\0', languageEnd + 1);
    if (translatedEnd == std::string_view::npos) return;
    addPngText(chunk.substr(0, keywordEnd), chunk.substr(translatedEnd + 1), reading.png);
}

// The readers index their data without a test of their own, so leastLength must cover the highest
// offset a reader uses. A shorter chunk is passed over and the walk goes on.
struct PngChunkReader {
    std::string_view type;
    std::size_t leastLength;
    void (*read)(Bytes, PngReading&);
};

constexpr PngChunkReader kPngChunkReaders[] = {
    {"IHDR"sv, 13, readPngHeader},
    {"pHYs"sv, 9, readPngPhysicalSize},
    {"gAMA"sv, 4, readPngGamma},
    {"sRGB"sv, 1, readPngRenderingIntent},
    {"tRNS"sv, 0, readPngTransparency},
    {"tEXt"sv, 0, readPngText},
    {"iTXt"sv, 0, readPngInternationalText},
};

void addPngProperties(Bytes bytes, Dictionary& properties) {
    PngReading reading{properties, {}, {}, false};
    std::size_t at = 8; // after the signature
    // Each chunk: length, type, data, CRC.
    while (hasRoom(bytes, at, 12)) {
        const std::size_t length = readBigEndian32(bytes, at);
        const std::string_view type = asText(bytes.subspan(at + 4, 4));
        // The 12 bytes tested above cover an empty chunk only; its data needs this second test.
        if (type == "IEND"sv || !hasRoom(bytes, at + 8, length)) break;
        const Bytes data = bytes.subspan(at + 8, length);
        at += 8 + length;
        // If the file ends inside the CRC, the chunk is still used; the loop's test then ends the
        // walk.
        if (hasRoom(bytes, at, 4)) at += 4;
        for (const auto& reader : kPngChunkReaders) {
            if (reader.type == type && length >= reader.leastLength) reader.read(data, reading);
        }
    }
    // Decided after the walk, because tRNS comes later in the file than IHDR.
    if (reading.header) {
        properties.emplace(kCGImagePropertyColorModel, reading.header->colorModel);
        properties.emplace(kCGImagePropertyHasAlpha,
                           reading.header->hasAlpha || reading.hasTransparency);
    }
    if (!reading.png.empty())
        properties.emplace(kCGImagePropertyPNGDictionary, std::move(reading.png));
}

// GIF: the logical screen, and the extensions ahead of the first image: the loop count of
// an animation and the first frame's delay and transparency.
void addGifProperties(Bytes bytes, Dictionary& properties) {
    // Six bytes of signature and version, then seven of logical screen descriptor.
    if (bytes.size() < 13) return;
    Dictionary gif;
    const std::uint8_t packed = bytes[10];
    const bool hasColorMap = (packed & 0x80) != 0;
    gif.emplace("CanvasPixelWidth", std::int64_t{readLittleEndian16(bytes, 6)});
    gif.emplace("CanvasPixelHeight", std::int64_t{readLittleEndian16(bytes, 8)});
    gif.emplace("HasGlobalColorMap", hasColorMap);
    if (hasColorMap) properties.emplace(kCGImagePropertyDepth, std::int64_t{(packed & 0x07) + 1});
    properties.emplace(kCGImagePropertyColorModel, "RGB");

    bool transparent = false;
    // The colour table has 2 to the power n + 1 entries of three bytes, n being the low three
    // bits. For n = 7 that is 3 << 8 = 768 bytes, so the first block is at 781.
    std::size_t at = 13 + (hasColorMap ? std::size_t{3} << ((packed & 0x07) + 1) : 0);
    // Extensions (0x21) up to the first image descriptor (0x2C) or the trailer.
    while (hasRoom(bytes, at, 2) && bytes[at] == 0x21) {
        const std::uint8_t label = bytes[at + 1];
        at += 2;
        // The extension's data sub-blocks, each a length byte and that many bytes.
        std::size_t index = 0;
        bool isLoopExtension = false;
        while (hasRoom(bytes, at, 1) && bytes[at] != 0) {
            const std::size_t length = bytes[at];
            // A sub-block cut off by the end of the file leaves the whole function: depth and
            // colour model stay, but HasAlpha and the GIF dictionary are not added.
            if (!hasRoom(bytes, at + 1, length)) return;
            const Bytes block = bytes.subspan(at + 1, length);
            at += 1 + length;
            // The first byte holds the transparency flag in its lowest bit, the next two the delay
            // in hundredths of a second: 10 gives 0.1. The delay is stored as it stands, without
            // the minimum readGifFrames applies.
            if (label == 0xF9 && index == 0 && length >= 4) { // graphic control
                transparent = (block[0] & 0x01) != 0;
                gif.emplace("DelayTime", readLittleEndian16(block, 1) / 100.0);
            }
            if (label == 0xFF && index == 0) { // application
                isLoopExtension =
                    asText(block) == "NETSCAPE2.0"sv || asText(block) == "ANIMEXTS1.0"sv;
            }
            // The loop count is in the sub-block after the application's name, so isLoopExtension
            // must outlive one pass of this loop. The bytes 01 03 00 give a count of 3.
            if (label == 0xFF && index == 1 && isLoopExtension && length >= 3 && block[0] == 1) {
                gif.emplace("LoopCount", std::int64_t{readLittleEndian16(block, 1)});
            }
            ++index;
        }
        ++at; // the terminating empty sub-block
    }
    properties.emplace(kCGImagePropertyHasAlpha, transparent);
    properties.emplace(kCGImagePropertyGIFDictionary, std::move(gif));
}

// WebP: the first chunk tells whether the image has alpha.
void addWebPProperties(Bytes bytes, Dictionary& properties) {
    // The chunk's type and length follow the 12-byte RIFF header. This test also makes the subspan
    // from 20 valid, though it may be empty.
    if (!hasRoom(bytes, 12, 8)) return;
    const std::string_view chunk = asText(bytes.subspan(12, 4));
    const Bytes data = bytes.subspan(20);
    std::optional<bool> hasAlpha;
    if (chunk == "VP8X"sv && !data.empty()) hasAlpha = (data[0] & 0x10) != 0;
    if (chunk == "VP8L"sv && data.size() >= 5 && data[0] == 0x2F) {
        // After the signature byte come 14 bits each for width and height, which puts the alpha
        // flag at bit 28.
        hasAlpha = (readLittleEndian32(data, 1) >> 28 & 1) != 0;
    }
    if (chunk == "VP8 "sv) hasAlpha = false;
    // With another first chunk, or one too short to tell, nothing is added, not even the depth.
    if (!hasAlpha) return;
    properties.emplace(kCGImagePropertyDepth, std::int64_t{8});
    properties.emplace(kCGImagePropertyColorModel, "RGB");
    properties.emplace(kCGImagePropertyHasAlpha, *hasAlpha);
}

struct FormatReader {
    std::string_view type;
    void (*add)(Bytes, Dictionary&);
};

constexpr FormatReader kFormatReaders[] = {
    {"public.jpeg"sv, addJpegProperties},
    {"public.png"sv, addPngProperties},
    {"com.compuserve.gif"sv, addGifProperties},
    {"org.webmproject.webp"sv, addWebPProperties},
};

} // namespace

// A type without a row in kFormatReaders leaves the dictionary untouched.
void addFormatProperties(std::string_view type, std::span<const std::uint8_t> bytes,
                         MetadataValue::Dictionary& properties) {
    for (const auto& reader : kFormatReaders) {
        if (reader.type == type) reader.add(bytes, properties);
    }
}
