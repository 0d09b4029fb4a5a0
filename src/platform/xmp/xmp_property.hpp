// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer only: an XMP property as the Exif and IPTC conversions make it,
// before it joins an image's tag tree.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class XmpShape : std::uint8_t {
    text,      // a simple value
    seq,       // an ordered array of texts
    bag,       // an unordered array of texts
    langAlt,   // a language alternative; converted text is its x-default item
    structure, // named fields, each a text or an array of texts
};

// An array's items; nothing where an item's text has no UTF-8 form, so that the items after
// it keep their places.
using XmpItems = std::vector<std::optional<std::string>>;

struct XmpProperty {
    std::string name; // "prefix:name" as tag paths show it; for a field, the field's own
    XmpShape shape = XmpShape::text;
    std::string text;                // text, langAlt
    XmpItems items;                  // seq, bag
    std::vector<XmpProperty> fields; // structure, in the order they are listed
};
