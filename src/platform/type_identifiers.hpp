// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The uniform type identifiers the service reports, each spelled here once: the format
// table (file_type.cpp), the readers and the raw-image rules name them by these constants,
// so that a misspelt identifier does not compile instead of routing a file elsewhere.

// Still images.
inline constexpr char kTypeJPEG[] = "public.jpeg";
inline constexpr char kTypePNG[] = "public.png";
inline constexpr char kTypeGIF[] = "com.compuserve.gif";
inline constexpr char kTypeWebP[] = "org.webmproject.webp";
inline constexpr char kTypeTIFF[] = "public.tiff";
inline constexpr char kTypeBMP[] = "com.microsoft.bmp";
inline constexpr char kTypePSD[] = "com.adobe.photoshop-image";
inline constexpr char kTypeJPEG2000[] = "public.jpeg-2000";
inline constexpr char kTypeJpegXl[] = "public.jpeg-xl";
inline constexpr char kTypeHEIC[] = "public.heic";
inline constexpr char kTypeHEIF[] = "public.heif";
inline constexpr char kTypeAVIF[] = "public.avif";
inline constexpr char kTypeICO[] = "com.microsoft.ico";
inline constexpr char kTypeCUR[] = "com.microsoft.cur";
inline constexpr char kTypeICNS[] = "com.apple.icns";
inline constexpr char kTypeOpenEXR[] = "com.ilm.openexr-image";
inline constexpr char kTypeRadiance[] = "public.radiance";
inline constexpr char kTypePBM[] = "public.pbm";
inline constexpr char kTypeTGA[] = "com.truevision.tga-image";

// Camera raw formats with a signature of their own.
inline constexpr char kTypeCr2[] = "com.canon.cr2-raw-image";
inline constexpr char kTypeCr3[] = "com.canon.cr3-raw-image";
inline constexpr char kTypeCrw[] = "com.canon.crw-raw-image";
inline constexpr char kTypeOrf[] = "com.olympus.raw-image";
inline constexpr char kTypeRw2[] = "com.panasonic.rw2-raw-image";
inline constexpr char kTypeRaf[] = "com.fuji.raw-image";
inline constexpr char kTypeMrw[] = "com.konicaminolta.raw-image";
inline constexpr char kTypePhaseOne[] = "com.phaseone.raw-image";

// Camera raw formats laid out as TIFF, told apart after the TIFF is read.
inline constexpr char kTypeDNG[] = "com.adobe.raw-image";
inline constexpr char kTypeArw[] = "com.sony.arw-raw-image";
inline constexpr char kTypeSr2[] = "com.sony.sr2-raw-image";
inline constexpr char kTypeSrf[] = "com.sony.raw-image";
inline constexpr char kTypeNef[] = "com.nikon.raw-image";
inline constexpr char kTypeNrw[] = "com.nikon.nrw-raw-image";
inline constexpr char kTypePef[] = "com.pentax.raw-image";
inline constexpr char kTypeSrw[] = "com.samsung.raw-image";
inline constexpr char kType3fr[] = "com.hasselblad.3fr-raw-image";
inline constexpr char kTypeFff[] = "com.hasselblad.fff-raw-image";
inline constexpr char kTypeLeaf[] = "com.leafamerica.raw-image";
inline constexpr char kTypeKodak[] = "com.kodak.raw-image";
inline constexpr char kTypeEpson[] = "com.epson.raw-image";
