// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/byte_cursor.hpp"

#include <algorithm>

namespace {

std::optional<std::uint64_t> readWidth(ByteSpan bytes, std::uint64_t at, unsigned width, ByteOrder order) {
    if (!hasRoom(bytes, at, width)) return std::nullopt;
    return loadUnsigned(bytes.data() + at, width, order);
}

std::optional<std::uint64_t> takeWidth(ByteCursor& cursor, unsigned width) {
    const auto value = readWidth(cursor.bytes, cursor.at, width, cursor.order);
    if (value) cursor.at += width;
    return value;
}

} // namespace

std::optional<std::uint8_t> readU8(ByteSpan bytes, std::uint64_t at) {
    if (!hasRoom(bytes, at, 1)) return std::nullopt;
    return bytes[at];
}

std::optional<std::uint16_t> readU16(ByteSpan bytes, std::uint64_t at, ByteOrder order) {
    const auto value = readWidth(bytes, at, 2, order);
    if (!value) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

std::optional<std::uint32_t> readU24(ByteSpan bytes, std::uint64_t at, ByteOrder order) {
    const auto value = readWidth(bytes, at, 3, order);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint32_t> readU32(ByteSpan bytes, std::uint64_t at, ByteOrder order) {
    const auto value = readWidth(bytes, at, 4, order);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint64_t> readU64(ByteSpan bytes, std::uint64_t at, ByteOrder order) {
    return readWidth(bytes, at, 8, order);
}

std::optional<ByteSpan> readSpan(ByteSpan bytes, std::uint64_t at, std::uint64_t length) {
    if (!hasRoom(bytes, at, length)) return std::nullopt;
    return bytes.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
}

ByteSpan spanFrom(ByteSpan bytes, std::uint64_t at) {
    if (at >= bytes.size()) return {};
    return bytes.subspan(static_cast<std::size_t>(at));
}

bool matchesAt(ByteSpan bytes, std::uint64_t at, std::string_view expected) {
    if (!hasRoom(bytes, at, expected.size())) return false;
    return std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char e, std::uint8_t b) { return static_cast<std::uint8_t>(e) == b; });
}

std::uint64_t remaining(const ByteCursor& cursor) {
    return cursor.at >= cursor.bytes.size() ? 0 : cursor.bytes.size() - cursor.at;
}

std::optional<std::uint8_t> takeU8(ByteCursor& cursor) {
    const auto value = takeWidth(cursor, 1);
    if (!value) return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

std::optional<std::uint16_t> takeU16(ByteCursor& cursor) {
    const auto value = takeWidth(cursor, 2);
    if (!value) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

std::optional<std::uint32_t> takeU24(ByteCursor& cursor) {
    const auto value = takeWidth(cursor, 3);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint32_t> takeU32(ByteCursor& cursor) {
    const auto value = takeWidth(cursor, 4);
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint64_t> takeU64(ByteCursor& cursor) { return takeWidth(cursor, 8); }

std::optional<ByteSpan> takeSpan(ByteCursor& cursor, std::uint64_t length) {
    const auto span = readSpan(cursor.bytes, cursor.at, length);
    if (span) cursor.at += length;
    return span;
}

bool skip(ByteCursor& cursor, std::uint64_t length) {
    if (!hasRoom(cursor.bytes, cursor.at, length)) return false;
    cursor.at += length;
    return true;
}
