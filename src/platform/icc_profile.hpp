// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// What an embedded ICC profile tells about an image, read with Little CMS.
struct IccProfileSummary {
    std::optional<std::string> description; // the profile's description, UTF-8
    const char* colorModel = nullptr;       // "RGB", "Gray", "CMYK", "Lab", or nullptr
};

// Nothing when the bytes are no readable profile, or Little CMS, which is loaded on the first
// call, cannot be loaded.
std::optional<IccProfileSummary> readIccProfile(std::span<const std::uint8_t> profile);
