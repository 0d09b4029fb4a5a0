// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Writes PNG streams: the signature, then chunks of a big-endian length, a type, the data
// and the CRC-32 of type and data.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "byte_writer.hpp"

// The eight bytes every PNG stream begins with.
inline FixtureBytes pngSignature() {
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
}

// The CRC-32 of the bytes from the offset on.
inline std::uint32_t pngCrc(const FixtureBytes& bytes, std::size_t from) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

inline void appendPngChunk(FixtureBytes& png, std::string_view type, const FixtureBytes& data) {
    appendBig32(png, data.size());
    const std::size_t typeAt = png.size();
    appendText(png, type);
    appendBytes(png, data);
    appendBig32(png, pngCrc(png, typeAt));
}
