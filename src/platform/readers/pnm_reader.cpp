// SPDX-License-Identifier: GPL-2.0-or-later
// Netpbm images (PBM, PGM, PPM, their float maps, and PAM): the size, the bits of the
// largest sample value, and the colour model and alpha the kind of map or a PAM's tuple
// type tells. Netpbm files carry no other metadata.

#include <optional>

#include "formats/pnm_header.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/readers/image_basics.hpp"

using namespace std::string_view_literals;

namespace {

constexpr std::int64_t kFloatSampleBits = 32;

struct Channels {
    const char* colorModel;
    bool hasAlpha;
};

struct KindChannels {
    PnmKind kind;
    Channels channels;
};

constexpr KindChannels kKindChannels[] = {
    {PnmKind::bitmap, {kCGImagePropertyColorModelGray, false}},
    {PnmKind::graymap, {kCGImagePropertyColorModelGray, false}},
    {PnmKind::pixmap, {kCGImagePropertyColorModelRGB, false}},
    {PnmKind::floatGray, {kCGImagePropertyColorModelGray, false}},
    {PnmKind::floatColor, {kCGImagePropertyColorModelRGB, false}},
};

// The tuple types Netpbm defines; a PAM without one is read by its depth alone.
struct TupleTypeChannels {
    std::string_view tupleType;
    std::uint32_t depth;
    Channels channels;
};

constexpr TupleTypeChannels kTupleTypes[] = {
    {"BLACKANDWHITE"sv, 1, {kCGImagePropertyColorModelGray, false}},
    {"GRAYSCALE"sv, 1, {kCGImagePropertyColorModelGray, false}},
    {"RGB"sv, 3, {kCGImagePropertyColorModelRGB, false}},
    {"BLACKANDWHITE_ALPHA"sv, 2, {kCGImagePropertyColorModelGray, true}},
    {"GRAYSCALE_ALPHA"sv, 2, {kCGImagePropertyColorModelGray, true}},
    {"RGB_ALPHA"sv, 4, {kCGImagePropertyColorModelRGB, true}},
};

std::optional<Channels> findChannels(const PnmHeader& header) {
    if (header.kind != PnmKind::arbitrary) {
        for (const KindChannels& entry : kKindChannels) {
            if (entry.kind == header.kind) return entry.channels;
        }
        return std::nullopt;
    }
    for (const TupleTypeChannels& entry : kTupleTypes) {
        const bool byName = entry.tupleType == header.tupleType;
        const bool byDepth = header.tupleType.empty() && entry.depth == header.depth;
        if (byName || byDepth) return entry.channels;
    }
    return std::nullopt;
}

} // namespace

FileReading readNetpbmFile(ByteSpan bytes) {
    FileReading file{kTypePBM, {}, {}};
    const std::optional<PnmHeader> header = readPnmHeader(bytes);
    if (!header) return file;
    const bool isFloat = header->kind == PnmKind::floatGray || header->kind == PnmKind::floatColor;
    const std::optional<Channels> channels = findChannels(*header);
    addImageBasics({.width = header->width,
                    .height = header->height,
                    .depth = isFloat ? kFloatSampleBits : findSampleBits(header->maxValue),
                    .colorModel = channels ? channels->colorModel : nullptr,
                    .hasAlpha = channels ? std::optional<bool>(channels->hasAlpha) : std::nullopt,
                    .isFloat = isFloat},
                   file.images.emplace_back().properties);
    return file;
}
