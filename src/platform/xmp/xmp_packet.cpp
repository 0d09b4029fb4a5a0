// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/xmp_packet.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "formats/byte_cursor.hpp"
#include "text/utf8.hpp"

namespace {

enum class Encoding { utf8, utf16BigEndian, utf16LittleEndian, utf32BigEndian, utf32LittleEndian };

struct DetectedEncoding {
    Encoding encoding;
    std::size_t markLength;  // bytes of the byte order mark, 0 without one
};

// The toolkit's rule: a byte order mark when there is one, else the zero bytes around the
// first character, which is always ASCII ('<' or white space) in a packet.
DetectedEncoding detectEncoding(std::span<const std::uint8_t> bytes) {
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

// UTF-16 or UTF-32 to UTF-8; a unit that forms no character becomes U+FFFD, and a
// trailing part of a unit is dropped.
std::string transcode(std::span<const std::uint8_t> bytes, Encoding encoding) {
    const bool wide = encoding == Encoding::utf32BigEndian || encoding == Encoding::utf32LittleEndian;
    const bool bigEndian = encoding == Encoding::utf16BigEndian || encoding == Encoding::utf32BigEndian;
    const std::size_t unitBytes = wide ? 4 : 2;
    const std::size_t count = bytes.size() / unitBytes;
    const ByteOrder order = bigEndian ? ByteOrder::bigEndian : ByteOrder::littleEndian;
    const auto unit = [&](std::size_t index) {
        return static_cast<char32_t>(loadUnsigned(bytes.data() + index * unitBytes,
                                                  static_cast<unsigned>(unitBytes), order));
    };
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < count; ++i) {
        char32_t c = unit(i);
        if (!wide && c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        appendUTF8(text, c);
    }
    return text;
}

constexpr std::string_view kWhiteSpace = " \t\r\n";

struct Measures {
    std::unordered_set<std::string_view> names;
    std::unordered_set<std::string_view> namespaces;
    std::vector<std::size_t> openPathLengths;  // per open element: its path's length
    std::size_t pathBytes = 0;
    std::size_t pathBudget = 0;
    std::size_t elements = 0;
};

bool addPath(Measures& measures, std::size_t length) {
    measures.pathBytes += length;
    return measures.pathBytes <= measures.pathBudget;
}

bool addName(std::unordered_set<std::string_view>& set, std::string_view name, std::size_t bound) {
    set.insert(name);
    return set.size() <= bound;
}

// Measures the start tag at text[start] ('<' followed by a name) and answers the position
// after it, or npos when it breaks off or a bound is exceeded.
std::size_t measureStartTag(std::string_view text, std::size_t start, Measures& measures) {
    const std::size_t nameEnd = text.find_first_of(" \t\r\n/>", start + 1);
    if (nameEnd == std::string_view::npos) return std::string_view::npos;
    const std::string_view name = text.substr(start + 1, nameEnd - start - 1);
    if (name.empty()) return std::string_view::npos;
    // A self-closing element is nested one deeper while it lasts, like any other.
    if (measures.openPathLengths.size() + 1 > kXmpMaxElementDepth) return std::string_view::npos;
    if (++measures.elements > kXmpMaxElements) return std::string_view::npos;
    if (!addName(measures.names, name, kXmpMaxDistinctNames)) return std::string_view::npos;
    const std::size_t parentLength = measures.openPathLengths.empty() ? 0 : measures.openPathLengths.back();
    const std::size_t pathLength = parentLength + 1 + name.size();
    if (!addPath(measures, pathLength)) return std::string_view::npos;

    std::size_t at = nameEnd;
    while (true) {
        at = text.find_first_not_of(kWhiteSpace, at);
        if (at == std::string_view::npos) return at;
        if (text[at] == '>') {
            measures.openPathLengths.push_back(pathLength);
            return at + 1;
        }
        if (text[at] == '/') return text.substr(at).starts_with("/>") ? at + 2 : std::string_view::npos;

        const std::size_t attributeEnd = text.find_first_of(" \t\r\n=/>", at);
        if (attributeEnd == std::string_view::npos || attributeEnd == at) return std::string_view::npos;
        const std::string_view attribute = text.substr(at, attributeEnd - at);
        const std::size_t equals = text.find_first_not_of(kWhiteSpace, attributeEnd);
        if (equals == std::string_view::npos || text[equals] != '=') return std::string_view::npos;
        const std::size_t open = text.find_first_not_of(kWhiteSpace, equals + 1);
        if (open == std::string_view::npos || (text[open] != '"' && text[open] != '\'')) return std::string_view::npos;
        const std::size_t close = text.find(text[open], open + 1);
        if (close == std::string_view::npos) return close;
        if (attribute == "xmlns" || attribute.starts_with("xmlns:")) {
            const std::string_view uri = text.substr(open + 1, close - open - 1);
            if (!addName(measures.namespaces, uri, kXmpMaxNamespaces)) return std::string_view::npos;
        } else {
            if (!addName(measures.names, attribute, kXmpMaxDistinctNames)) return std::string_view::npos;
            if (!addPath(measures, pathLength + 1 + attribute.size())) return std::string_view::npos;
        }
        at = close + 1;
    }
}

// One pass over the markup: counts nesting, names and namespaces, and copies the text
// without its xpacket processing instructions. Only tags are looked at; whether the
// document is well-formed is left to the toolkit's XML parser. Comments, CDATA sections
// and processing instructions are stepped over whole, so markup-like text inside them
// cannot mislead the count.
std::optional<std::string> measureAndUnwrap(std::string_view text) {
    Measures measures;
    measures.pathBudget = kXmpPathBytesAllowance + kXmpMaxPathBytesPerByte * text.size();
    measures.openPathLengths.reserve(kXmpMaxElementDepth);
    std::string kept;
    kept.reserve(text.size());
    std::size_t copied = 0;  // text before this position is already in kept
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        std::size_t next;
        if (rest.starts_with("<?")) {
            const std::size_t end = text.find("?>", at + 2);
            if (end == std::string_view::npos) return std::nullopt;
            next = end + 2;
            const std::size_t targetEnd = std::min(text.find_first_of(" \t\r\n", at + 2), end);
            if (text.substr(at + 2, targetEnd - at - 2) == "xpacket") {
                kept.append(text.substr(copied, at - copied));
                copied = next;
            }
        } else if (rest.starts_with("<!--")) {
            const std::size_t end = text.find("-->", at + 4);
            if (end == std::string_view::npos) return std::nullopt;
            next = end + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            const std::size_t end = text.find("]]>", at + 9);
            if (end == std::string_view::npos) return std::nullopt;
            next = end + 3;
        } else if (rest.starts_with("<!")) {
            return std::nullopt;  // a document type declaration, or no XML
        } else if (rest.starts_with("</")) {
            const std::size_t end = text.find('>', at + 2);
            if (end == std::string_view::npos || measures.openPathLengths.empty()) return std::nullopt;
            measures.openPathLengths.pop_back();
            next = end + 1;
        } else {
            next = measureStartTag(text, at, measures);
            if (next == std::string_view::npos) return std::nullopt;
        }
        at = next;
    }
    kept.append(text.substr(copied));
    // An XML declaration must open the document; the dropped wrapper may have left white
    // space before it.
    const std::size_t first = kept.find_first_not_of(kWhiteSpace);
    kept.erase(0, first == std::string::npos ? kept.size() : first);
    return kept;
}

// Makes text the XML parser takes whole, as the current XMP toolkit does itself: a byte
// that starts no well-formed UTF-8 sequence is read as ISO 8859-1, and a control character
// other than TAB, LF and CR (which XML forbids, and which some writers leave, NUL padding
// among them) becomes a space.
std::string repairText(std::string_view text) {
    std::string repaired;
    repaired.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[at]);
        if (byte < 0x80) {
            const bool control = (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
            repaired += control ? ' ' : text[at];
            ++at;
            continue;
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        if (at + length <= text.size() && isValidUTF8(text.substr(at, length))) {
            repaired.append(text.substr(at, length));
            at += length;
        } else {
            appendUTF8(repaired, byte);
            ++at;
        }
    }
    return repaired;
}

}  // namespace

std::optional<std::string> readXmpPacketText(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > kXmpMaxPacketBytes) return std::nullopt;
    const DetectedEncoding detected = detectEncoding(bytes);
    const auto body = bytes.subspan(detected.markLength);
    std::optional<std::string> kept;
    if (detected.encoding == Encoding::utf8) {
        kept = measureAndUnwrap(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    } else {
        kept = measureAndUnwrap(transcode(body, detected.encoding));
    }
    if (!kept) return std::nullopt;
    return repairText(*kept);
}
