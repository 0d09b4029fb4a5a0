// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/metadata_blocks.hpp"

#include <string_view>

// Cuts a packet at its first '<'; without one the packet comes back whole.
ByteSpan trimXmpPacketLead(ByteSpan packet) {
    const auto tag = asChars(packet).find('<');
    return tag == std::string_view::npos ? packet : spanFrom(packet, tag);
}
