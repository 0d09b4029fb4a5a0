// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// ISO base media file format box types (ISO/IEC 14496-12), the HEIF item and property
// boxes (ISO/IEC 23008-12), and the boxes and user types of the formats built on them
// (JPEG XL, Canon CR3).

#include <array>
#include <cstdint>
#include <string_view>

inline constexpr std::string_view kBoxFileType = "ftyp";
inline constexpr std::string_view kBoxMovie = "moov";
inline constexpr std::string_view kBoxTrack = "trak";
inline constexpr std::string_view kBoxMedia = "mdia";
inline constexpr std::string_view kBoxMediaInformation = "minf";
inline constexpr std::string_view kBoxSampleTable = "stbl";
inline constexpr std::string_view kBoxSampleDescription = "stsd";
inline constexpr std::string_view kBoxTrackHeader = "tkhd";
inline constexpr std::string_view kBoxMediaData = "mdat";
inline constexpr std::string_view kBoxUuid = "uuid";
inline constexpr std::string_view kBoxUserData = "udta";
inline constexpr std::string_view kBoxDataInformation = "dinf";
inline constexpr std::string_view kBoxEdits = "edts";

// HEIF: the meta box and what it holds.
inline constexpr std::string_view kBoxMeta = "meta";
inline constexpr std::string_view kBoxHandler = "hdlr";
inline constexpr std::string_view kBoxPrimaryItem = "pitm";
inline constexpr std::string_view kBoxItemInfo = "iinf";
inline constexpr std::string_view kBoxItemInfoEntry = "infe";
inline constexpr std::string_view kBoxItemLocation = "iloc";
inline constexpr std::string_view kBoxItemReference = "iref";
inline constexpr std::string_view kBoxItemProperties = "iprp";
inline constexpr std::string_view kBoxItemPropertyContainer = "ipco";
inline constexpr std::string_view kBoxItemPropertyAssociation = "ipma";
inline constexpr std::string_view kBoxItemData = "idat";

// HEIF item properties.
inline constexpr std::string_view kPropertyImageSpatialExtents = "ispe";
inline constexpr std::string_view kPropertyImageRotation = "irot";
inline constexpr std::string_view kPropertyImageMirroring = "imir";
inline constexpr std::string_view kPropertyPixelInformation = "pixi";
inline constexpr std::string_view kPropertyColour = "colr";
inline constexpr std::string_view kPropertyAuxiliaryType = "auxC";
inline constexpr std::string_view kPropertyHevcConfiguration = "hvcC";
inline constexpr std::string_view kPropertyAv1Configuration = "av1C";
inline constexpr std::string_view kPropertyCleanAperture = "clap";

// HEIF item references and item types.
inline constexpr std::string_view kReferenceThumbnail = "thmb";
inline constexpr std::string_view kReferenceAuxiliary = "auxl";
inline constexpr std::string_view kReferenceDerivedImage = "dimg";
inline constexpr std::string_view kReferenceContentDescription = "cdsc";
inline constexpr std::string_view kItemTypeExif = "Exif";
inline constexpr std::string_view kItemTypeMime = "mime";
inline constexpr std::string_view kItemTypeGrid = "grid";
inline constexpr std::string_view kItemTypeIdentity = "iden";
inline constexpr std::string_view kItemTypeOverlay = "iovl";
inline constexpr std::string_view kItemTypeHevc = "hvc1";
inline constexpr std::string_view kItemTypeAv1 = "av01";
inline constexpr std::string_view kItemTypeVvc = "vvc1";
inline constexpr std::string_view kHandlerPicture = "pict";
inline constexpr std::string_view kContentTypeXmp = "application/rdf+xml";
inline constexpr std::string_view kContentEncodingDeflate = "deflate"; // a zlib stream

// Auxiliary image types (auxC) of alpha planes and depth maps, as HEVC and as MPEG-B
// name them.
inline constexpr std::string_view kAuxiliaryAlphaHevc = "urn:mpeg:hevc:2015:auxid:1";
inline constexpr std::string_view kAuxiliaryAlpha = "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha";
inline constexpr std::string_view kAuxiliaryDepthHevc = "urn:mpeg:hevc:2015:auxid:2";
inline constexpr std::string_view kAuxiliaryDepth = "urn:mpeg:mpegB:cicp:systems:auxiliary:depth";

// JPEG XL container boxes.
inline constexpr std::string_view kBoxJxlSignature = "JXL ";
inline constexpr std::string_view kBoxJxlCodestream = "jxlc";
inline constexpr std::string_view kBoxJxlPartialCodestream = "jxlp";
inline constexpr std::string_view kBoxJxlLevel = "jxll";
inline constexpr std::string_view kBoxExif = "Exif";
inline constexpr std::string_view kBoxXml = "xml ";
inline constexpr std::string_view kBoxJumbf = "jumb";
inline constexpr std::string_view kBoxBrotliCompressed = "brob";

using BoxUserType = std::array<std::uint8_t, 16>;

// Canon CR3: the moov box's uuid box that holds the CMT blocks, and the XMP uuid box.
inline constexpr BoxUserType kCanonCr3MetadataUuid{0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                                   0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
inline constexpr BoxUserType kXmpUuid{0xbe, 0x7a, 0xcf, 0xcb, 0x97, 0xa9, 0x42, 0xe8,
                                      0x9c, 0x71, 0x99, 0x94, 0x91, 0xe3, 0xaf, 0xac};
inline constexpr std::string_view kCanonCmt1 = "CMT1"; // IFD0
inline constexpr std::string_view kCanonCmt2 = "CMT2"; // Exif
inline constexpr std::string_view kCanonCmt3 = "CMT3"; // Canon maker note
inline constexpr std::string_view kCanonCmt4 = "CMT4"; // GPS
