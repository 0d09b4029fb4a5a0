// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: the XMP properties of one image, as the XMP reader
// (xmp_reader.hpp) makes them from its packets. Standard library only, so that every reader
// can hold them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::uint32_t kNoXmpNode = UINT32_MAX;

enum class XmpNodeKind : std::uint8_t { text, array, structure };

enum class XmpArrayForm : std::uint8_t {
    unordered,       // rdf:Bag
    ordered,         // rdf:Seq
    alternative,     // rdf:Alt
    alternativeText, // rdf:Alt of texts by language, items in the order tags list them
};

// One property, structure field or array item. Members of a container are linked in order.
struct XmpNode {
    std::string text;                  // the value of a text node
    std::uint32_t name = 0;            // into XmpPacketTree::names: "prefix:name"; 0 for an item
    std::uint32_t language = 0;        // into XmpPacketTree::names: its xml:lang; 0 for none
    std::uint32_t firstMember = kNoXmpNode;
    std::uint32_t lastMember = kNoXmpNode;
    std::uint32_t next = kNoXmpNode;   // the next member of the same container
    XmpNodeKind kind = XmpNodeKind::text;
    XmpArrayForm form = XmpArrayForm::unordered;
    bool qualified = false;            // holds qualifiers (its xml:lang among them)
};

// The properties of one packet. Names are held once each; names[0] is the empty name.
struct XmpPacketTree {
    std::vector<XmpNode> nodes;
    std::vector<std::string> names{std::string()};
    std::vector<std::uint32_t> properties; // the top-level nodes, in the order tags list them
};

// The XMP of one image: its packets in the order they were read. A property of a later packet
// counts only where no earlier packet holds a top-level property of that name.
struct XmpTree {
    std::vector<XmpPacketTree> packets;

    bool empty() const {
        for (const auto& packet : packets) {
            if (!packet.properties.empty()) return false;
        }
        return true;
    }
};

// The top-level property of the packet with the tag name ("prefix:name"), or kNoXmpNode.
std::uint32_t findXmpProperty(const XmpPacketTree& packet, std::string_view name);

// Leaves the top-level property out of the packet's properties.
void removeXmpProperty(XmpPacketTree& packet, std::uint32_t node);
