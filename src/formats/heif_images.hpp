// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The images of a HEIF file as its item structure describes them, without decoding: which
// image is primary, which are top-level (listed as the file's images), and per image its
// size, orientation, bit depths, colour, thumbnails, auxiliary images and metadata items.
// The rules follow what libheif 1.15's context presents, so that a report read from these
// structures agrees with one read through libheif:
// - image items are of the types hvc1, av01, vvc1, grid, iden and iovl;
// - top-level: every image item that is neither hidden, a thumbnail (thmb) nor an auxiliary
//   image (auxl), in ascending item id; tiles of a grid are hidden by their writers, and a
//   tile that is not hidden is top-level too;
// - the primary item must be an image item that is not hidden, else the file has no images;
// - a property given twice counts once: the last ispe, colr profile, colr nclx and auxC; the
//   first irot, imir, hvcC, av1C and pixi;
// - bit depths come from the coding configuration (hvcC, av1C) of the image or, for a
//   derived image (grid, iden, iovl), of its first input followed down; pixi only where
//   there is no configuration;
// - a grid without its own colr profile or nclx takes those of its first tile;
// - thumbnails, auxiliary images and metadata items are listed in ascending item id.
// Where libheif refuses a malformed file (a thumbnail or metadata item naming several
// images, an auxiliary image without auxC), the reading here stays lenient: it links the
// item to each image it names.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/byte_cursor.hpp"
#include "formats/heif_item_index.hpp"
#include "formats/heif_meta.hpp"

struct HeifAuxiliaryImage {
    std::uint32_t id;
    std::string_view type; // its auxC URN, empty without one
};

struct HeifImage {
    std::uint32_t id = 0;
    std::string_view itemType;           // "hvc1", "grid", …
    std::optional<ImageExtents> extents; // ispe; for a grid without one, its output size
    bool extentsFromGrid = false;        // the extents are a grid's output size, not an ispe
    unsigned rotation = 0;               // irot: anticlockwise, 0/90/180/270
    std::optional<unsigned> mirrorAxis;  // imir: 0 vertical axis, 1 horizontal
    std::optional<unsigned> lumaBitDepth;
    std::optional<unsigned> chromaBitDepth;
    std::optional<unsigned> chromaFormat; // from the coding configuration: 0 monochrome, 1 4:2:0, …
    ByteSpan iccProfile;                  // empty without a colr profile
    std::optional<ColourInformation> nclx;
    std::vector<std::uint32_t> thumbnails;
    std::vector<HeifAuxiliaryImage> auxiliaryImages;
    bool hasAlpha = false;                // an auxiliary image of an alpha type
    bool hasDepth = false;                // an auxiliary image of a depth type
    std::vector<std::uint32_t> exifItems; // "Exif" items describing the image (cdsc)
    std::vector<std::uint32_t> xmpItems;  // "mime" items of type application/rdf+xml (cdsc)
};

struct HeifImageStructure {
    std::uint32_t primaryId;
    std::vector<std::uint32_t> topLevelIds;
    // One per top-level id, in the same order; a primary image that is not top-level (a
    // thumbnail named primary) comes last.
    std::vector<HeifImage> images;
    std::size_t primaryIndex; // into images
};

// Nothing when the meta box is not a picture handler's or names no primary image that is an
// image item and not hidden. The index is the meta box's (heif_item_index.hpp); file is the
// whole file, for items stored in it (a grid's output size). The item and auxiliary types
// and the profiles are views into the meta box and the file, which must outlive the
// structure.
std::optional<HeifImageStructure> readHeifImageStructure(const HeifItemIndex& index, ByteSpan file);

// The output size in a grid item's payload: version, flags (bit 0: 32-bit sizes), rows and
// columns less one, then width and height.
std::optional<ImageExtents> readGridOutputSize(ByteSpan grid);
