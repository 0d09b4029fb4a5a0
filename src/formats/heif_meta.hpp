// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The item structure of a HEIF meta box (ISO/IEC 23008-12, ISO/IEC 14496-12 §8.11): items,
// their locations, properties and references, read with bounds; and the item properties a
// reader of image structure needs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_cursor.hpp"

struct HeifItem {
    std::uint32_t id;
    std::string type;            // four characters: "hvc1", "av01", "grid", "Exif", "mime", …
    std::string name;
    std::string contentType;     // of a "mime" item
    std::string contentEncoding; // of a "mime" item
    bool hidden;                 // flag 1 of its infe box
};

struct HeifExtent {
    std::uint64_t offset; // from the item's base offset
    std::uint64_t length; // 0: to the end of the file (or of idat)
};

struct HeifItemLocation {
    std::uint32_t itemId;
    std::uint8_t constructionMethod; // 0 file offset, 1 idat, 2 item offset
    std::uint64_t baseOffset;
    std::vector<HeifExtent> extents;
};

struct HeifProperty {
    std::string_view type; // four characters
    ByteSpan payload;      // after its box header
};

struct HeifPropertyLink {
    std::uint32_t itemId;
    std::uint16_t propertyIndex; // 1-based into the property container, 0 for none
    bool essential;
};

struct HeifReference {
    std::string type; // "thmb", "auxl", "dimg", "cdsc", …
    std::uint32_t fromItem;
    std::vector<std::uint32_t> toItems;
};

struct HeifMeta {
    std::string handlerType; // "pict" for images
    std::optional<std::uint32_t> primaryItem;
    std::vector<HeifItem> items;
    std::vector<HeifItemLocation> locations;
    std::vector<HeifProperty> properties;
    std::vector<HeifPropertyLink> links;
    std::vector<HeifReference> references;
    ByteSpan itemData; // the idat box's payload
};

// The structure inside a meta box's payload (version and flags first). Nothing when it is
// not a meta box or holds no item information; lists are cut at fixed bounds far above real
// files (a hostile count cannot make it allocate without limit).
std::optional<HeifMeta> readHeifMeta(ByteSpan metaPayload);

// Property payload readers; nothing when the payload is too short or malformed.
struct ImageExtents {
    std::uint32_t width;
    std::uint32_t height;
};
std::optional<ImageExtents> readImageSpatialExtents(ByteSpan ispe);
std::optional<unsigned> readImageRotation(ByteSpan irot);       // anticlockwise, 0/90/180/270
std::optional<unsigned> readImageMirrorAxis(ByteSpan imir);     // 0 vertical axis, 1 horizontal
std::optional<std::vector<std::uint8_t>> readPixelBitDepths(ByteSpan pixi); // per channel

struct ColourInformation {
    std::string_view colourType; // "nclx", "prof" or "rICC"
    ByteSpan iccProfile;         // for "prof" and "rICC"
    std::uint16_t colourPrimaries = 0;         // nclx
    std::uint16_t transferCharacteristics = 0; // nclx
    std::uint16_t matrixCoefficients = 0;      // nclx
    bool fullRange = false;                    // nclx
};
std::optional<ColourInformation> readColourInformation(ByteSpan colr);

std::optional<std::string_view> readAuxiliaryType(ByteSpan auxC); // the URN, e.g. "urn:mpeg:hevc:2015:auxid:1"

// Luma and chroma bit depths and chroma format from an hvcC or av1C configuration.
struct CodingConfiguration {
    unsigned lumaBitDepth;
    unsigned chromaBitDepth;
    unsigned chromaFormat; // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
};
std::optional<CodingConfiguration> readHevcConfiguration(ByteSpan hvcC);
std::optional<CodingConfiguration> readAv1Configuration(ByteSpan av1C);

// The 4-byte header of a HEIF Exif item: the offset of the TIFF header after it.
std::optional<ByteSpan> findExifTiffInItem(ByteSpan exifItem);
