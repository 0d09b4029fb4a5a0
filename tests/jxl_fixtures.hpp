// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// JPEG XL fixtures written with libjxl's encoder: a bare codestream or a container with
// metadata boxes (Brotli-compressed on request), and containers laid out box by box around
// an encoded codestream, with the JUMBF superboxes they may hold.

#include <jxl/encode.h>
#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "box_writer.hpp"
#include "multi_image_fixtures.hpp"

struct JxlFixtureBox {
    std::string type; // four characters
    FixtureBytes contents;
    bool compressed = false; // stored as a 'brob' box
};

struct JxlFixture {
    std::uint32_t width = 3;
    std::uint32_t height = 2;
    std::uint32_t colorChannels = 3; // 1 or 3
    std::uint32_t bitsPerSample = 8; // 8 or 16
    bool alpha = false;
    JxlOrientation orientation = JXL_ORIENT_IDENTITY;
    FixtureBytes iccProfile = {};          // empty: the sRGB (or grey sRGB) encoding
    std::vector<JxlFixtureBox> boxes = {}; // any box makes the file a container (as do 16 bits,
                                           // for which libjxl adds its level box)
};

// Lossless, so that any profile is kept as given; the samples are a ramp.
inline FixtureBytes makeJxl(const JxlFixture& fixture) {
    const std::unique_ptr<JxlEncoder, void (*)(JxlEncoder*)> encoder(JxlEncoderCreate(nullptr),
                                                                     JxlEncoderDestroy);
    if (!fixture.boxes.empty()) {
        JxlEncoderUseContainer(encoder.get(), JXL_TRUE);
        JxlEncoderUseBoxes(encoder.get());
    }
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = fixture.width;
    info.ysize = fixture.height;
    info.bits_per_sample = fixture.bitsPerSample;
    info.num_color_channels = fixture.colorChannels;
    info.num_extra_channels = fixture.alpha ? 1 : 0;
    info.alpha_bits = fixture.alpha ? fixture.bitsPerSample : 0;
    info.orientation = fixture.orientation;
    info.uses_original_profile = JXL_TRUE;
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS) return {};
    if (fixture.iccProfile.empty()) {
        JxlColorEncoding color;
        JxlColorEncodingSetToSRGB(&color, fixture.colorChannels == 1 ? JXL_TRUE : JXL_FALSE);
        if (JxlEncoderSetColorEncoding(encoder.get(), &color) != JXL_ENC_SUCCESS) return {};
    } else if (JxlEncoderSetICCProfile(encoder.get(), fixture.iccProfile.data(),
                                       fixture.iccProfile.size()) != JXL_ENC_SUCCESS) {
        return {};
    }
    for (const JxlFixtureBox& box : fixture.boxes) {
        if (JxlEncoderAddBox(encoder.get(), box.type.c_str(), box.contents.data(),
                             box.contents.size(),
                             box.compressed ? JXL_TRUE : JXL_FALSE) != JXL_ENC_SUCCESS)
            return {};
    }
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    JxlEncoderSetFrameLossless(settings, JXL_TRUE);
    const std::uint32_t channels = fixture.colorChannels + (fixture.alpha ? 1 : 0);
    const std::uint32_t sampleBytes = fixture.bitsPerSample > 8 ? 2 : 1;
    const JxlPixelFormat format{channels, sampleBytes == 2 ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8,
                                JXL_BIG_ENDIAN, 0};
    FixtureBytes pixels(std::size_t{fixture.width} * fixture.height * channels * sampleBytes);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37);
    if (JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS)
        return {};
    JxlEncoderCloseInput(encoder.get());
    FixtureBytes encoded(256);
    std::uint8_t* next = encoded.data();
    std::size_t available = encoded.size();
    for (;;) {
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &available);
        if (status != JXL_ENC_NEED_MORE_OUTPUT) {
            if (status != JXL_ENC_SUCCESS) return {};
            break;
        }
        const std::size_t written = next - encoded.data();
        encoded.resize(encoded.size() * 2);
        next = encoded.data() + written;
        available = encoded.size() - written;
    }
    encoded.resize(next - encoded.data());
    return encoded;
}

// A grey ICC profile with a gamma of 2.2, described by the text; libjxl's encoder takes
// only profiles that Little CMS can use.
inline FixtureBytes makeGreyIccProfile(const char* description) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    FixtureBytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The signature and file type boxes every container begins with.
inline FixtureBytes makeJxlContainerStart() {
    FixtureBytes bytes;
    appendBox(bytes, "JXL ", {0x0D, 0x0A, 0x87, 0x0A});
    appendBox(bytes, "ftyp", {'j', 'x', 'l', ' ', 0, 0, 0, 0, 'j', 'x', 'l', ' '});
    return bytes;
}

