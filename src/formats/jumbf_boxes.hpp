// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// JUMBF, the JPEG universal metadata box format (ISO/IEC 19566-5), as a JPEG XL file's
// 'jumb' box holds it: a superbox is a description box ('jumd': a 16-byte content type,
// toggles, then an optional label, ID, signature and private box) followed by its content
// boxes, among which may be further superboxes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/byte_cursor.hpp"
#include "formats/isobmff_boxes.hpp"

// The superbox is kBoxJumbf, the XML content box kBoxXml.
inline constexpr std::string_view kBoxJumbfDescription = "jumd";

using JumbfContentType = BoxUserType;

// The content type of a superbox that holds one 'xml ' box: "xml " and the ISO suffix.
inline constexpr JumbfContentType kJumbfXmlContentType{
    0x78, 0x6D, 0x6C, 0x20, 0x00, 0x11, 0x00, 0x10, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Bounds on the walk through nested superboxes: real ones nest a few levels (a C2PA manifest
// store, its manifests, their assertion stores, the assertions) and hold a few hundred boxes.
inline constexpr std::size_t kJumbfMaxDepth = 16;
inline constexpr std::uint64_t kJumbfMaxBoxes = 65536;

// The content type that a superbox's description box states, or nothing when the superbox
// does not begin with a whole description box.
std::optional<JumbfContentType> readJumbfContentType(ByteSpan superbox);

// The payload of the first 'xml ' box of a superbox of the XML content type: the given one
// (the payload of a 'jumb' box) or one nested in it, depth first in file order, at most
// kJumbfMaxDepth levels down and kJumbfMaxBoxes boxes in all. Nothing when there is none.
std::optional<ByteSpan> findJumbfXml(ByteSpan superbox);
