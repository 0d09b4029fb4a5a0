// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Writes RIFF files (WebP among them): chunks of an id, a little-endian size and the data,
// padded to an even length, in a form of "RIFF", its size and the form type.

#include <cstdint>
#include <string_view>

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
