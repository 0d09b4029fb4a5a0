// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Walks the boxes of an ISO base media file (HEIF, AVIF, CR3, JPEG XL, …): plain boxes,
// 64-bit large sizes, boxes that run to the end of their parent (size 0) and 'uuid' boxes
// with their 16-byte user type. Known container boxes are descended into on an explicit
// stack (moov, trak, mdia, minf, stbl, dinf, udta, edts, meta after its version and flags,
// iprp, ipco); a handler walks any other box's payload as boxes by calling walkIsoBoxes on it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/byte_cursor.hpp"
#include "formats/isobmff_boxes.hpp"
#include "formats/walk_step.hpp"

struct IsoBox {
    std::string_view type;              // four characters
    std::optional<BoxUserType> userType; // for a 'uuid' box
    std::uint64_t offset;               // of the box's header, within the walked span
    ByteSpan payload;                   // after the header, cut to the box's size
    std::size_t depth;                  // 0 for a box of the walked span itself
};

struct IsoBoxHandler {
    virtual ~IsoBoxHandler() = default;
    // Every box in order, depth first. proceed descends into a known container; skip passes
    // over its contents; stop ends the walk.
    virtual WalkStep visitBox(const IsoBox&) { return WalkStep::proceed; }
};

struct IsoWalkOptions {
    std::uint64_t maxBoxes = 100'000; // over the whole walk
    std::size_t maxDepth = 16;
};

// Walks the boxes laid end to end in the span; a box whose size runs past the span, or is
// below its header's size, ends the walk at that level.
void walkIsoBoxes(ByteSpan bytes, IsoBoxHandler& handler, const IsoWalkOptions& options = {});

// A full box's version and flags, and the payload after them.
struct IsoFullBox {
    std::uint8_t version;
    std::uint32_t flags;
    ByteSpan body;
};
std::optional<IsoFullBox> readIsoFullBox(ByteSpan payload);

// The first box of the type among the boxes laid end to end in the span (no descent).
std::optional<IsoBox> findIsoBox(ByteSpan bytes, std::string_view type);
