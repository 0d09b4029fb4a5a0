// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Walks the elements of an Apple icon image file: after the "icns" magic and the file's
// big-endian length, each element is a four-character type, a big-endian length that
// counts its own 8-byte header, and the data. The walk keeps within the stated file length.

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/byte_cursor.hpp"
#include "formats/walk_step.hpp"

struct IcnsElement {
    std::string_view type; // four characters
    std::uint64_t offset;  // of the element's header
    ByteSpan data;         // its stated length, cut to the span when it breaks off
    bool complete;         // false when the stated length ran past the span
};

struct IcnsHandler {
    virtual ~IcnsHandler() = default;
    // Every element in order; stop ends the walk. An element that breaks off is the last.
    virtual WalkStep visitElement(const IcnsElement&) { return WalkStep::proceed; }
};

// False, with nothing visited, when the span does not begin with the magic and a length.
bool walkIcns(ByteSpan bytes, IcnsHandler& handler);

// How an icon element stores its image.
enum class IcnsEncoding : std::uint8_t {
    monochrome,        // 1 bit per pixel, no mask
    monochromeAndMask, // 1-bit image, then a 1-bit mask
    indexed4,          // 4 bits per pixel, the system palette
    indexed8,          // 8 bits per pixel, the system palette
    packedRgb,         // 24-bit RGB, run-length packed per channel
    mask8,             // the 8-bit alpha of the packed RGB element of its size
    argbOrEmbedded,    // "ARGB" and packed channels, or a PNG or JPEG 2000 stream
    embedded,          // a PNG or JPEG 2000 stream
};

struct IcnsIconType {
    std::string_view type;
    std::uint32_t width;
    std::uint32_t height;
    IcnsEncoding encoding;
    std::string_view mask; // the 8-bit mask element that goes with a packed RGB element
};

// The icon type of an element type; nothing for the other elements (the table of contents,
// the version, a nested icon family, …).
std::optional<IcnsIconType> findIcnsIconType(std::string_view type);
