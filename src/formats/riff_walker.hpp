// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Walks RIFF chunks (WebP, and the RIFF forms other formats use): each chunk is a
// four-character id, a little-endian 32-bit size, the data and a pad byte to an even size.

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/byte_cursor.hpp"
#include "formats/walk_step.hpp"

// The RIFF header: "RIFF", the size of what follows, the form type ("WEBP", …).
struct RiffForm {
    std::string_view formType;
    ByteSpan body; // the chunks after the form type, cut to the declared size and to the span
};

std::optional<RiffForm> readRiffForm(ByteSpan bytes);

struct RiffChunk {
    std::string_view id; // four characters
    std::uint64_t offset; // of the chunk's id, within the walked span
    ByteSpan data;        // its declared size, cut to the span when it breaks off
    bool complete;        // false when the declared size ran past the span
};

struct RiffHandler {
    virtual ~RiffHandler() = default;
    // Every chunk in order; stop ends the walk.
    virtual WalkStep visitChunk(const RiffChunk&) { return WalkStep::proceed; }
};

// The chunks of a body (a form's body, or the data of a chunk that holds chunks, such as a
// WebP ANMF frame after its 16-byte header). A chunk that breaks off is shown cut and ends
// the walk.
void walkRiffChunks(ByteSpan body, RiffHandler& handler);
