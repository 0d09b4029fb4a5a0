// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// JPEG marker codes (ITU T.81, T.871, and the application segments of Exif, XMP, ICC,
// MPF and Photoshop), and the identifiers that open application segments.

#include <cstdint>
#include <string_view>

inline constexpr std::uint8_t kJpegMarkerPrefix = 0xFF;
inline constexpr std::uint8_t kJpegTEM = 0x01;
inline constexpr std::uint8_t kJpegSOF0 = 0xC0;
inline constexpr std::uint8_t kJpegDHT = 0xC4;
inline constexpr std::uint8_t kJpegJPG = 0xC8;
inline constexpr std::uint8_t kJpegDAC = 0xCC;
inline constexpr std::uint8_t kJpegSOF15 = 0xCF;
inline constexpr std::uint8_t kJpegRST0 = 0xD0;
inline constexpr std::uint8_t kJpegRST7 = 0xD7;
inline constexpr std::uint8_t kJpegSOI = 0xD8;
inline constexpr std::uint8_t kJpegEOI = 0xD9;
inline constexpr std::uint8_t kJpegSOS = 0xDA;
inline constexpr std::uint8_t kJpegAPP0 = 0xE0;
inline constexpr std::uint8_t kJpegAPP1 = 0xE1;
inline constexpr std::uint8_t kJpegAPP2 = 0xE2;
inline constexpr std::uint8_t kJpegAPP13 = 0xED;
inline constexpr std::uint8_t kJpegAPP14 = 0xEE;
inline constexpr std::uint8_t kJpegCOM = 0xFE;

// Identifiers at the start of application segments' payloads.
inline constexpr std::string_view kJpegJfifIdentifier{"JFIF\0", 5};                   // APP0
inline constexpr std::string_view kJpegExifIdentifier{"Exif\0\0", 6};                 // APP1
inline constexpr std::string_view kJpegXmpIdentifier{"http://ns.adobe.com/xap/1.0/\0", 29}; // APP1
inline constexpr std::string_view kJpegExtendedXmpIdentifier{"http://ns.adobe.com/xmp/extension/\0", 35}; // APP1
inline constexpr std::string_view kJpegIccIdentifier{"ICC_PROFILE\0", 12};            // APP2
inline constexpr std::string_view kJpegMpfIdentifier{"MPF\0", 4};                     // APP2
inline constexpr std::string_view kJpegPhotoshopIdentifier{"Photoshop 3.0\0", 14};    // APP13
inline constexpr std::string_view kJpegAdobeIdentifier{"Adobe", 5};                   // APP14

// Markers that stand alone, with no length and no payload: TEM, RST0 to RST7, SOI, EOI.
constexpr bool isStandaloneJpegMarker(std::uint8_t marker) {
    return marker == kJpegTEM || (marker >= kJpegRST0 && marker <= kJpegEOI);
}

// SOF0 to SOF15, less DHT, JPG and DAC, which share the range.
constexpr bool isJpegStartOfFrame(std::uint8_t marker) {
    return marker >= kJpegSOF0 && marker <= kJpegSOF15 && marker != kJpegDHT && marker != kJpegJPG &&
           marker != kJpegDAC;
}

// SOF2, SOF6, SOF10 and SOF14.
constexpr bool isJpegProgressive(std::uint8_t marker) {
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}
