// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/zlib_stream.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

#include "byte_writer.hpp"

namespace {

// The text deflated with the window bits given: 15 a zlib stream, -15 bare deflate data,
// 31 a gzip member.
FixtureBytes deflateText(const std::string& text, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    FixtureBytes packed(deflateBound(&stream, text.size()) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

FixtureBytes withTail(FixtureBytes bytes, std::initializer_list<std::uint8_t> tail) {
    appendBytes(bytes, tail);
    return bytes;
}

// Erased rather than resized: GCC 12 takes a shrinking resize for a huge fill.
FixtureBytes cutShort(FixtureBytes bytes, std::size_t by) {
    bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(by), bytes.end());
    return bytes;
}

TEST(ZlibStream, UnpacksWithinTheBound) {
    const std::string text = "<x:xmpmeta>" + std::string(200'000, 'a') + "</x:xmpmeta>";
    const FixtureBytes stream = deflateText(text, 15);
    FixtureBytes damaged = stream;
    damaged[stream.size() / 2] ^= 0xFF;
    struct Case {
        const char* name;
        FixtureBytes packed;
        std::uint64_t maxBytes;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"a zlib stream", stream, 1 << 20, text},
        {"a stream that unpacks to exactly the bound", stream, text.size(), text},
        {"a stream that unpacks to one byte past the bound", stream, text.size() - 1, std::nullopt},
        {"a bound of nothing", stream, 0, std::nullopt},
        {"the largest bound", stream, UINT64_MAX, text},
        {"bytes after the stream's end", withTail(stream, {1, 2, 3}), 1 << 20, text},
        {"a stream broken off", cutShort(stream, 10), 1 << 20, std::nullopt},
        {"a stream without its check", cutShort(stream, 4), 1 << 20, std::nullopt},
        {"a damaged stream", damaged, 1 << 20, std::nullopt},
        {"bare deflate data", deflateText(text, -15), 1 << 20, std::nullopt},
        {"a gzip member", deflateText(text, 31), 1 << 20, std::nullopt},
        {"nothing", {}, 1 << 20, std::nullopt},
        {"an empty text", deflateText("", 15), 1 << 20, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExactCopy packed(c.packed);
        const auto unpacked = readZlibStream(packed.span(), c.maxBytes);
        ASSERT_EQ(unpacked.has_value(), c.expected.has_value());
        if (unpacked) {
            EXPECT_EQ(std::string(unpacked->begin(), unpacked->end()), *c.expected);
        }
    }
}

} // namespace
