// SPDX-License-Identifier: GPL-2.0-or-later
// PNG files: one walk over the chunks gives the header, resolution, gamma, rendering
// intent, transparency, text, in an animated PNG the frames, and the metadata chunks
// (eXIf, iCCP, XMP and raw-profile texts), each unpacked and decoded on its own: a damaged
// one is left out and the rest of the file is reported.

#include <optional>
#include <string>
#include <vector>

#include "formats/metadata_blocks.hpp"
#include "formats/photoshop_resources.hpp"
#include "formats/png_blocks.hpp"
#include "formats/png_chunks.hpp"
#include "formats/png_walker.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "platform/image_properties.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/block_decoding.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/zlib_stream.hpp"
#include "text/utf8.hpp"

using namespace std::string_view_literals;

namespace {

using Dictionary = MetadataValue::Dictionary;

constexpr double kMetresPerInch = 0.0254;

struct PngColorType {
    std::uint8_t colorType;
    const char* colorModel;
    bool hasAlpha;
};

constexpr PngColorType kColorTypes[] = {
    {0, kCGImagePropertyColorModelGray, false}, {2, kCGImagePropertyColorModelRGB, false},
    {3, kCGImagePropertyColorModelRGB, false},  {4, kCGImagePropertyColorModelGray, true},
    {6, kCGImagePropertyColorModelRGB, true},
};

// Text keywords whose chunks carry Exif, IPTC or XMP, which are reported as metadata.
constexpr std::string_view kMetadataKeywords[] = {"XML:com.adobe.xmp"sv, "Raw profile type"sv};

// Unpacked text and profiles over the whole file: a fixed allowance and a few times the
// file's size, so that a small file cannot unpack to a large one (XMP deflates to a tenth or
// so of its size, the padding after the packet to far less). Past it, the chunks that would
// exceed it are left out.
constexpr std::uint64_t kUnpackedAllowance = 1u << 20;
constexpr std::uint64_t kUnpackedBytesPerFileByte = 16;

constexpr std::size_t kAnimationControlLength = 8; // frame count, play count
constexpr std::size_t kFrameControlLength = 26;

// A keyword such as "Creation Time" as the key "CreationTime".
std::string textKey(std::string_view keyword) {
    std::string key;
    for (char c : utf8OrLatin1(keyword)) {
        if (c != ' ') key += c;
    }
    return key;
}

double readFrameDelay(ByteSpan frameControl) {
    // Sequence, width, height, x, y, then the delay's numerator and denominator (a
    // denominator of 0 means hundredths).
    const std::uint16_t numerator = loadU16(&frameControl[20], ByteOrder::bigEndian);
    const std::uint16_t denominator = loadU16(&frameControl[22], ByteOrder::bigEndian);
    return double(numerator) / (denominator == 0 ? 100.0 : double(denominator));
}

// What the chunks state, gathered in one walk.
struct PngStructure : PngHandler {
    Dictionary properties;
    Dictionary png;
    std::optional<PngColorType> header;
    bool hasTransparency = false;
    // Animation: the frame count acTL announces, each fcTL's delay, and whether the default
    // image is the first frame (its fcTL comes before the image data).
    bool animated = false;
    std::uint64_t announcedFrames = 0;
    std::optional<std::int64_t> loopCount;
    std::vector<double> frameDelays;
    bool defaultImageIsFrame = false;
    bool seenImageData = false;
    PngBlocks blocks;

    WalkStep visitChunk(const PngChunk& chunk) override {
        collectPngBlock(chunk, blocks);
        const ByteSpan data = chunk.data;
        if (chunk.type == kPngIHDR && data.size() >= 13) {
            readHeader(data);
        } else if (chunk.type == kPngpHYs && data.size() >= 9) {
            readPhysicalSize(data);
        } else if (chunk.type == kPnggAMA && data.size() >= 4) {
            png.emplace("Gamma", loadU32(data.data(), ByteOrder::bigEndian) / 100000.0);
        } else if (chunk.type == kPngsRGB && !data.empty()) {
            png.emplace("sRGBIntent", std::int64_t{data[0]});
        } else if (chunk.type == kPngtRNS) {
            hasTransparency = true;
        } else if (chunk.type == kPngtEXt || chunk.type == kPngiTXt) {
            readText(chunk);
        } else if (chunk.type == kPngacTL && !seenImageData && data.size() >= kAnimationControlLength) {
            animated = true;
            announcedFrames = loadU32(data.data(), ByteOrder::bigEndian);
            loopCount = loadU32(&data[4], ByteOrder::bigEndian);
        } else if (chunk.type == kPngfcTL && animated && data.size() >= kFrameControlLength) {
            readFrameControl(data);
        } else if (chunk.type == kPngIDAT) {
            seenImageData = true;
        }
        return WalkStep::proceed;
    }

