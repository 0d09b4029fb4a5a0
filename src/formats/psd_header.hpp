// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The start of a Photoshop document (PSD, and PSB with version 2): a 26-byte header
// ("8BPS", version, six reserved bytes, channels, height, width, bits per channel, colour
// mode), the colour mode data section and the image resources section, each after its
// 4-byte length. An image resource: a 4-byte signature ("8BIM" and a few others), a 2-byte
// id, a name as a Pascal string padded to an even length, a 4-byte data length, the data
// padded to an even length. All numbers big-endian.

#include <cstdint>
#include <optional>

#include "formats/byte_cursor.hpp"
#include "formats/metadata_blocks.hpp"
#include "formats/walk_step.hpp"

inline constexpr std::uint16_t kPsdResourceResolutionInfo = 1005;

struct PsdHeader {
    std::uint16_t version;
    std::uint16_t channels;
    std::uint32_t height;
    std::uint32_t width;
    std::uint16_t depth; // bits per channel
    std::uint16_t colorMode;
    ByteSpan imageResources; // the section's content; empty when it breaks off
};

// Nothing when the span does not begin with a whole header of version 1 or 2.
std::optional<PsdHeader> readPsdHeader(ByteSpan bytes);

struct PsdResource {
    std::uint16_t id;
    ByteSpan data;
};

struct PsdResourceHandler {
    virtual ~PsdResourceHandler() = default;
    // Each whole resource in stored order; stop ends the walk.
    virtual WalkStep visitResource(const PsdResource&) { return WalkStep::proceed; }
};

// Walks the resources of an image resources section up to its end or to the first resource
// that breaks off or has an unknown signature.
void walkPsdResources(ByteSpan section, PsdResourceHandler& handler);

// Takes the resource into the metadata blocks when it is one of theirs: the first Exif
// (0x0422) and ICC profile (0x040F) resources, and the last XMP (0x0424) and IPTC (0x0404)
// resources, a later one replacing an earlier one as Photoshop readers have it.
void collectPsdBlock(const PsdResource& resource, MetadataBlocks& blocks);

// The metadata blocks of a Photoshop file, walked for them alone.
MetadataBlocks readPsdBlocks(ByteSpan psd);
