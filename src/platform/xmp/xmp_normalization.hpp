// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: what the XMP reader does to a packet's tree once the packet
// is read, before the packet's properties take their place in the tree.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xmp/xmp_tree.hpp"

// The top-level properties of one namespace, in packet order.
struct XmpSchema {
    std::string name; // the namespace name
    std::vector<std::uint32_t> properties;
};

// The touch-ups of Adobe's XMP toolkit, which writers of XMP rely on: Dublin Core properties
// written as simple values become the arrays they are (dc:creator an rdf:Seq, dc:title an
// alternative of languages, …); exif:UserComment becomes an alternative of languages; the
// known alternatives of languages are repaired (items without a language get "x-repair",
// empty ones and structured ones go); exif:GPSTimeStamp without a date takes the date of
// exif:DateTimeOriginal (or exif:DateTimeDigitized); xmpDM:copyright moves into
// dc:rights; an rdf:about that is a UUID becomes xmpMM:InstanceID. Then the packet's
// properties are listed namespace by namespace, each namespace where its first property stood.
void normalizeXmpPacket(XmpPacketTree& packet, std::vector<XmpSchema>& schemas, std::string_view about);

// An xml:lang value as tags show it: the primary subtag in lower case, a two-letter second
// subtag in upper case, the others in lower case ("en-US", "zh-hant-tw").
std::string normalizeXmpLanguage(std::string_view language);

// The names index of the name, added when the packet holds none of it.
std::uint32_t addXmpName(XmpPacketTree& packet, std::string_view name);
