// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/jp2_header.hpp"

#include "formats/isobmff_walker.hpp"

#include <cmath>
#include <string_view>

using namespace std::string_view_literals;

namespace {

// JPEG 2000 files are laid out in the boxes of the ISO base media format; the payload of the
// first box of the type among those laid end to end in the span.
std::optional<ByteSpan> findBox(ByteSpan boxes, std::string_view type) {
    const std::optional<IsoBox> box = findIsoBox(boxes, type);
    if (!box) return std::nullopt;
    return box->payload;
}

// Numerator and denominator (2 bytes each) of the vertical, then the horizontal resolution,
// then their signed decimal exponents (1 byte each).
std::optional<Jp2Resolution> readResolution(ByteSpan resolutionBoxes, std::string_view type) {
    const std::optional<ByteSpan> box = findBox(resolutionBoxes, type);
    if (!box) return std::nullopt;
    ByteCursor cursor{*box, 0, ByteOrder::bigEndian};
    const auto verticalNumerator = takeU16(cursor);
    const auto verticalDenominator = takeU16(cursor);
    const auto horizontalNumerator = takeU16(cursor);
    const auto horizontalDenominator = takeU16(cursor);
    const auto verticalExponent = takeU8(cursor);
    const auto horizontalExponent = takeU8(cursor);
    if (!verticalNumerator || !verticalDenominator || !horizontalNumerator ||
        !horizontalDenominator || !verticalExponent || !horizontalExponent ||
        *verticalDenominator == 0 || *horizontalDenominator == 0)
        return std::nullopt;
    const auto scale = [](std::uint16_t numerator, std::uint16_t denominator,
                          std::uint8_t exponent) {
        return double(numerator) / double(denominator) *
               std::pow(10.0, static_cast<std::int8_t>(exponent));
    };
    return Jp2Resolution{scale(*verticalNumerator, *verticalDenominator, *verticalExponent),
                         scale(*horizontalNumerator, *horizontalDenominator, *horizontalExponent)};
}

void readColourSpecification(ByteSpan payload, Jp2Header& header) {
    ByteCursor cursor{payload, 0, ByteOrder::bigEndian};
    const auto method = takeU8(cursor);
    if (!method || !skip(cursor, 2)) return; // precedence, approximation
    header.colourMethod = *method;
    if (*method == kJp2ColourEnumerated) {
        header.enumeratedColourSpace = takeU32(cursor).value_or(0);
    } else if (*method == kJp2ColourRestrictedIcc || *method == kJp2ColourAnyIcc) {
        header.iccProfile = spanFrom(payload, cursor.at);
    }
}

} // namespace

std::optional<Jp2Header> readJp2Header(ByteSpan bytes) {
    const std::optional<ByteSpan> jp2h = findBox(bytes, "jp2h"sv);
    if (!jp2h) return std::nullopt;
    const std::optional<ByteSpan> ihdr = findBox(*jp2h, "ihdr"sv);
    if (!ihdr) return std::nullopt;
    ByteCursor cursor{*ihdr, 0, ByteOrder::bigEndian};
    const auto height = takeU32(cursor);
    const auto width = takeU32(cursor);
    const auto components = takeU16(cursor);
    const auto bits = takeU8(cursor);
    if (!height || !width || !components || !bits) return std::nullopt;
    Jp2Header header{*height, *width, *components,  *bits,       std::nullopt,
                     0,       {},     std::nullopt, std::nullopt};
    // The first colour specification is the one a reader uses.
    if (const std::optional<ByteSpan> colr = findBox(*jp2h, "colr"sv))
        readColourSpecification(*colr, header);
    if (const std::optional<ByteSpan> res = findBox(*jp2h, "res "sv)) {
        header.captureResolution = readResolution(*res, "resc"sv);
        header.displayResolution = readResolution(*res, "resd"sv);
    }
    return header;
}
