// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Writes the byte layouts of the tests' fixtures: unsigned values of 1 to 8 bytes in either
// byte order, text, raw bytes, runs of one byte, and values patched over bytes already
// written. And a copy of a layout in an allocation of exactly its size, so that a read one
// past its end is an access the address sanitizer reports.
//
// Everything appends byte by byte: GCC 12 misreads a vector insert or resize at -O2 as an
// overflow (-Wstringop-overflow).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "formats/byte_cursor.hpp"

using FixtureBytes = std::vector<std::uint8_t>;

inline ByteOrder byteOrderOf(bool littleEndian) {
    return littleEndian ? ByteOrder::littleEndian : ByteOrder::bigEndian;
}

inline void appendBytes(FixtureBytes& bytes, std::span<const std::uint8_t> more) {
    for (const std::uint8_t byte : more)
        bytes.push_back(byte);
}

inline void appendBytes(FixtureBytes& bytes, std::initializer_list<std::uint8_t> more) {
    for (const std::uint8_t byte : more)
        bytes.push_back(byte);
}

inline void appendText(FixtureBytes& bytes, std::string_view text) {
    for (const char c : text)
        bytes.push_back(static_cast<std::uint8_t>(c));
}

inline void appendFill(FixtureBytes& bytes, std::size_t count, std::uint8_t value = 0) {
    for (std::size_t k = 0; k < count; ++k)
        bytes.push_back(value);
}

inline FixtureBytes textBytes(std::string_view text) {
    FixtureBytes bytes;
    appendText(bytes, text);
    return bytes;
}

// Overwrites the width bytes at the offset, growing the bytes with zeros when they end before.
inline void patchUnsigned(FixtureBytes& bytes, std::size_t at, std::uint64_t value, unsigned width,
                          ByteOrder order) {
    if (bytes.size() < at + width) appendFill(bytes, at + width - bytes.size());
    for (unsigned k = 0; k < width; ++k) {
        const unsigned byte = order == ByteOrder::bigEndian ? width - 1 - k : k;
        bytes[at + k] = static_cast<std::uint8_t>(value >> (8 * byte));
    }
}

inline void appendUnsigned(FixtureBytes& bytes, std::uint64_t value, unsigned width,
                           ByteOrder order) {
    patchUnsigned(bytes, bytes.size(), value, width, order);
}

inline void appendU16(FixtureBytes& bytes, std::uint64_t value, ByteOrder order) {
    appendUnsigned(bytes, value, 2, order);
}
inline void appendU24(FixtureBytes& bytes, std::uint64_t value, ByteOrder order) {
    appendUnsigned(bytes, value, 3, order);
}
inline void appendU32(FixtureBytes& bytes, std::uint64_t value, ByteOrder order) {
    appendUnsigned(bytes, value, 4, order);
}
inline void appendU64(FixtureBytes& bytes, std::uint64_t value, ByteOrder order) {
    appendUnsigned(bytes, value, 8, order);
}

inline void appendBig16(FixtureBytes& bytes, std::uint64_t value) {
    appendUnsigned(bytes, value, 2, ByteOrder::bigEndian);
}
inline void appendBig24(FixtureBytes& bytes, std::uint64_t value) {
    appendUnsigned(bytes, value, 3, ByteOrder::bigEndian);
}
inline void appendBig32(FixtureBytes& bytes, std::uint64_t value) {
    appendUnsigned(bytes, value, 4, ByteOrder::bigEndian);
}
inline void appendBig64(FixtureBytes& bytes, std::uint64_t value) {
    appendUnsigned(bytes, value, 8, ByteOrder::bigEndian);
}
inline void appendLittle16(FixtureBytes& bytes, std::uint64_t value) {
    appendUnsigned(bytes, value, 2, ByteOrder::littleEndian);
}
inline void appendLittle24(FixtureBytes& bytes, std::uint64_t value) {
    appendUnsigned(bytes, value, 3, ByteOrder::littleEndian);
}
inline void appendLittle32(FixtureBytes& bytes, std::uint64_t value) {
    appendUnsigned(bytes, value, 4, ByteOrder::littleEndian);
}
inline void appendLittle64(FixtureBytes& bytes, std::uint64_t value) {
    appendUnsigned(bytes, value, 8, ByteOrder::littleEndian);
}

