// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Writes the boxes of ISO base media files and of the formats built the same way (HEIF, CR3,
// JPEG 2000, JPEG XL, JUMBF): a 32-bit size and a type, or size 1 and a 64-bit size after
// the type, then the payload.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "byte_writer.hpp"
#include "formats/isobmff_boxes.hpp"

inline FixtureBytes joinBytes(std::initializer_list<std::span<const std::uint8_t>> parts) {
    FixtureBytes joined;
    for (const auto part : parts)
        appendBytes(joined, part);
    return joined;
}

// A box header stating the size given, whether or not it is the truth, then the bytes.
inline FixtureBytes writeBoxClaiming(std::string_view type, std::uint32_t size,
                                     std::span<const std::uint8_t> rest) {
    FixtureBytes box;
    appendBig32(box, size);
    appendText(box, type);
    appendBytes(box, rest);
    return box;
}

inline FixtureBytes writeLargeBoxClaiming(std::string_view type, std::uint64_t size,
                                          std::span<const std::uint8_t> rest) {
    FixtureBytes box;
    appendBig32(box, 1);
    appendText(box, type);
    appendBig64(box, size);
    appendBytes(box, rest);
    return box;
}

// A box with a 32-bit size.
inline FixtureBytes writeBox(std::string_view type, std::span<const std::uint8_t> payload) {
    return writeBoxClaiming(type, static_cast<std::uint32_t>(8 + payload.size()), payload);
}

inline FixtureBytes writeBox(std::string_view type, std::initializer_list<std::uint8_t> payload) {
    return writeBox(type, std::span<const std::uint8_t>(payload.begin(), payload.size()));
}

// A box with size 1 and the 64-bit large size after its type.
inline FixtureBytes writeLargeBox(std::string_view type, std::span<const std::uint8_t> payload) {
    return writeLargeBoxClaiming(type, 16 + payload.size(), payload);
}

inline void appendBox(FixtureBytes& bytes, std::string_view type, const FixtureBytes& payload) {
    appendBytes(bytes, writeBox(type, payload));
}

inline FixtureBytes writeFullBox(std::string_view type, std::uint8_t version, std::uint32_t flags,
                                 std::span<const std::uint8_t> payload) {
    FixtureBytes body{version};
    appendBig24(body, flags);
    appendBytes(body, payload);
    return writeBox(type, body);
}

inline FixtureBytes writeUuidBox(const BoxUserType& userType,
                                 std::span<const std::uint8_t> payload) {
    return writeBox("uuid", joinBytes({userType, payload}));
}

inline FixtureBytes writeLargeUuidBox(const BoxUserType& userType,
                                      std::span<const std::uint8_t> payload) {
    return writeLargeBox("uuid", joinBytes({userType, payload}));
}
