// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/jxl_header.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "formats/isobmff_boxes.hpp"

using namespace std::string_view_literals;

namespace {

constexpr std::string_view kCodestreamSignature = "\xFF\x0A"sv;
constexpr std::string_view kContainerSignature = "\0\0\0\x0CJXL \r\n\x87\n"sv;
// The high bit of a 'jxlp' box's index marks the codestream's last piece.
constexpr std::uint32_t kLastPiece = 0x80000000;

// The codestream's pieces in order: the whole file, the contents of a 'jxlc' box, or those
// of the 'jxlp' boxes after their index. A box that runs past the end of the file is cut
// there and ends the walk.
std::vector<ByteSpan> findCodestreamPieces(ByteSpan bytes) {
    if (matchesAt(bytes, 0, kCodestreamSignature)) return {bytes};
    if (!matchesAt(bytes, 0, kContainerSignature)) return {};
    std::vector<ByteSpan> pieces;
    ByteCursor cursor{bytes};
    while (remaining(cursor) >= 8) {
        const std::uint64_t start = cursor.at;
        std::uint64_t size = *takeU32(cursor);
        const std::optional<ByteSpan> type = takeSpan(cursor, 4);
        if (size == 1) {
            const std::optional<std::uint64_t> large = takeU64(cursor);
            if (!large) break;
            size = *large;
        } else if (size == 0) {
            size = bytes.size() - start;
        }
        const std::uint64_t header = cursor.at - start;
        if (size < header) break;
        const ByteSpan rest = spanFrom(bytes, cursor.at);
        const ByteSpan contents = rest.first(
            static_cast<std::size_t>(std::min<std::uint64_t>(size - header, rest.size())));
        if (asChars(*type) == kBoxJxlCodestream)
            return pieces.empty() ? std::vector{contents} : pieces;
        if (asChars(*type) == kBoxJxlPartialCodestream) {
            const std::optional<std::uint32_t> index = readU32(contents, 0, ByteOrder::bigEndian);
            if (!index) break;
            pieces.push_back(contents.subspan(4));
            if (*index & kLastPiece) break;
        }
        if (!skip(cursor, size - header)) break;
    }
    return pieces;
}

// Bits, least significant first, across the pieces.
struct BitReader {
    const std::vector<ByteSpan>& pieces;
    std::size_t piece = 0;
    std::size_t byte = 0;
    unsigned bit = 0;
};

std::optional<std::uint32_t> takeBits(BitReader& reader, unsigned count) {
    std::uint32_t value = 0;
    for (unsigned k = 0; k < count; ++k) {
        while (reader.piece < reader.pieces.size() &&
               reader.byte >= reader.pieces[reader.piece].size()) {
            ++reader.piece;
            reader.byte = 0;
        }
        if (reader.piece == reader.pieces.size()) return std::nullopt;
        const std::uint8_t byte = reader.pieces[reader.piece][reader.byte];
        value |= static_cast<std::uint32_t>((byte >> reader.bit) & 1u) << k;
        if (++reader.bit == 8) {
            reader.bit = 0;
            ++reader.byte;
        }
    }
    return value;
}

std::optional<bool> takeBool(BitReader& reader) {
    const std::optional<std::uint32_t> bit = takeBits(reader, 1);
    if (!bit) return std::nullopt;
    return *bit != 0;
}

// One of the four ways a U32 field may be stored: a fixed value (no bits), or bits and an
// offset added to them.
struct U32Choice {
    unsigned bits;
    std::uint32_t offset;
};
using U32Field = U32Choice[4];

// A U32 field: two bits choose the way, then its bits follow.
std::optional<std::uint32_t> takeU32(BitReader& reader, const U32Field& field) {
    const std::optional<std::uint32_t> selector = takeBits(reader, 2);
    if (!selector) return std::nullopt;
    const U32Choice& choice = field[*selector];
    const std::optional<std::uint32_t> bits = takeBits(reader, choice.bits);
    if (!bits) return std::nullopt;
    return *bits + choice.offset; // the largest, 30 bits and 1, fits
}

constexpr U32Field kImageSize = {{9, 1}, {13, 1}, {18, 1}, {30, 1}};
constexpr U32Field kPreviewSizeDiv8 = {{0, 16}, {0, 32}, {5, 1}, {9, 33}};
constexpr U32Field kPreviewSize = {{6, 1}, {8, 65}, {10, 321}, {12, 1345}};
constexpr U32Field kTicksNumerator = {{0, 100}, {0, 1000}, {10, 1}, {30, 1}};
constexpr U32Field kTicksDenominator = {{0, 1}, {0, 1001}, {8, 1}, {10, 1}};
constexpr U32Field kLoops = {{0, 0}, {3, 0}, {16, 0}, {32, 0}};
constexpr U32Field kIntegerBits = {{0, 8}, {0, 10}, {0, 12}, {6, 1}};
constexpr U32Field kFloatBits = {{0, 32}, {0, 16}, {0, 24}, {6, 1}};
constexpr U32Field kExtraChannels = {{0, 0}, {0, 1}, {4, 2}, {12, 1}};
constexpr U32Field kEnum = {{0, 0}, {0, 1}, {4, 2}, {6, 18}};
constexpr U32Field kDimensionShift = {{0, 0}, {0, 3}, {0, 4}, {3, 1}};
constexpr U32Field kNameLength = {{0, 0}, {4, 0}, {5, 16}, {10, 48}};
constexpr U32Field kCfaChannel = {{0, 1}, {2, 0}, {4, 3}, {8, 19}};

constexpr std::uint32_t kExtraChannelAlpha = 0;
constexpr std::uint32_t kExtraChannelSpotColour = 2;
constexpr std::uint32_t kExtraChannelCfa = 5;
constexpr std::uint32_t kColourSpaceGrey = 1;

// The widths a fixed aspect ratio gives the height, numerator over denominator, for the
// ratios 1 to 7.
constexpr std::uint32_t kAspectRatios[7][2] = {{1, 1},  {12, 10}, {4, 3}, {3, 2},
                                               {16, 9}, {5, 4},   {2, 1}};

struct Size {
    std::uint32_t width;
    std::uint32_t height;
};

std::optional<Size> takeSizeHeader(BitReader& reader) {
    const std::optional<bool> small = takeBool(reader);
    if (!small) return std::nullopt;
    const auto takeLength = [&]() -> std::optional<std::uint32_t> {
        if (!*small) return takeU32(reader, kImageSize);
        const std::optional<std::uint32_t> eighths = takeBits(reader, 5);
        if (!eighths) return std::nullopt;
        return (*eighths + 1) * 8;
    };
    const std::optional<std::uint32_t> height = takeLength();
    const std::optional<std::uint32_t> ratio = height ? takeBits(reader, 3) : std::nullopt;
    if (!ratio) return std::nullopt;
    if (*ratio != 0) {
        const auto [numerator, denominator] = kAspectRatios[*ratio - 1];
        return Size{static_cast<std::uint32_t>(std::uint64_t{*height} * numerator / denominator),
                    *height};
    }
    const std::optional<std::uint32_t> width = takeLength();
    if (!width) return std::nullopt;
    return Size{*width, *height};
}

// A preview's size only takes bits here.
bool skipPreviewHeader(BitReader& reader) {
    const std::optional<bool> div8 = takeBool(reader);
    if (!div8) return false;
    const U32Field& length = *div8 ? kPreviewSizeDiv8 : kPreviewSize;
    const std::optional<std::uint32_t> height = takeU32(reader, length);
    const std::optional<std::uint32_t> ratio = height ? takeBits(reader, 3) : std::nullopt;
    if (!ratio) return false;
    return *ratio != 0 || takeU32(reader, length);
}

bool skipAnimationHeader(BitReader& reader) {
    return takeU32(reader, kTicksNumerator) && takeU32(reader, kTicksDenominator) &&
           takeU32(reader, kLoops) && takeBool(reader);
}

// The bits per sample, integer or floating point; nothing for a depth the format does not
// allow.
std::optional<std::uint32_t> takeBitDepth(BitReader& reader) {
    const std::optional<bool> floating = takeBool(reader);
    if (!floating) return std::nullopt;
    const std::optional<std::uint32_t> bits =
        takeU32(reader, *floating ? kFloatBits : kIntegerBits);
    if (!bits) return std::nullopt;
    if (!*floating) return *bits <= 31 ? bits : std::nullopt;
    const std::optional<std::uint32_t> exponent = takeBits(reader, 4);
    if (!exponent) return std::nullopt;
    const std::uint32_t exponentBits = *exponent + 1;
    const bool valid = exponentBits >= 2 && exponentBits <= 8 && *bits >= exponentBits + 3 &&
                       *bits <= exponentBits + 24;
    return valid ? bits : std::nullopt;
}

struct ExtraChannel {
    std::uint32_t type = kExtraChannelAlpha;
    std::uint32_t bitsPerSample = 8;
};

std::optional<ExtraChannel> takeExtraChannel(BitReader& reader) {
    const std::optional<bool> allDefault = takeBool(reader);
    if (!allDefault) return std::nullopt;
    if (*allDefault) return ExtraChannel{};
    const std::optional<std::uint32_t> type = takeU32(reader, kEnum);
    const std::optional<std::uint32_t> bits = type ? takeBitDepth(reader) : std::nullopt;
    const std::optional<std::uint32_t> shift =
        bits ? takeU32(reader, kDimensionShift) : std::nullopt;
    const std::optional<std::uint32_t> name = shift ? takeU32(reader, kNameLength) : std::nullopt;
    if (!name) return std::nullopt;
    for (std::uint32_t k = 0; k < *name; ++k) {
        if (!takeBits(reader, 8)) return std::nullopt;
    }
    bool complete = true;
    if (*type == kExtraChannelAlpha) complete = takeBool(reader).has_value(); // associated
    if (*type == kExtraChannelSpotColour) complete = takeBits(reader, 32) && takeBits(reader, 32);
    if (*type == kExtraChannelCfa) complete = takeU32(reader, kCfaChannel).has_value();
    if (!complete) return std::nullopt;
    return ExtraChannel{*type, *bits};
}

// The image metadata after the size header, up to the colour space.
std::optional<JxlHeader> takeImageMetadata(BitReader& reader, Size size) {
    JxlHeader header;
    header.width = size.width;
    header.height = size.height;
    const std::optional<bool> allDefault = takeBool(reader);
    if (!allDefault) return std::nullopt;
    if (*allDefault) {
        header.colorChannels = 3;
        return header;
    }
    const std::optional<bool> extraFields = takeBool(reader);
    if (!extraFields) return std::nullopt;
    if (*extraFields) {
        const std::optional<std::uint32_t> orientation = takeBits(reader, 3);
        if (!orientation) return std::nullopt;
        header.orientation = static_cast<int>(*orientation) + 1;
        const std::optional<bool> intrinsicSize = takeBool(reader);
        if (!intrinsicSize || (*intrinsicSize && !takeSizeHeader(reader))) return std::nullopt;
        const std::optional<bool> preview = takeBool(reader);
        if (!preview || (*preview && !skipPreviewHeader(reader))) return std::nullopt;
        const std::optional<bool> animation = takeBool(reader);
        if (!animation || (*animation && !skipAnimationHeader(reader))) return std::nullopt;
    }
    const std::optional<std::uint32_t> bits = takeBitDepth(reader);
    const std::optional<bool> buffer16 = bits ? takeBool(reader) : std::nullopt;
    const std::optional<std::uint32_t> channels =
        buffer16 ? takeU32(reader, kExtraChannels) : std::nullopt;
    if (!channels) return std::nullopt;
    header.bitsPerSample = *bits;
    for (std::uint32_t k = 0; k < *channels; ++k) {
        const std::optional<ExtraChannel> channel = takeExtraChannel(reader);
        if (!channel) return std::nullopt;
        if (channel->type == kExtraChannelAlpha && header.alphaBits == 0)
            header.alphaBits = channel->bitsPerSample;
    }
    // Whether the samples are XYB-encoded, then the colour encoding: its colour space is
    // stated whether or not an ICC profile follows.
    const std::optional<bool> xyb = takeBool(reader);
    const std::optional<bool> defaultColour = xyb ? takeBool(reader) : std::nullopt;
    if (!defaultColour) return header;
    if (*defaultColour) {
        header.colorChannels = 3;
        return header;
    }
    const std::optional<bool> icc = takeBool(reader);
    const std::optional<std::uint32_t> space = icc ? takeU32(reader, kEnum) : std::nullopt;
    if (space) header.colorChannels = *space == kColourSpaceGrey ? 1 : 3;
    return header;
}

} // namespace

std::optional<JxlHeader> readJxlHeader(ByteSpan bytes) {
    const std::vector<ByteSpan> pieces = findCodestreamPieces(bytes);
    BitReader reader{pieces};
    if (takeBits(reader, 16) != 0x0AFFu) return std::nullopt;
    const std::optional<Size> size = takeSizeHeader(reader);
    if (!size) return std::nullopt;
    return takeImageMetadata(reader, *size);
}
