// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// RIFF and WebP chunk ids (RIFF, WebP container specification).

#include <string_view>

inline constexpr std::string_view kRiffId = "RIFF";
inline constexpr std::string_view kRiffWebPForm = "WEBP";
inline constexpr std::string_view kWebPVP8 = "VP8 ";
inline constexpr std::string_view kWebPVP8L = "VP8L";
inline constexpr std::string_view kWebPVP8X = "VP8X";
inline constexpr std::string_view kWebPALPH = "ALPH";
inline constexpr std::string_view kWebPANIM = "ANIM";
inline constexpr std::string_view kWebPANMF = "ANMF";
inline constexpr std::string_view kWebPICCP = "ICCP";
inline constexpr std::string_view kWebPEXIF = "EXIF";
inline constexpr std::string_view kWebPXMP = "XMP ";
