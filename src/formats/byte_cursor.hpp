// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Bounded reading of untrusted bytes: the one set of byte readers every container walker
// and the TIFF directory access use. Offsets are unsigned 64-bit values counted from the
// first byte of the span; every checked read tests its bound with a comparison that cannot
// wrap before it touches a byte, and answers nothing when the bytes are not all there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

using ByteSpan = std::span<const std::uint8_t>;

enum class ByteOrder : std::uint8_t { bigEndian, littleEndian };

// True when the length bytes from at all lie within the span.
constexpr bool hasRoom(ByteSpan bytes, std::uint64_t at, std::uint64_t length) {
    return at <= bytes.size() && bytes.size() - at >= length;
}

// a + b, or nothing when the sum passes the largest 64-bit value.
constexpr std::optional<std::uint64_t> addOffsets(std::uint64_t a, std::uint64_t b) {
    if (b > UINT64_MAX - a) return std::nullopt;
    return a + b;
}

// a * b, or nothing when the product passes the largest 64-bit value.
constexpr std::optional<std::uint64_t> multiplyCounts(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > UINT64_MAX / a) return std::nullopt;
    return a * b;
}

// Unchecked: an unsigned value of width bytes (1 to 8) at p, assembled byte by byte in the
// given order, so alignment and the host's byte order never matter. The caller has tested
// the room.
constexpr std::uint64_t loadUnsigned(const std::uint8_t* p, unsigned width, ByteOrder order) {
    std::uint64_t value = 0;
    for (unsigned k = 0; k < width; ++k) {
        const std::uint8_t byte = p[order == ByteOrder::littleEndian ? width - 1 - k : k];
        value = (value << 8) | byte;
    }
    return value;
}

// The value of the low width bytes (1 to 8) read as a two's-complement number.
constexpr std::int64_t signExtend(std::uint64_t value, unsigned width) {
    const unsigned unused = 64 - 8 * width;
    return static_cast<std::int64_t>(value << unused) >> unused;
}

constexpr std::uint16_t loadU16(const std::uint8_t* p, ByteOrder order) {
    return static_cast<std::uint16_t>(loadUnsigned(p, 2, order));
}

constexpr std::uint32_t loadU32(const std::uint8_t* p, ByteOrder order) {
    return static_cast<std::uint32_t>(loadUnsigned(p, 4, order));
}

// Checked reads at an offset: nothing when the bytes are not all within the span.
std::optional<std::uint8_t> readU8(ByteSpan bytes, std::uint64_t at);
std::optional<std::uint16_t> readU16(ByteSpan bytes, std::uint64_t at, ByteOrder order);
std::optional<std::uint32_t> readU24(ByteSpan bytes, std::uint64_t at, ByteOrder order);
std::optional<std::uint32_t> readU32(ByteSpan bytes, std::uint64_t at, ByteOrder order);
std::optional<std::uint64_t> readU64(ByteSpan bytes, std::uint64_t at, ByteOrder order);

// The length bytes from at, or nothing when they are not all within the span.
std::optional<ByteSpan> readSpan(ByteSpan bytes, std::uint64_t at, std::uint64_t length);

// The bytes from at to the end of the span; empty when at lies at or past the end.
ByteSpan spanFrom(ByteSpan bytes, std::uint64_t at);

// True when the span holds exactly the expected bytes at the offset.
bool matchesAt(ByteSpan bytes, std::uint64_t at, std::string_view expected);

// The bytes as characters, for comparing four-character codes, identifiers and text.
inline std::string_view asChars(ByteSpan bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A position moving forward through a span, with the byte order its reads use. A take
// that fails leaves the position where it was.
struct ByteCursor {
    ByteSpan bytes;
    std::uint64_t at = 0;
    ByteOrder order = ByteOrder::bigEndian;
};

// The bytes left after the cursor's position (0 when it stands at or past the end).
std::uint64_t remaining(const ByteCursor& cursor);

std::optional<std::uint8_t> takeU8(ByteCursor& cursor);
std::optional<std::uint16_t> takeU16(ByteCursor& cursor);
std::optional<std::uint32_t> takeU24(ByteCursor& cursor);
std::optional<std::uint32_t> takeU32(ByteCursor& cursor);
std::optional<std::uint64_t> takeU64(ByteCursor& cursor);
std::optional<ByteSpan> takeSpan(ByteCursor& cursor, std::uint64_t length);

// Moves the cursor on by length bytes; false (and no move) when they are not all there.
bool skip(ByteCursor& cursor, std::uint64_t length);
