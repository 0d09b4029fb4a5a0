// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The PNG signature and chunk types (PNG 3rd edition, APNG, eXIf).

#include <string_view>

// Names the signature and the chunk types as string views, so that walkPng can match the signature
// against the file's first bytes and chunk readers can compare a PngChunk's type directly.
inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1A\n", 8};

// Case is part of a type: a capital first letter marks a chunk decoders must understand, as in
// these four.
inline constexpr std::string_view kPngIHDR = "IHDR";
inline constexpr std::string_view kPngPLTE = "PLTE";
inline constexpr std::string_view kPngIDAT = "IDAT";
// walkPng ends after this chunk, whatever bytes follow it.
inline constexpr std::string_view kPngIEND = "IEND";
inline constexpr std::string_view kPngtRNS = "tRNS";
inline constexpr std::string_view kPnggAMA = "gAMA";
inline constexpr std::string_view kPngcHRM = "cHRM";
inline constexpr std::string_view kPngsRGB = "sRGB";
inline constexpr std::string_view kPngiCCP = "iCCP";
inline constexpr std::string_view kPngtEXt = "tEXt";
inline constexpr std::string_view kPngzTXt = "zTXt";
inline constexpr std::string_view kPngiTXt = "iTXt";
inline constexpr std::string_view kPngpHYs = "pHYs";
inline constexpr std::string_view kPngtIME = "tIME";
inline constexpr std::string_view kPngeXIf = "eXIf";
inline constexpr std::string_view kPngacTL = "acTL"; // animation control
inline constexpr std::string_view kPngfcTL = "fcTL"; // frame control
inline constexpr std::string_view kPngfdAT = "fdAT"; // frame data
