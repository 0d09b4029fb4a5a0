// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/png_blocks.hpp"

#include <algorithm>
#include <utility>

#include "formats/png_chunks.hpp"

using namespace std::string_view_literals;

namespace {

// Sorts a PNG's metadata chunks into PngBlocks and decodes hexadecimal profiles. readPngBlocks
// walks the stream and hands each chunk to collectPngBlock, which keeps a text chunk only when
// readPngText can take it apart and the keyword table knows it. The blocks are views into the
// chunk data, so the PNG bytes must outlive them. readPngRawProfile stands apart: it takes plain
// text and returns bytes of its own.
struct MetadataKeyword {
    std::string_view prefix;
    PngMetadataKind kind;
};

// Keywords are matched by their beginning, as the writers of these chunks are read.
constexpr MetadataKeyword kMetadataKeywords[] = {
    {"XML:com.adobe.xmp"sv, PngMetadataKind::xmp},
    {"Raw profile type exif"sv, PngMetadataKind::rawExif},
    {"Raw profile type APP1"sv, PngMetadataKind::rawExif},
    {"Raw profile type iptc"sv, PngMetadataKind::rawIptc},
    {"Raw profile type xmp"sv, PngMetadataKind::rawXmp},
};

constexpr std::size_t kMostIccNameBytes = 80; // 1 to 79 characters and the NUL

std::optional<PngMetadataKind> findMetadataKind(std::string_view keyword) {
    for (const auto& entry : kMetadataKeywords) {
        if (keyword.starts_with(entry.prefix)) return entry.kind;
    }
    return std::nullopt;
}

std::optional<PngIccProfile> readIccProfile(ByteSpan data) {
    const std::string_view chars = asChars(data);
    const auto nul = chars.find('\0');
    // nul is also the name's length, so 79 passes and 80 does not. The last test makes sure the
    // method byte is there, which keeps nul + 2 within the data.
    if (nul == std::string_view::npos || nul >= kMostIccNameBytes || nul + 1 >= data.size()) return std::nullopt;
    return PngIccProfile{chars.substr(0, nul), spanFrom(data, nul + 2)}; // after the method byte
}

// An 'A' gives -1 like a line break does, and readPngRawProfile passes over both.
constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

std::optional<PngText> readPngText(const PngChunk& chunk) {
    const std::string_view data = asChars(chunk.data);
    const auto keywordEnd = data.find('\0');
    if (keywordEnd == std::string_view::npos) return std::nullopt;
    const std::string_view keyword = data.substr(0, keywordEnd);
    if (chunk.type == kPngtEXt) return PngText{keyword, false, spanFrom(chunk.data, keywordEnd + 1)};
    if (chunk.type == kPngzTXt) {
        // The compression method; 0 (deflate) is the only one.
        if (data.size() - keywordEnd < 2 || data[keywordEnd + 1] != 0) return std::nullopt;
        return PngText{keyword, true, spanFrom(chunk.data, keywordEnd + 2)};
    }
    // The difference counts the NUL itself, so 3 means that the flag and the method can be read.
    if (chunk.type != kPngiTXt || data.size() - keywordEnd < 3) return std::nullopt;
    const char flag = data[keywordEnd + 1];
    const char method = data[keywordEnd + 2];
    if ((flag != 0 && flag != 1) || method != 0) return std::nullopt;
    // Both the language tag and the translated keyword may be empty; two NULs then stand right
    // before the text.
    const auto languageEnd = data.find('\0', keywordEnd + 3);
    const auto translatedEnd =
        languageEnd == std::string_view::npos ? std::string_view::npos : data.find('\0', languageEnd + 1);
    if (translatedEnd == std::string_view::npos) return std::nullopt;
    return PngText{keyword, flag == 1, spanFrom(chunk.data, translatedEnd + 1)};
}

void collectPngBlock(const PngChunk& chunk, PngBlocks& blocks) {
    if (chunk.type == kPngeXIf) {
        // An eXIf chunk without data leaves the place open for a later one.
        if (blocks.exif.empty()) blocks.exif = chunk.data;
    } else if (chunk.type == kPngiCCP) {
        // A malformed iCCP chunk leaves an earlier profile in place.
        if (auto profile = readIccProfile(chunk.data)) blocks.iccProfile = profile;
    } else if (chunk.type == kPngtEXt || chunk.type == kPngzTXt || chunk.type == kPngiTXt) {
        // The limit counts the texts kept, not the text chunks seen.
        if (blocks.texts.size() >= kPngMaxMetadataTexts) return;
        const std::optional<PngText> text = readPngText(chunk);
        const std::optional<PngMetadataKind> kind = text ? findMetadataKind(text->keyword) : std::nullopt;
        if (kind) blocks.texts.push_back({*kind, *text});
    }
}

PngBlocks readPngBlocks(ByteSpan png) {
    struct Collector : PngHandler {
        PngBlocks blocks;
        WalkStep visitChunk(const PngChunk& chunk) override {
            collectPngBlock(chunk, blocks);
            return WalkStep::proceed;
        }
    } collector;
    walkPng(png, collector);
    // A member is not moved implicitly on return; without the move the texts would be copied.
    return std::move(collector.blocks);
}

std::optional<std::vector<std::uint8_t>> readPngRawProfile(ByteSpan bytes) {
    const std::string_view text = asChars(bytes);
    // In "\nexif\n 2\n4949" the search from 1 finds the newline after "exif", not the one before
    // it.
    std::size_t at = text.find('\n', 1);
    if (text.empty() || at == std::string_view::npos) return std::nullopt;
    at = text.find_first_not_of(std::string_view("\0 \n", 3), at + 1);
    if (at == std::string_view::npos) return std::nullopt;
    std::uint64_t length = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        length = length * 10 + static_cast<std::uint64_t>(text[at] - '0');
        // Testing after each digit also keeps the multiplication by ten from overflowing.
        if (length > text.size()) return std::nullopt; // more than the text can hold
    }
    ++at; // the separator after the count
    // A byte takes two digits, so 9 characters left allow a count of 4 at most; this also bounds
    // the reserve.
    if (at >= text.size() || length > (text.size() - at) / 2) return std::nullopt;
    std::vector<std::uint8_t> profile;
    profile.reserve(static_cast<std::size_t>(length));
    // Holds the first digit of a pair, or -1 between pairs, so a line break inside a pair does no
    // harm: '4' then '9' gives 4 * 16 + 9 = 73.
    int high = -1;
    for (; profile.size() < length; ++at) {
        if (at >= text.size() || text[at] == '\0') return std::nullopt;
        const int digit = hexDigit(text[at]);
        if (digit < 0) continue;
        if (high < 0) {
            high = digit;
        } else {
            profile.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return profile;
}
