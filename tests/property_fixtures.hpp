// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Fixtures for the image properties of formats read by their own structure, built byte by
// byte: a small ICC profile, BMP, Photoshop, JPEG 2000 and GIF files. The TIFF-structured
// ones are tiff_writer.hpp's.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "box_writer.hpp"
#include "multi_image_fixtures.hpp"
#include "tiff_writer.hpp"

// A version 2 ICC display profile of RGB colour whose description is the text.
inline FixtureBytes makeIccProfile(std::string_view description) {
    FixtureBytes desc;
    appendText(desc, "desc");
    appendBig32(desc, 0);
    appendBig32(desc, static_cast<std::uint32_t>(description.size() + 1));
    appendText(desc, description);
    desc.push_back(0);
    appendBig32(desc, 0); // Unicode language and count
    appendBig32(desc, 0);
    appendBig16(desc, 0); // ScriptCode code and count
    desc.push_back(0);
    appendFill(desc, 67, 0);
    FixtureBytes profile;
    const std::uint32_t tagTable = 4 + 12;
    const auto size = static_cast<std::uint32_t>(128 + tagTable + desc.size());
    appendBig32(profile, size);
    appendText(profile, "lcms");
    appendBig32(profile, 0x02100000);
    appendText(profile, "mntrRGB XYZ ");
    appendFill(profile, 12, 0); // date
    appendText(profile, "acsp");
    profile.resize(128, 0);
    appendBig32(profile, 1);
    appendText(profile, "desc");
    appendBig32(profile, 128 + tagTable);
    appendBig32(profile, static_cast<std::uint32_t>(desc.size()));
    appendBytes(profile, desc);
    return profile;
}

// Splits the data into GIF sub-blocks of at most 255 bytes, with the terminator.
inline void appendGifSubBlocks(FixtureBytes& gif, const FixtureBytes& data,
                               std::size_t blockSize = 255) {
    for (std::size_t at = 0; at < data.size(); at += blockSize) {
        const std::size_t length = std::min(blockSize, data.size() - at);
        gif.push_back(static_cast<std::uint8_t>(length));
        for (std::size_t i = at; i < at + length; ++i)
            gif.push_back(data[i]);
    }
    gif.push_back(0);
}

// A 1x1 GIF with a global colour table of two colours, an ICC extension (its profile in
// sub-blocks of the given size) and an XMP extension (raw packet and magic trailer) before
// its image, either when empty.
inline FixtureBytes makeGifWithExtensions(const FixtureBytes& profile, std::size_t profileBlockSize,
                                          std::string_view xmpPacket) {
    FixtureBytes gif;
    appendText(gif, "GIF89a");
    appendLittle16(gif, 1);
    appendLittle16(gif, 1);
    appendBytes(gif, {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}); // 2-colour table
    if (!profile.empty()) {
        appendBytes(gif, {0x21, 0xFF, 11});
        appendText(gif, "ICCRGBG1012");
        appendGifSubBlocks(gif, profile, profileBlockSize);
    }
    if (!xmpPacket.empty()) {
        appendBytes(gif, {0x21, 0xFF, 11});
        appendText(gif, "XMP DataXMP");
        appendText(gif, xmpPacket);
        gif.push_back(0x01);
        for (int value = 0xFF; value >= 0; --value)
            gif.push_back(static_cast<std::uint8_t>(value));
        gif.push_back(0); // block terminator
    }
    appendBytes(gif, {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0}); // image descriptor
    appendBytes(gif, {0x02, 0x02, 0x44, 0x01, 0x00});    // LZW minimum 2, one sub-block
    gif.push_back(0x3B);
    return gif;
}

// A bottom-up BMP of 3x2 pixels with an information header of the given size (12, 40, 56,
// 108 or 124), the bits per pixel, the pixels per metre, the alpha mask (in headers of 56
// bytes or more) and, in a V5 header, an embedded profile placed after the pixels.
inline FixtureBytes makeBmp(std::uint32_t infoSize, std::uint16_t bitCount,
                            std::int32_t pixelsPerMetre, std::uint32_t alphaMask = 0,
                            const FixtureBytes& profile = {}, std::int32_t height = 2) {
    FixtureBytes info;
    appendLittle32(info, infoSize);
    if (infoSize == 12) {
        appendLittle16(info, 3);
        appendLittle16(info, static_cast<std::uint16_t>(height));
        appendLittle16(info, 1);
        appendLittle16(info, bitCount);
    } else {
        appendLittle32(info, 3);
        appendLittle32(info, static_cast<std::uint32_t>(height));
        appendLittle16(info, 1);
        appendLittle16(info, bitCount);
        appendLittle32(info, infoSize >= 56 ? 3 : 0); // BI_BITFIELDS with masks in the header
        appendLittle32(info, 0);
        appendLittle32(info, static_cast<std::uint32_t>(pixelsPerMetre));
        appendLittle32(info, static_cast<std::uint32_t>(pixelsPerMetre));
        appendLittle32(info, 0);
        appendLittle32(info, 0);
        if (infoSize >= 56) {
            appendLittle32(info, 0x00FF0000);
            appendLittle32(info, 0x0000FF00);
            appendLittle32(info, 0x000000FF);
            appendLittle32(info, alphaMask);
        }
        info.resize(infoSize, 0);
    }
    const std::uint32_t pixelsAt = 14 + infoSize;
    const std::uint32_t rowBytes = (3 * bitCount + 31) / 32 * 4;
    const std::uint32_t pixelBytes =
        rowBytes * static_cast<std::uint32_t>(height < 0 ? -height : height);
    if (infoSize >= 124 && !profile.empty()) {
        patchLittle32(info, 56, 0x4D424544); // "MBED"
        patchLittle32(info, 112, infoSize + pixelBytes);
        patchLittle32(info, 116, static_cast<std::uint32_t>(profile.size()));
    }
    FixtureBytes bmp;
    appendText(bmp, "BM");
    appendLittle32(bmp, static_cast<std::uint32_t>(pixelsAt + pixelBytes + profile.size()));
    appendLittle32(bmp, 0);
    appendLittle32(bmp, pixelsAt);
    appendBytes(bmp, info);
    appendFill(bmp, pixelBytes, 0x7F);
    if (infoSize >= 124) appendBytes(bmp, profile);
    return bmp;
}

