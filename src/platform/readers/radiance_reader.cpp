// SPDX-License-Identifier: GPL-2.0-or-later
// Radiance pictures: the size from the resolution line. Each pixel is an 8-bit mantissa per
// channel with a shared 8-bit exponent, which decodes to floating-point samples, so the
// image is stated as one of 32-bit float RGB samples without alpha. A picture of CIE XYZ
// samples ("32-bit_rle_xyze") states no colour model.

#include <optional>

#include "formats/radiance_header.hpp"
#include "platform/property_keys.hpp"
#include "platform/readers/file_readers.hpp"
#include "platform/readers/image_basics.hpp"

using namespace std::string_view_literals;

namespace {

constexpr std::int64_t kDecodedSampleBits = 32;
constexpr std::string_view kRgbeFormat = "32-bit_rle_rgbe"sv;

} // namespace

FileReading readRadianceFile(ByteSpan bytes) {
    FileReading file{kTypeRadiance, {}, {}};
    const std::optional<RadianceHeader> header = readRadianceHeader(bytes);
    if (!header) return file;
    const bool rgb = header->format.empty() || header->format == kRgbeFormat;
    addImageBasics({.width = header->width,
                    .height = header->height,
                    .depth = kDecodedSampleBits,
                    .colorModel = rgb ? kCGImagePropertyColorModelRGB : nullptr,
                    .hasAlpha = false,
                    .isFloat = true},
                   file.images.emplace_back().properties);
    return file;
}
