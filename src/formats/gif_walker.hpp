// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Walks the blocks of a GIF file: the header and logical screen, then extensions and image
// descriptors up to the trailer or to where the blocks break off. Image data is stepped
// over sub-block by sub-block, never decoded.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/byte_cursor.hpp"
#include "formats/walk_step.hpp"

struct GifScreen {
    std::string_view version; // "87a" or "89a"
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t packed;          // the logical screen descriptor's packed fields
    bool hasGlobalColorTable;
    unsigned colorResolutionBits; // bits per primary colour, 1 to 8
    ByteSpan globalColorTable;    // empty without one
};

struct GifExtension {
    std::uint8_t label;
    std::uint64_t offset; // of the 0x21 introducer
    // The data sub-blocks as stored: length byte, data, length byte, data, …, without the
    // terminating empty sub-block.
    ByteSpan subBlocks;
};

struct GifImage {
    std::uint64_t offset; // of the 0x2C separator
    std::uint16_t left;
    std::uint16_t top;
    std::uint16_t width;
    std::uint16_t height;
    std::uint8_t packed;
    bool interlaced;
    ByteSpan localColorTable; // empty without one
};

struct GifHandler {
    virtual ~GifHandler() = default;
    virtual WalkStep visitScreen(const GifScreen&) { return WalkStep::proceed; }
    virtual WalkStep visitExtension(const GifExtension&) { return WalkStep::proceed; }
    virtual WalkStep visitImage(const GifImage&) { return WalkStep::proceed; }
};

// False, with nothing visited, when the span does not begin with "GIF87a" or "GIF89a" and a
// whole logical screen descriptor.
bool walkGif(ByteSpan bytes, GifHandler& handler);

// The data of the sub-block at the index (0 for the first) of an extension's sub-blocks.
std::optional<ByteSpan> findGifSubBlock(ByteSpan subBlocks, std::size_t index);

// The data of all sub-blocks from the index on, joined, at most maxBytes of it.
std::vector<std::uint8_t> joinGifSubBlocks(ByteSpan subBlocks, std::size_t fromIndex, std::size_t maxBytes);
