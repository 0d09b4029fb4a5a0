// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Fixtures of files that hold several images, built with the tests' writers: multi-page
// TIFF, animated GIF, PNG and WebP. No library but the standard one, so that both the
// service's tests and the tests that run the built tool can use them.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "byte_writer.hpp"
#include "png_writer.hpp"
#include "riff_writer.hpp"
#include "tiff_writer.hpp"

struct PageSize {
    std::uint16_t width;
    std::uint16_t height;
};

// A little-endian TIFF with one uncompressed 8-bit grey page per size, each IFD followed by
// its pixels. loopTo, when not negative, makes the last page's next-IFD offset point back
// at that page's IFD instead of ending the chain.
inline FixtureBytes makeTiffPages(const std::vector<PageSize>& pages, int loopTo = -1) {
    constexpr std::uint16_t kEntryCount = 8;
    FixtureBytes tiff = tiffHeader(true, 42, 8);
    std::vector<std::size_t> ifdOffsets;
    std::size_t lastNextOffset = 4;
    for (const auto& page : pages) {
        const std::size_t ifd = tiff.size();
        ifdOffsets.push_back(ifd);
        patchLittle32(tiff, lastNextOffset, static_cast<std::uint32_t>(ifd));
        const auto pixels = static_cast<std::uint32_t>(ifd + 2 + kEntryCount * 12 + 4);
        const std::uint32_t pixelCount = std::uint32_t{page.width} * page.height;
        struct Entry {
            std::uint16_t tag, type;
            std::uint32_t value;
        };
        const Entry entries[kEntryCount] = {
            {256, 3, page.width},  // ImageWidth
            {257, 3, page.height}, // ImageLength
            {258, 3, 8},           // BitsPerSample
            {259, 3, 1},           // Compression: none
            {262, 3, 1},           // PhotometricInterpretation: black is zero
            {273, 4, pixels},      // StripOffsets
            {278, 3, page.height}, // RowsPerStrip
            {279, 4, pixelCount},  // StripByteCounts
        };
        appendLittle16(tiff, kEntryCount);
        for (const auto& entry : entries)
            appendTiffEntry(tiff, entry.tag, entry.type, 1, entry.value, ByteOrder::littleEndian);
        lastNextOffset = tiff.size();
        appendLittle32(tiff, 0);
        appendFill(tiff, pixelCount, 0x80);
    }
    if (loopTo >= 0)
        patchLittle32(tiff, lastNextOffset, static_cast<std::uint32_t>(ifdOffsets[loopTo]));
    return tiff;
}

// An animated GIF89a of 2 x 2 pixels that loops forever, one frame per delay (hundredths of
// a second), the first frame's pixels transparent.
inline FixtureBytes makeAnimatedGif(const std::vector<std::uint16_t>& delays) {
    FixtureBytes gif;
    appendText(gif, "GIF89a");
    appendLittle16(gif, 2);
    appendLittle16(gif, 2);
    appendBytes(gif, {0x80, 0, 0});                // a global table of 2 colours
    appendBytes(gif, {0, 0, 0, 0xFF, 0xFF, 0xFF}); // black, white
    appendBytes(gif, {0x21, 0xFF, 11});            // application extension
    appendText(gif, "NETSCAPE2.0");
    appendBytes(gif, {3, 1, 0, 0, 0}); // loop count 0: forever
    for (std::size_t i = 0; i < delays.size(); ++i) {
        appendBytes(gif, {0x21, 0xF9, 4, std::uint8_t(i == 0 ? 1 : 0)}); // graphic control
        appendLittle16(gif, delays[i]);
        appendBytes(gif, {0, 0});
        appendBytes(gif, {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0}); // the whole canvas, no local table
        // LZW code size 2; codes clear, 0, 0, 0, 0, end in three bits each.
        appendBytes(gif, {2, 3, 0x04, 0x80, 0x02, 0});
    }
    gif.push_back(0x3B);
    return gif;
}

// The zlib stream of one 1 x 1 grey row: a stored block with filter 0 and pixel 0.
inline const FixtureBytes kPngPixelStream = {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF,
                                             0x00, 0x00, 0x00, 0x02, 0x00, 0x01};

struct PngDelay {
    std::uint16_t numerator;
    std::uint16_t denominator;
};

// An animated PNG of 1 x 1 grey pixels, played twice: acTL announcing announcedFrames
// (the real count when 0), then one fcTL per delay, the first ahead of IDAT (the default
// image is the first frame), the others each with an fdAT.
inline FixtureBytes makeAnimatedPng(const std::vector<PngDelay>& delays,
                                    std::uint32_t announcedFrames = 0) {
    FixtureBytes png = pngSignature();
    FixtureBytes header;
    appendBig32(header, 1);
    appendBig32(header, 1);
    appendBytes(header, {8, 0, 0, 0, 0});
    appendPngChunk(png, "IHDR", header);
    FixtureBytes animation;
    appendBig32(animation, announcedFrames != 0 ? announcedFrames : std::uint32_t(delays.size()));
    appendBig32(animation, 2);
    appendPngChunk(png, "acTL", animation);
    std::uint32_t sequence = 0;
    for (std::size_t i = 0; i < delays.size(); ++i) {
        FixtureBytes control;
        appendBig32(control, sequence++);
        appendBig32(control, 1);
        appendBig32(control, 1);
        appendBig32(control, 0);
        appendBig32(control, 0);
        appendBig16(control, delays[i].numerator);
        appendBig16(control, delays[i].denominator);
        appendBytes(control, {0, 0});
        appendPngChunk(png, "fcTL", control);
        if (i == 0) {
            appendPngChunk(png, "IDAT", kPngPixelStream);
        } else {
            FixtureBytes frame;
            appendBig32(frame, sequence++);
            appendBytes(frame, kPngPixelStream);
            appendPngChunk(png, "fdAT", frame);
        }
    }
    appendPngChunk(png, "IEND", {});
    return png;
}

// An animated WebP on a 4 x 3 canvas that loops 5 times: one ANMF frame of 1 x 1 pixels per
// duration (milliseconds), each holding a lossless VP8L bitstream header.
inline FixtureBytes makeAnimatedWebP(const std::vector<std::uint32_t>& durations) {
    FixtureBytes chunks;
    FixtureBytes extended = {0x02, 0, 0, 0}; // the animation flag
    appendLittle24(extended, 4 - 1);
    appendLittle24(extended, 3 - 1);
    appendRiffChunk(chunks, "VP8X", extended);
    FixtureBytes animation = {0xFF, 0xFF, 0xFF, 0xFF}; // background colour
    appendLittle16(animation, 5);
    appendRiffChunk(chunks, "ANIM", animation);
    for (const std::uint32_t duration : durations) {
        FixtureBytes frame;
        appendLittle24(frame, 0);
        appendLittle24(frame, 0);
        appendLittle24(frame, 1 - 1);
        appendLittle24(frame, 1 - 1);
        appendLittle24(frame, duration);
        frame.push_back(0);
        appendRiffChunk(frame, "VP8L",
                        {0x2F, 0, 0, 0, 0x10, 0x07, 0x10, 0x11, 0x11, 0x88, 0x88, 0x08});
        appendRiffChunk(chunks, "ANMF", frame);
    }
    return makeRiffForm("WEBP", chunks);
}
