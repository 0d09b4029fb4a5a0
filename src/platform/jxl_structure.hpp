// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: what libjxl's decoder states about a JPEG XL file, a bare
// codestream or a container, without decoding a pixel.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/jxl_library.hpp"

// The most bytes copied out of one file's boxes and profile together, whether kept or not: a
// Brotli-compressed box states no size of its own and may unpack to far more than the file
// holds. Within a report, what its budget (record/report_budget.hpp) has left bounds them too,
// and is charged with them.
inline constexpr std::size_t kJxlMaxCopiedBytes = std::size_t{64} << 20;

// The most decoder events taken from one file; each box is one.
inline constexpr std::size_t kJxlMaxEvents = 65536;

struct JxlStructure {
    // From the codestream header, as stored: the size before the orientation is applied.
    std::uint32_t pixelWidth = 0;
    std::uint32_t pixelHeight = 0;
    std::uint32_t bitsPerSample = 0;
    std::uint32_t colorChannels = 0; // 1 for grey, 3 for colour, 0 when not stated
    std::uint32_t alphaBits = 0;     // 0 without an alpha channel
    int orientation = 1;             // 1 to 8, as Exif numbers them
    // The codestream's ICC profile, or the one libjxl describes its colour encoding with.
    std::vector<std::uint8_t> iccProfile;
    // The contents of the first whole box of each kind, Brotli-compressed ones unpacked.
    std::vector<std::uint8_t> exif; // its 4-byte offset, then the TIFF structure
    std::vector<std::uint8_t> xml;
    // The XML of the first JUMBF superbox of the XML content type, in the first 'jumb' box
    // that holds one.
    std::vector<std::uint8_t> jumbfXml;
};

// Where the decoder gives up before it states the header (a colour encoding it cannot make a
// profile of, a file cut in the metadata after the extra channels), the header is read on its
// own (formats/jxl_header.hpp); nothing when neither finds one. A box that the end of the file
// cuts short, or that would pass the bound on copied bytes, is left out. Where the decoder
// fails, it reads the file again without unpacking Brotli-compressed boxes, so that a damaged
// one costs only itself; what the first reading kept stays. libjxl's messages on its failures
// are kept from standard error.
std::optional<JxlStructure> readJxlStructure(std::span<const std::uint8_t> bytes,
                                             const JxlLibrary& jxl,
                                             std::size_t maxCopiedBytes = kJxlMaxCopiedBytes);

// What the file states without libjxl's decoder: the codestream header read on its own, and
// the first Exif and XML boxes of a container taken as they are (a Brotli-compressed box
// cannot be unpacked, nor a profile read). Nothing when it states neither a header nor a box.
std::optional<JxlStructure> readJxlStructureWithoutDecoder(std::span<const std::uint8_t> bytes);
