// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Writes RIFF files (WebP among them): chunks of an id, a little-endian size and the data,
// padded to an even length, in a form of "RIFF", its size and the form type.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_writer.hpp"

inline void appendRiffChunk(FixtureBytes& riff, std::string_view id, const FixtureBytes& data) {
    appendText(riff, id);
    appendLittle32(riff, data.size());
    appendBytes(riff, data);
    if (data.size() % 2 != 0) riff.push_back(0);
}

// The form around the chunks.
inline FixtureBytes makeRiffForm(std::string_view formType, const FixtureBytes& chunks) {
    FixtureBytes riff;
    appendText(riff, "RIFF");
    appendLittle32(riff, 4 + chunks.size());
    appendText(riff, formType);
    appendBytes(riff, chunks);
    return riff;
}

// An extended WebP file of a 1x1 canvas: a VP8X chunk with the flags of a profile, Exif and
// XMP, then the chunks as given.
inline FixtureBytes makeExtendedWebP(const std::vector<std::pair<std::string_view, FixtureBytes>>& chunks) {
    FixtureBytes body;
    appendRiffChunk(body, "VP8X", {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (const auto& [id, data] : chunks)
        appendRiffChunk(body, id, data);
    return makeRiffForm("WEBP", body);
}

// The bitstream header of a 1x1 lossless image.
inline const FixtureBytes kLosslessWebPHeader = {0x2F, 0, 0, 0, 0};