// A container of the codestream in one 'jxlc' box, the given boxes (whole, header included)
// after it.
inline FixtureBytes makeJxlContainer(const FixtureBytes& codestream,
                                     const std::vector<FixtureBytes>& boxesAfter) {
    FixtureBytes bytes = makeJxlContainerStart();
    appendBox(bytes, "jxlc", codestream);
    for (const FixtureBytes& box : boxesAfter)
        appendBytes(bytes, box);
    return bytes;
}

// Where the first top-level box of the type begins in a container, if it has one.
inline std::optional<std::size_t> findTopLevelBox(const FixtureBytes& bytes,
                                                  std::string_view type) {
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        const std::size_t size = std::size_t{bytes[at]} << 24 | std::size_t{bytes[at + 1]} << 16 |
                                 std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (std::string_view(reinterpret_cast<const char*>(&bytes[at + 4]), 4) == type) return at;
        if (size < 8) return std::nullopt;
        at += size;
    }
    return std::nullopt;
}

// The Exif box's contents: a zero offset, then the TIFF structure.
inline FixtureBytes makeJxlExifContents(const std::vector<std::uint8_t>& tiff) {
    FixtureBytes contents = {0, 0, 0, 0};
    appendBytes(contents, tiff);
    return contents;
}

// An XMP packet with the title.
inline FixtureBytes makeXmpPacket(std::string_view title) {
    FixtureBytes packet;
    appendText(packet,
               "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
               "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">");
    appendText(packet, title);
    appendText(packet, "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>"
                       "<?xpacket end=\"w\"?>");
    return packet;
}

inline constexpr std::uint8_t kJumbfXmlType[16] = {0x78, 0x6D, 0x6C, 0x20, 0x00, 0x11, 0x00, 0x10,
                                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline constexpr std::uint8_t kJumbfJsonType[16] = {0x6A, 0x73, 0x6F, 0x6E, 0x00, 0x11, 0x00, 0x10,
                                                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The contents of a JUMBF superbox: its description box (the content type, the toggles
// "requestable" and "label", the label) and then the content boxes, whole.
inline FixtureBytes makeJumbfSuperbox(const std::uint8_t (&contentType)[16], std::string_view label,
                                      const std::vector<FixtureBytes>& contentBoxes) {
    FixtureBytes description;
    appendBytes(description, contentType);
    description.push_back(0x03);
    appendText(description, label);
    description.push_back(0);
    FixtureBytes superbox = writeBox("jumd", description);
    for (const FixtureBytes& box : contentBoxes)
        appendBytes(superbox, box);
    return superbox;
}

// Codestream headers written field by field, bits least significant first: the signature,
// the size header and the image metadata, whole (its colour encoding without an ICC profile,
// the tone mapping where the extra fields are on, no extensions). For headers libjxl's
// encoder does not write (colour spaces libjxl cannot make a profile of, every form of the
// size header) and for cuts at known places.

struct JxlBitWriter {
    FixtureBytes bytes;
    std::size_t bitCount = 0;

    void bits(std::uint64_t value, unsigned count) {
        for (unsigned k = 0; k < count; ++k, ++bitCount) {
            if (bitCount % 8 == 0) bytes.push_back(0);
            bytes.back() |= static_cast<std::uint8_t>(((value >> k) & 1u) << (bitCount % 8));
        }
    }
    // A U32 field: the choice, then the value less the choice's offset in its bits.
    void u32(unsigned choice, std::uint32_t stored = 0, unsigned count = 0) {
        bits(choice, 2);
        bits(stored, count);
    }
    // An enumeration: 0 and 1 by choice, the others in 4 bits from 2.
    void enumeration(std::uint32_t value) {
        if (value < 2) {
            u32(value);
        } else {
            u32(2, value - 2, 4);
        }
    }
    // The bytes that hold every bit written so far.
    std::size_t byteCount() const { return (bitCount + 7) / 8; }
};

struct JxlExtraChannelField {
    std::uint32_t type = 0; // 0 alpha, 1 depth, 2 spot colour, 5 CFA
    std::uint32_t bitsPerSample = 8;
    std::string name = {};
};

struct JxlHeaderFields {
    std::uint32_t height = 130;
    std::uint32_t width = 200; // not written when ratio is not 0
    bool small = false;        // both lengths multiples of 8, up to 256
    std::uint32_t ratio = 0;   // 1 to 7: the width follows from the height
    int orientation = 1;
    bool intrinsicSize = false;
    bool preview = false;
    bool animation = false;
    std::uint32_t bitsPerSample = 8;
    bool floatingPoint = false;
    std::uint32_t exponentBits = 8;
    std::vector<JxlExtraChannelField> extraChannels = {{0, 8, "alpha"}};
    std::uint32_t colourSpace = 0; // 0 RGB, 1 grey, 2 XYB
};

struct JxlWrittenHeader {
    FixtureBytes bytes;
    std::size_t extraChannelsEnd; // the bytes that hold the extra channels whole
    std::size_t colourSpaceEnd;   // the bytes that hold the colour space
};

inline void writeJxlLength(JxlBitWriter& writer, std::uint32_t length, bool small) {
    if (small) {
        writer.bits(length / 8 - 1, 5);
        return;
    }
    const unsigned widths[] = {9, 13, 18, 30};
    unsigned choice = 0;
    while (length - 1 >= (1u << widths[choice]))
        ++choice;
    writer.u32(choice, length - 1, widths[choice]);
}

inline void writeJxlBitDepth(JxlBitWriter& writer, std::uint32_t bits, bool floatingPoint,
                             std::uint32_t exponentBits) {
    writer.bits(floatingPoint, 1);
    const std::uint32_t fixed[3] = {floatingPoint ? 32u : 8u, floatingPoint ? 16u : 10u,
                                    floatingPoint ? 24u : 12u};
    unsigned choice = 0;
    while (choice < 3 && fixed[choice] != bits)
        ++choice;
    if (choice < 3) {
        writer.u32(choice);
    } else {
        writer.u32(3, bits - 1, 6);
    }
    if (floatingPoint) writer.bits(exponentBits - 1, 4);
}

inline JxlWrittenHeader writeJxlHeader(const JxlHeaderFields& fields) {
    JxlBitWriter writer;
    writer.bits(0x0AFF, 16);
    writer.bits(fields.small, 1);
    writeJxlLength(writer, fields.height, fields.small);
    writer.bits(fields.ratio, 3);
    if (fields.ratio == 0) writeJxlLength(writer, fields.width, fields.small);
    writer.bits(0, 1); // not all default
    const bool extraFields =
        fields.orientation != 1 || fields.intrinsicSize || fields.preview || fields.animation;
    writer.bits(extraFields, 1);
    if (extraFields) {
        writer.bits(fields.orientation - 1, 3);
        writer.bits(fields.intrinsicSize, 1);
        if (fields.intrinsicSize) {
            writer.bits(0, 1); // 260 high, 400 wide
            writeJxlLength(writer, 260, false);
            writer.bits(0, 3);
            writeJxlLength(writer, 400, false);
        }
        writer.bits(fields.preview, 1);
        if (fields.preview) {
            writer.bits(0, 1);          // not in eighths
            writer.u32(1, 100 - 65, 8); // 100 high
            writer.bits(0, 3);
            writer.u32(1, 160 - 65, 8); // 160 wide
        }
        writer.bits(fields.animation, 1);
        if (fields.animation) {
            writer.u32(0);       // 100 ticks
            writer.u32(0);       // per second
            writer.u32(1, 3, 3); // 3 loops
            writer.bits(0, 1);   // no timecodes
        }
    }
    writeJxlBitDepth(writer, fields.bitsPerSample, fields.floatingPoint, fields.exponentBits);
    writer.bits(1, 1); // 16-bit buffers suffice
    const std::size_t channels = fields.extraChannels.size();
    if (channels < 2) {
        writer.u32(static_cast<unsigned>(channels));
    } else if (channels < 18) {
        writer.u32(2, static_cast<std::uint32_t>(channels - 2), 4);
    } else {
        writer.u32(3, static_cast<std::uint32_t>(channels - 1), 12);
    }
    for (const JxlExtraChannelField& channel : fields.extraChannels) {
        writer.bits(0, 1); // not all default
        writer.enumeration(channel.type);
        writeJxlBitDepth(writer, channel.bitsPerSample, false, 0);
        writer.u32(0); // full resolution
        const std::uint32_t name = static_cast<std::uint32_t>(channel.name.size());
        if (name == 0) {
            writer.u32(0);
        } else if (name < 16) {
            writer.u32(1, name, 4);
        } else {
            writer.u32(2, name - 16, 5);
        }
        for (const char c : channel.name)
            writer.bits(static_cast<std::uint8_t>(c), 8);
        if (channel.type == 0) writer.bits(0, 1);  // not premultiplied
        if (channel.type == 2) writer.bits(0, 64); // the spot colour
        if (channel.type == 5) writer.u32(0);      // the CFA channel
    }
    const std::size_t extraChannelsEnd = writer.byteCount();
    writer.bits(0, 1); // not XYB-encoded
    writer.bits(0, 1); // colour encoding not default
    writer.bits(0, 1); // no ICC profile
    writer.enumeration(fields.colourSpace);
    const std::size_t colourSpaceEnd = writer.byteCount();
    if (fields.colourSpace != 2) writer.enumeration(1); // D65 white point
    if (fields.colourSpace == 0) writer.enumeration(1); // sRGB primaries
    if (fields.colourSpace != 2) {
        writer.bits(0, 1);      // no gamma
        writer.enumeration(13); // the sRGB transfer function
    }
    writer.enumeration(1);              // relative rendering intent
    if (extraFields) writer.bits(1, 1); // default tone mapping
    writer.u32(0);                      // no extensions
    return {writer.bytes, extraChannelsEnd, colourSpaceEnd};
}
