// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The numbers of the TIFF structure: field types with their sizes, and the tags the
// walkers and readers look at (TIFF 6.0, TIFF/EP, Exif 2.3, DNG 1.6, BigTIFF, CIPA DC-007).

#include <cstdint>

// Field types.
inline constexpr std::uint16_t kTiffTypeByte = 1;
inline constexpr std::uint16_t kTiffTypeAscii = 2;
inline constexpr std::uint16_t kTiffTypeShort = 3;
inline constexpr std::uint16_t kTiffTypeLong = 4;
inline constexpr std::uint16_t kTiffTypeRational = 5;
inline constexpr std::uint16_t kTiffTypeSignedByte = 6;
inline constexpr std::uint16_t kTiffTypeUndefined = 7;
inline constexpr std::uint16_t kTiffTypeSignedShort = 8;
inline constexpr std::uint16_t kTiffTypeSignedLong = 9;
inline constexpr std::uint16_t kTiffTypeSignedRational = 10;
inline constexpr std::uint16_t kTiffTypeFloat = 11;
inline constexpr std::uint16_t kTiffTypeDouble = 12;
inline constexpr std::uint16_t kTiffTypeIfd = 13;
inline constexpr std::uint16_t kTiffTypeLong8 = 16;       // BigTIFF
inline constexpr std::uint16_t kTiffTypeSignedLong8 = 17; // BigTIFF
inline constexpr std::uint16_t kTiffTypeIfd8 = 18;        // BigTIFF

// The bytes one value of the type takes; 0 for a type TIFF does not define.
constexpr std::uint64_t tiffTypeSize(std::uint16_t type) {
    switch (type) {
    case kTiffTypeByte:
    case kTiffTypeAscii:
    case kTiffTypeSignedByte:
    case kTiffTypeUndefined: return 1;
    case kTiffTypeShort:
    case kTiffTypeSignedShort: return 2;
    case kTiffTypeLong:
    case kTiffTypeSignedLong:
    case kTiffTypeFloat:
    case kTiffTypeIfd: return 4;
    case kTiffTypeRational:
    case kTiffTypeSignedRational:
    case kTiffTypeDouble:
    case kTiffTypeLong8:
    case kTiffTypeSignedLong8:
    case kTiffTypeIfd8: return 8;
    default: return 0;
    }
}

// Header magic numbers after the byte-order mark.
inline constexpr std::uint16_t kTiffMagicClassic = 42;
inline constexpr std::uint16_t kTiffMagicBig = 43;
inline constexpr std::uint16_t kTiffMagicOlympusRO = 0x4F52; // "RO" of an ORF, read in the file's order
inline constexpr std::uint16_t kTiffMagicOlympusRS = 0x5352; // "RS" of an ORF
inline constexpr std::uint16_t kTiffMagicPanasonic = 0x0055; // RW2, RWL

// Directory layout: classic TIFF and BigTIFF.
inline constexpr std::uint64_t kTiffEntrySize = 12;
inline constexpr std::uint64_t kBigTiffEntrySize = 20;

// Tags.
inline constexpr std::uint16_t kTiffTagNewSubfileType = 254;
inline constexpr std::uint16_t kTiffTagImageWidth = 256;
inline constexpr std::uint16_t kTiffTagImageLength = 257;
inline constexpr std::uint16_t kTiffTagBitsPerSample = 258;
inline constexpr std::uint16_t kTiffTagCompression = 259;
inline constexpr std::uint16_t kTiffTagPhotometricInterpretation = 262;
inline constexpr std::uint16_t kTiffTagImageDescription = 270;
inline constexpr std::uint16_t kTiffTagMake = 271;
inline constexpr std::uint16_t kTiffTagModel = 272;
inline constexpr std::uint16_t kTiffTagStripOffsets = 273;
inline constexpr std::uint16_t kTiffTagOrientation = 274;
inline constexpr std::uint16_t kTiffTagSamplesPerPixel = 277;
inline constexpr std::uint16_t kTiffTagStripByteCounts = 279;
inline constexpr std::uint16_t kTiffTagXResolution = 282;
inline constexpr std::uint16_t kTiffTagYResolution = 283;
inline constexpr std::uint16_t kTiffTagResolutionUnit = 296;
inline constexpr std::uint16_t kTiffTagTileOffsets = 324;
inline constexpr std::uint16_t kTiffTagTileByteCounts = 325;
inline constexpr std::uint16_t kTiffTagSubIfds = 330;
inline constexpr std::uint16_t kTiffTagExtraSamples = 338;
inline constexpr std::uint16_t kTiffTagJpegInterchangeFormat = 513;
inline constexpr std::uint16_t kTiffTagJpegInterchangeFormatLength = 514;
inline constexpr std::uint16_t kTiffTagXmlPacket = 700;
inline constexpr std::uint16_t kTiffTagIptc = 33723;
inline constexpr std::uint16_t kTiffTagImageResources = 34377;
inline constexpr std::uint16_t kTiffTagExifIfd = 34665;
inline constexpr std::uint16_t kTiffTagIccProfile = 34675;
inline constexpr std::uint16_t kTiffTagGpsIfd = 34853;
inline constexpr std::uint16_t kTiffTagMakerNote = 37500;
inline constexpr std::uint16_t kTiffTagInteroperabilityIfd = 40965;
inline constexpr std::uint16_t kTiffTagDngVersion = 50706;
inline constexpr std::uint16_t kTiffTagDngPrivateData = 50740;
inline constexpr std::uint16_t kTiffTagDefaultCropOrigin = 50719;
inline constexpr std::uint16_t kTiffTagDefaultCropSize = 50720;

// The multi-picture format's index (CIPA DC-007), a TIFF directory of its own.
inline constexpr std::uint16_t kMpfTagVersion = 0xB000;
inline constexpr std::uint16_t kMpfTagNumberOfImages = 0xB001;
inline constexpr std::uint16_t kMpfTagEntries = 0xB002;
inline constexpr std::uint64_t kMpfEntrySize = 16;