    // Width, height, bit depth, colour type, compression, filter, interlace.
    void readHeader(ByteSpan data) {
        const std::uint32_t width = loadU32(data.data(), ByteOrder::bigEndian);
        const std::uint32_t height = loadU32(&data[4], ByteOrder::bigEndian);
        if (width > 0 && height > 0) {
            properties.emplace(kCGImagePropertyPixelWidth, std::int64_t{width});
            properties.emplace(kCGImagePropertyPixelHeight, std::int64_t{height});
        }
        properties.emplace(kCGImagePropertyDepth, std::int64_t{data[8]});
        for (const auto& entry : kColorTypes) {
            if (entry.colorType == data[9]) header = entry;
        }
        png.emplace("InterlaceType", std::int64_t{data[12]});
    }

    void readPhysicalSize(ByteSpan data) {
        const std::uint32_t x = loadU32(data.data(), ByteOrder::bigEndian);
        const std::uint32_t y = loadU32(&data[4], ByteOrder::bigEndian);
        png.emplace("XPixelsPerMeter", std::int64_t{x});
        png.emplace("YPixelsPerMeter", std::int64_t{y});
        if (data[8] == 1 && x > 0 && y > 0) { // unit: metre
            properties.emplace(kCGImagePropertyDPIWidth, x * kMetresPerInch);
            properties.emplace(kCGImagePropertyDPIHeight, y * kMetresPerInch);
        }
    }

    void addText(std::string_view keyword, std::string_view text) {
        for (const auto& metadata : kMetadataKeywords) {
            if (keyword.starts_with(metadata)) return;
        }
        std::string key = textKey(keyword);
        if (!key.empty()) png.emplace(std::move(key), utf8OrLatin1(text));
    }

    // tEXt and iTXt (png_blocks.hpp); compressed text is left out.
    void readText(const PngChunk& chunk) {
        const std::optional<PngText> text = readPngText(chunk);
        if (text && !text->compressed) addText(text->keyword, asChars(text->text));
    }

