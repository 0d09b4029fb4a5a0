// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The headers of an OpenEXR file: after the magic number and the version field, each
// header is a list of attributes (name, NUL, type name, NUL, 32-bit little-endian size,
// value) closed by an empty name. A multi-part file has one header per part, and an empty
// header after the last. Only the headers are read; the offset tables and pixels are not.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/byte_cursor.hpp"
#include "formats/walk_step.hpp"

struct ExrVersion {
    std::uint8_t number; // 2 for every file written since the format's 1.0
    bool tiled;          // a single-part tiled file
    bool longNames;      // names of up to 255 bytes
    bool deep;           // holds deep data
    bool multiPart;
};

// The magic number and version field at the start of the span.
std::optional<ExrVersion> readExrVersion(ByteSpan bytes);

struct ExrAttribute {
    std::size_t part;      // 0 for the first (or only) header
    std::string_view name; // not empty
    std::string_view type; // "box2i", "chlist", "compression", …
    std::uint64_t offset;  // of the name, within the span
    ByteSpan value;
};

struct ExrHandler {
    virtual ~ExrHandler() = default;
    // Every attribute whose value lies whole within the span, in stored order; stop ends
    // the walk.
    virtual WalkStep visitAttribute(const ExrAttribute&) { return WalkStep::proceed; }
};

// Walks the attributes of every header, up to the end of the headers, to where they break
// off, or to a name or type longer than 255 bytes or a negative size. False, with nothing
// visited, when the span does not begin with the magic number and a version field.
bool walkExrHeaders(ByteSpan bytes, ExrHandler& handler);

// Pixel types of a channel.
inline constexpr std::int32_t kExrPixelUInt = 0;
inline constexpr std::int32_t kExrPixelHalf = 1;
inline constexpr std::int32_t kExrPixelFloat = 2;

struct ExrChannel {
    std::string_view name;
    std::int32_t pixelType;
    bool linear;
    std::int32_t xSampling;
    std::int32_t ySampling;
};

// The channels of a "chlist" value, at most maxChannels of them; those before a channel
// that is cut.
std::vector<ExrChannel> readExrChannels(ByteSpan value, std::size_t maxChannels);

// A "box2i" value: the inclusive corners of a window in pixels.
struct ExrBox {
    std::int32_t xMin;
    std::int32_t yMin;
    std::int32_t xMax;
    std::int32_t yMax;
};
std::optional<ExrBox> readExrBox(ByteSpan value);

// A "float" value (IEEE 754 single precision, little-endian).
std::optional<float> readExrFloat(ByteSpan value);