// One image resource: signature, id, Pascal name padded to even, length, data padded to even.
inline void appendPsdResource(FixtureBytes& section, std::uint16_t id, std::string_view name,
                              const FixtureBytes& data, std::string_view signature = "8BIM") {
    appendText(section, signature);
    appendBig16(section, id);
    section.push_back(static_cast<std::uint8_t>(name.size()));
    appendText(section, name);
    if (name.size() % 2 == 0) section.push_back(0);
    appendBig32(section, static_cast<std::uint32_t>(data.size()));
    appendBytes(section, data);
    if (data.size() % 2 != 0) section.push_back(0);
}

// A Photoshop document of 5x4 pixels, 16 bits per channel, in the colour mode, with a
// resolution resource of the given pixels per inch, the profile in resource 1039, and more
// resources after them.
inline FixtureBytes makePsd(std::uint16_t colorMode, std::uint16_t channels,
                            std::uint32_t pixelsPerInch, const FixtureBytes& profile,
                            const FixtureBytes& moreResources = {}) {
    FixtureBytes psd;
    appendText(psd, "8BPS");
    appendBig16(psd, 1);
    appendFill(psd, 6, 0);
    appendBig16(psd, channels);
    appendBig32(psd, 4);
    appendBig32(psd, 5);
    appendBig16(psd, 16);
    appendBig16(psd, colorMode);
    appendBig32(psd, 0); // colour mode data
    FixtureBytes resources;
    appendPsdResource(resources, 1000, "odd", {1, 2, 3}); // a name and data of odd lengths
    if (pixelsPerInch != 0) {
        FixtureBytes resolution;
        appendBig32(resolution, pixelsPerInch << 16);
        appendBig16(resolution, 1);
        appendBig16(resolution, 1);
        appendBig32(resolution, pixelsPerInch << 16);
        appendBig16(resolution, 1);
        appendBig16(resolution, 1);
        appendPsdResource(resources, 1005, "", resolution);
    }
    if (!profile.empty()) appendPsdResource(resources, 1039, "", profile);
    appendBytes(resources, moreResources);
    appendBig32(psd, static_cast<std::uint32_t>(resources.size()));
    appendBytes(psd, resources);
    appendBig32(psd, 0); // layer and mask information
    appendBig16(psd, 0); // raw image data
    appendFill(psd, std::size_t{5} * 4 * channels * 2, 0);
    return psd;
}

// A JP2 file of 7x6 pixels, three components of bitsPerComponent bits each, its colour by
// the enumerated sRGB space or, with a profile, by an ICC profile, with a display
// resolution of the given pixels per metre (none when 0), and an empty codestream box.
inline FixtureBytes makeJp2(std::uint8_t bitsPerComponent, const FixtureBytes& profile,
                            std::uint16_t pixelsPerMetre) {
    FixtureBytes jp2;
    appendBox(jp2, "jP  ", {0x0D, 0x0A, 0x87, 0x0A});
    FixtureBytes ftyp;
    appendText(ftyp, "jp2 ");
    appendBig32(ftyp, 0);
    appendText(ftyp, "jp2 ");
    appendBox(jp2, "ftyp", ftyp);
    FixtureBytes header;
    FixtureBytes ihdr;
    appendBig32(ihdr, 6);
    appendBig32(ihdr, 7);
    appendBig16(ihdr, 3);
    appendBytes(ihdr, {static_cast<std::uint8_t>(bitsPerComponent - 1), 7, 0, 0});
    appendBox(header, "ihdr", ihdr);
    FixtureBytes colr = {static_cast<std::uint8_t>(profile.empty() ? 1 : 2), 0, 0};
    if (profile.empty()) {
        appendBig32(colr, 16);
    } else {
        appendBytes(colr, profile);
    }
    appendBox(header, "colr", colr);
    if (pixelsPerMetre != 0) {
        FixtureBytes resd;
        appendBig16(resd, pixelsPerMetre);
        appendBig16(resd, 1);
        appendBig16(resd, pixelsPerMetre);
        appendBig16(resd, 1);
        appendBytes(resd, {0, 0});
        FixtureBytes res;
        appendBox(res, "resd", resd);
        appendBox(header, "res ", res);
    }
    appendBox(jp2, "jp2h", header);
    appendBox(jp2, "jp2c", {0xFF, 0x4F, 0xFF, 0xD9});
    return jp2;
}
