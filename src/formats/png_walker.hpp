// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Walks the chunks of a PNG file: after the signature, each chunk's length, type, data and
// CRC, up to IEND or to where the chunks break off. The CRC is not checked.

#include <cstdint>
#include <string_view>

#include "formats/byte_cursor.hpp"
#include "formats/walk_step.hpp"

struct PngChunk {
    std::string_view type; // four characters
    std::uint64_t offset;  // of the chunk's length field
    ByteSpan data;
};

struct PngHandler {
    virtual ~PngHandler() = default;
    // Every chunk in order, IEND included; stop ends the walk.
    virtual WalkStep visitChunk(const PngChunk&) { return WalkStep::proceed; }
};

// False, with nothing visited, when the span does not begin with the PNG signature.
bool walkPng(ByteSpan bytes, PngHandler& handler);