    // Frames beyond the announced count or the image cap are left out.
    void readFrameControl(ByteSpan data) {
        if (frameDelays.size() >= announcedFrames || frameDelays.size() >= kMaxImageCount) return;
        defaultImageIsFrame = defaultImageIsFrame || (!seenImageData && frameDelays.empty());
        frameDelays.push_back(readFrameDelay(data));
    }
};

// A text's bytes as stored, or unpacked into storage from what the budget has left.
std::optional<ByteSpan> readTextBytes(const PngText& text, std::vector<std::uint8_t>& storage,
                                      std::uint64_t& budget) {
    if (!text.compressed) return text.text;
    std::optional<std::vector<std::uint8_t>> unpacked = readZlibStream(text.text, budget);
    if (!unpacked) return std::nullopt;
    budget -= unpacked->size();
    storage = std::move(*unpacked);
    return ByteSpan(storage);
}

// The Exif block of a raw profile: the TIFF structure after its "Exif\0\0" identifier.
std::optional<ByteSpan> findRawProfileExif(ByteSpan profile) {
    static constexpr std::string_view kIdentifier{"Exif\0\0", 6};
    const auto at = asChars(profile).find(kIdentifier);
    if (at == std::string_view::npos) return std::nullopt;
    return spanFrom(profile, at + kIdentifier.size());
}

// Decodes one metadata text into the reading where the reading holds no such metadata yet:
// the first text of a kind that gives any wins.
void decodeMetadataText(const PngMetadataText& entry, std::uint64_t& budget, ImageReading& reading) {
    const bool taken = entry.kind == PngMetadataKind::rawExif   ? !reading.exif.empty()
                       : entry.kind == PngMetadataKind::rawIptc ? !reading.iptc.empty()
                                                                : !reading.xmp.empty();
    if (taken) return;
    std::vector<std::uint8_t> storage;
    const std::optional<ByteSpan> text = readTextBytes(entry.text, storage, budget);
    if (!text) return;
    if (entry.kind == PngMetadataKind::xmp) {
        decodeXmpPacket(trimXmpPacketLead(*text), reading.xmp);
        return;
    }
    const std::optional<std::vector<std::uint8_t>> profile = readPngRawProfile(*text);
    if (!profile || profile->empty()) return;
    switch (entry.kind) {
    case PngMetadataKind::rawExif:
        if (const auto tiff = findRawProfileExif(*profile)) decodeExifBlock(*tiff, reading.exif);
        break;
    case PngMetadataKind::rawIptc: {
        // Photoshop resources holding the datasets, else the datasets alone.
        std::vector<std::uint8_t> block = findPhotoshopIptcBlock(*profile);
        decodeIptcDatasets(block.empty() ? *profile : std::move(block), reading);
        break;
    }
    default:
        decodeXmpPacket(trimXmpPacketLead(*profile), reading.xmp);
    }
}

void decodePngBlocks(const PngBlocks& blocks, std::uint64_t fileSize, ImageReading& reading) {
    std::uint64_t budget =
        addOffsets(kUnpackedAllowance, multiplyCounts(fileSize, kUnpackedBytesPerFileByte).value_or(UINT64_MAX))
            .value_or(UINT64_MAX);
    if (!blocks.exif.empty()) decodeExifBlock(blocks.exif, reading.exif);
    for (const PngMetadataText& text : blocks.texts)
        decodeMetadataText(text, budget, reading);
    if (blocks.iccProfile) {
        if (std::optional<std::vector<std::uint8_t>> profile = readZlibStream(blocks.iccProfile->packed, budget))
            reading.iccProfile = std::move(*profile);
    }
}

Dictionary delayDictionary(double delay) { return Dictionary{{"DelayTime", delay}}; }

// The frames of an animated PNG after the first image: the default image is image 1 whether
// or not it is a frame of the animation; a frame takes the first image's canvas.
void addFrames(const PngStructure& structure, FileReading& file) {
    file.container.emplace(kCGImagePropertyPNGDictionary, Dictionary{{"LoopCount", *structure.loopCount}});
    std::size_t first = 0;
    if (structure.defaultImageIsFrame) {
        MetadataValue& png = file.images.front().properties[kCGImagePropertyPNGDictionary];
        if (asDictionary(png) == nullptr) png = Dictionary{};
        std::get<Dictionary>(png.content).insert_or_assign("DelayTime", structure.frameDelays.front());
        first = 1;
    }
    for (std::size_t i = first; i < structure.frameDelays.size() && file.images.size() < kMaxImageCount; ++i) {
        ImageReading frame;
        frame.properties.emplace(kCGImagePropertyPNGDictionary, delayDictionary(structure.frameDelays[i]));
        file.images.push_back(std::move(frame));
    }
    shareFirstImageBasics(file);
}

} // namespace

FileReading readPngFile(ByteSpan bytes) {
    FileReading file{kTypePNG, {}, {}};
    PngStructure structure;
    if (!walkPng(bytes, structure)) return file;

    ImageReading& first = file.images.emplace_back();
    first.properties = std::move(structure.properties);
    if (structure.header) {
        first.properties.emplace(kCGImagePropertyColorModel, structure.header->colorModel);
        first.properties.emplace(kCGImagePropertyHasAlpha, structure.header->hasAlpha || structure.hasTransparency);
    }
    if (!structure.png.empty()) first.properties.emplace(kCGImagePropertyPNGDictionary, std::move(structure.png));
    decodePngBlocks(structure.blocks, bytes.size(), first);
    if (structure.animated) addFrames(structure, file);
    return file;
}