inline void patchU16(FixtureBytes& bytes, std::size_t at, std::uint64_t value, ByteOrder order) {
    patchUnsigned(bytes, at, value, 2, order);
}
inline void patchU32(FixtureBytes& bytes, std::size_t at, std::uint64_t value, ByteOrder order) {
    patchUnsigned(bytes, at, value, 4, order);
}
inline void patchU64(FixtureBytes& bytes, std::size_t at, std::uint64_t value, ByteOrder order) {
    patchUnsigned(bytes, at, value, 8, order);
}
inline void patchBig32(FixtureBytes& bytes, std::size_t at, std::uint64_t value) {
    patchUnsigned(bytes, at, value, 4, ByteOrder::bigEndian);
}
inline void patchLittle32(FixtureBytes& bytes, std::size_t at, std::uint64_t value) {
    patchUnsigned(bytes, at, value, 4, ByteOrder::littleEndian);
}
inline void patchLittle64(FixtureBytes& bytes, std::size_t at, std::uint64_t value) {
    patchUnsigned(bytes, at, value, 8, ByteOrder::littleEndian);
}

// The same writers as one expression, for the cases of a table: every call answers the writer
// itself (or the builder of a container derived from it, which adds its own structures).
template <typename Self> class BasicByteWriter {
  public:
    explicit BasicByteWriter(ByteOrder order) : order_(order) {}

    ByteOrder order() const { return order_; }
    std::size_t size() const { return bytes_.size(); }
    const FixtureBytes& bytes() const { return bytes_; }

    Self& u8(std::uint8_t value) { return unsigned_(value, 1); }
    Self& u16(std::uint16_t value) { return unsigned_(value, 2); }
    Self& u24(std::uint32_t value) { return unsigned_(value, 3); }
    Self& u32(std::uint32_t value) { return unsigned_(value, 4); }
    Self& u64(std::uint64_t value) { return unsigned_(value, 8); }
    Self& text(std::string_view chars) {
        appendText(bytes_, chars);
        return self();
    }
    Self& raw(std::span<const std::uint8_t> more) {
        appendBytes(bytes_, more);
        return self();
    }
    Self& raw(std::initializer_list<std::uint8_t> more) {
        appendBytes(bytes_, more);
        return self();
    }
    Self& fill(std::size_t count, std::uint8_t value) {
        appendFill(bytes_, count, value);
        return self();
    }
    // Overwrites width bytes at the offset with the value in the writer's byte order.
    Self& patch(std::size_t at, std::uint64_t value, unsigned width) {
        patchUnsigned(bytes_, at, value, width, order_);
        return self();
    }

  protected:
    Self& self() { return static_cast<Self&>(*this); }

  private:
    Self& unsigned_(std::uint64_t value, unsigned width) {
        appendUnsigned(bytes_, value, width, order_);
        return self();
    }

    ByteOrder order_;
    FixtureBytes bytes_;
};

// A writer of plain byte layouts.
class ByteWriter : public BasicByteWriter<ByteWriter> {
  public:
    explicit ByteWriter(ByteOrder order = ByteOrder::bigEndian) : BasicByteWriter(order) {}
};

// A copy of the bytes (or of their first length bytes) in an allocation of exactly that size.
class ExactCopy {
  public:
    explicit ExactCopy(std::span<const std::uint8_t> bytes, std::size_t length = SIZE_MAX)
        : size_(std::min(length, bytes.size())), storage_(new std::uint8_t[size_]) {
        std::copy_n(bytes.begin(), size_, storage_.get());
    }
    explicit ExactCopy(std::initializer_list<std::uint8_t> bytes)
        : ExactCopy(std::span<const std::uint8_t>(bytes.begin(), bytes.size())) {}

    ByteSpan span() const { return {storage_.get(), size_}; }

  private:
    std::size_t size_;
    std::unique_ptr<std::uint8_t[]> storage_;
};
