// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// GIF block introducers and extension labels (GIF89a), and the application identifiers of
// the extensions that carry a loop count, XMP and an ICC profile.

#include <cstdint>
#include <string_view>

inline constexpr std::uint8_t kGifExtensionIntroducer = 0x21;
inline constexpr std::uint8_t kGifImageSeparator = 0x2C;
inline constexpr std::uint8_t kGifTrailer = 0x3B;

inline constexpr std::uint8_t kGifPlainTextLabel = 0x01;
inline constexpr std::uint8_t kGifGraphicControlLabel = 0xF9;
inline constexpr std::uint8_t kGifCommentLabel = 0xFE;
inline constexpr std::uint8_t kGifApplicationLabel = 0xFF;

inline constexpr std::string_view kGifNetscapeApplication = "NETSCAPE2.0";
inline constexpr std::string_view kGifAnimExtsApplication = "ANIMEXTS1.0";
inline constexpr std::string_view kGifXmpApplication = "XMP DataXMP";
inline constexpr std::string_view kGifIccApplication = "ICCRGBG1012";
