// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/xmp_packet.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "formats/byte_cursor.hpp"
#include "text/utf8.hpp"

namespace {

// Converted text is handed on in pieces of about this size, so that no packet is held twice.
constexpr std::size_t kPieceBytes = 64u << 10;

enum class Encoding { utf8, utf16BigEndian, utf16LittleEndian, utf32BigEndian, utf32LittleEndian };

struct DetectedEncoding {
    Encoding encoding;
    std::size_t markLength; // bytes of the byte order mark, 0 without one
};

// The rule of Adobe's XMP toolkit: a byte order mark when there is one, else the zero bytes
// around the first character, which is always ASCII ('<' or white space) in a packet.
DetectedEncoding detectEncoding(ByteSpan bytes) {
    const auto at = [&](std::size_t i) { return i < bytes.size() ? int{bytes[i]} : -1; };
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return {Encoding::utf8, 3};
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) return {Encoding::utf32BigEndian, 4};
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) return {Encoding::utf32LittleEndian, 4};
    if (at(0) == 0xFE && at(1) == 0xFF) return {Encoding::utf16BigEndian, 2};
    if (at(0) == 0xFF && at(1) == 0xFE) return {Encoding::utf16LittleEndian, 2};
    if (at(0) == 0 && at(1) == 0) return {Encoding::utf32BigEndian, 0};
    if (at(0) == 0) return {Encoding::utf16BigEndian, 0};
    if (at(1) == 0 && at(2) == 0 && at(3) == 0) return {Encoding::utf32LittleEndian, 0};
    if (at(1) == 0) return {Encoding::utf16LittleEndian, 0};
    return {Encoding::utf8, 0};
}

// The packet's code units: bytes of UTF-8, or the units of UTF-16 or UTF-32.
struct Units {
    ByteSpan bytes;
    unsigned width;
    ByteOrder order;

    std::size_t count() const { return bytes.size() / width; }
    char32_t operator[](std::size_t i) const {
        return static_cast<char32_t>(loadUnsigned(bytes.data() + i * width, width, order));
    }
};

Units unitsOf(ByteSpan bytes, Encoding encoding) {
    switch (encoding) {
    case Encoding::utf8: return {bytes, 1, ByteOrder::bigEndian};
    case Encoding::utf16BigEndian: return {bytes, 2, ByteOrder::bigEndian};
    case Encoding::utf16LittleEndian: return {bytes, 2, ByteOrder::littleEndian};
    case Encoding::utf32BigEndian: return {bytes, 4, ByteOrder::bigEndian};
    case Encoding::utf32LittleEndian: return {bytes, 4, ByteOrder::littleEndian};
    }
    return {bytes, 1, ByteOrder::bigEndian};
}

bool isControl(char32_t c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; }

bool startsWithAt(const Units& units, std::size_t at, std::string_view ascii) {
    if (units.count() - at < ascii.size()) return false;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (units[at + i] != static_cast<unsigned char>(ascii[i])) return false;
    }
    return true;
}

// The first unit after the white space and xpacket processing instructions that open the
// text (control characters count as white space: they become spaces).
std::size_t skipPacketPrologue(const Units& units) {
    const std::size_t count = units.count();
    std::size_t at = 0;
    while (at < count) {
        const char32_t c = units[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || isControl(c)) {
            ++at;
            continue;
        }
        if (!startsWithAt(units, at, "<?xpacket") || at + 9 >= count) return at;
        const char32_t after = units[at + 9];
        if (after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '?') return at;
        std::size_t end = at + 9;
        while (end < count && !startsWithAt(units, end, "?>")) ++end;
        if (end >= count) return at; // unterminated: the XML parser reports it
        at = end + 2;
    }
    return at;
}

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0.
std::size_t wellFormedSequenceLength(ByteSpan bytes) {
    const std::uint8_t lead = bytes[0];
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (length > bytes.size() || !isValidUTF8(asChars(bytes.first(length)))) return 0;
    return length;
}

// True when each of the eight bytes is printable ASCII (0x20 to 0x7E), which the text keeps
// as it is; false may also be said of some such words, which are then looked at byte by byte.
bool isPrintableAscii(std::uint64_t eight) {
    constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const std::uint64_t belowSpace = (eight - kEveryByte * 0x20) & ~eight;
    const std::uint64_t del = eight ^ (kEveryByte * 0x7F);
    const std::uint64_t isDel = (del - kEveryByte) & ~del;
    return ((belowSpace | isDel | eight) & kHighBits) == 0;
}

bool feedUtf8(ByteSpan text, const std::function<bool(std::string_view)>& read) {
    std::string repaired;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t windowEnd = std::min(text.size(), at + kPieceBytes);
        std::size_t i = at;
        bool clean = true;
        while (i < windowEnd) {
            std::uint64_t eight;
            if (windowEnd - i >= 8 && (std::memcpy(&eight, text.data() + i, 8), isPrintableAscii(eight))) {
                i += 8;
                continue;
            }
            const std::uint8_t byte = text[i];
            if (byte < 0x80) {
                if (isControl(byte)) {
                    clean = false;
                    break;
                }
                ++i;
            } else if (const std::size_t length = wellFormedSequenceLength(text.subspan(i))) {
                i += length;
            } else {
                clean = false;
                break;
            }
        }
        if (clean) {
            if (!read(asChars(text.subspan(at, i - at)))) return false;
            at = i;
            continue;
        }
        repaired.assign(asChars(text.subspan(at, i - at)));
        while (i < windowEnd) {
            const std::uint8_t byte = text[i];
            if (byte < 0x80) {
                repaired += isControl(byte) ? ' ' : static_cast<char>(byte);
                ++i;
            } else if (const std::size_t length = wellFormedSequenceLength(text.subspan(i))) {
                repaired.append(asChars(text.subspan(i, length)));
                i += length;
            } else {
                appendUTF8(repaired, byte);
                ++i;
            }
        }
        if (!read(repaired)) return false;
        at = i;
    }
    return true;
}

// UTF-16 or UTF-32 to UTF-8; a trailing part of a unit is dropped.
bool feedWide(const Units& units, std::size_t from, const std::function<bool(std::string_view)>& read) {
    const std::size_t count = units.count();
    const bool utf16 = units.width == 2;
    std::string text;
    text.reserve(kPieceBytes + 4);
    for (std::size_t i = from; i < count; ++i) {
        char32_t c = units[i];
        if (utf16 && c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
            const char32_t low = units[i + 1];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        appendUTF8(text, isControl(c) ? U' ' : c);
        if (text.size() >= kPieceBytes) {
            if (!read(text)) return false;
            text.clear();
        }
    }
    return text.empty() || read(text);
}

} // namespace

bool feedXmpPacketText(std::span<const std::uint8_t> bytes, const std::function<bool(std::string_view)>& read) {
    const DetectedEncoding detected = detectEncoding(bytes);
    const Units units = unitsOf(bytes.subspan(std::min(detected.markLength, bytes.size())), detected.encoding);
    const std::size_t start = skipPacketPrologue(units);
    if (detected.encoding == Encoding::utf8) return feedUtf8(units.bytes.subspan(start), read);
    return feedWide(units, start, read);
}
