// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/xmp_tree.hpp"

#include <algorithm>

std::uint32_t findXmpProperty(const XmpPacketTree& packet, std::string_view name) {
    for (const std::uint32_t property : packet.properties) {
        if (packet.names[packet.nodes[property].name] == name) return property;
    }
    return kNoXmpNode;
}

void removeXmpProperty(XmpPacketTree& packet, std::uint32_t node) { std::erase(packet.properties, node); }
