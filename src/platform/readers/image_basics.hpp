// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: the properties that formats without Exif state in their own
// headers (size, sample depth, colour model, alpha, float samples), added in one way by
// every reader of such a format, and those of a PNG or JPEG 2000 stream held inside an
// icon file.

#include <cstdint>
#include <optional>

#include "formats/byte_cursor.hpp"
#include "platform/metadata_value.hpp"

struct ImageBasics {
    std::uint64_t width = 0; // with the height, left out when either is 0
    std::uint64_t height = 0;
    std::optional<std::int64_t> depth; // bits per sample
    const char* colorModel = nullptr;
    std::optional<bool> hasAlpha;
    bool isFloat = false; // IsFloat is stated only when true
};

void addImageBasics(const ImageBasics& basics, MetadataValue::Dictionary& properties);

// The basics of a PNG stream or a JP2 file from its own header; nothing when the bytes are
// neither.
std::optional<ImageBasics> readEmbeddedImageBasics(ByteSpan bytes);

// The bits one sample of a largest value takes: 8 for 255, 16 for 65535, 10 for 1023.
std::int64_t findSampleBits(std::uint32_t maxValue);
