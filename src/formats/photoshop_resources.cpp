// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/photoshop_resources.hpp"

#include <string_view>

using namespace std::string_view_literals;

namespace {

constexpr std::string_view kResourceSignatures[] = {"8BIM"sv, "MeSa"sv, "AgHg"sv, "PHUT"sv, "DCSR"sv};
constexpr std::uint64_t kSignatureSize = 4;

bool hasResourceSignature(ByteSpan bytes, std::uint64_t at) {
    for (const std::string_view signature : kResourceSignatures) {
        if (matchesAt(bytes, at, signature)) return true;
    }
    return false;
}

} // namespace

PhotoshopResourceRead readPhotoshopResource(ByteSpan resources, std::uint64_t at, PhotoshopResource& resource) {
    if (!hasRoom(resources, at, kSignatureSize)) return PhotoshopResourceRead::cut;
    if (!hasResourceSignature(resources, at)) return PhotoshopResourceRead::invalid;
    ByteCursor cursor{resources, at + kSignatureSize, ByteOrder::bigEndian};
    const std::optional<std::uint16_t> id = takeU16(cursor);
    const std::optional<std::uint8_t> nameLength = takeU8(cursor);
    // The length byte and the name together take an even number of bytes.
    if (!id || !nameLength || !skip(cursor, *nameLength + ((*nameLength + 1u) & 1u)))
        return PhotoshopResourceRead::cut;
    const std::optional<std::uint32_t> length = takeU32(cursor);
    const std::optional<ByteSpan> data = length ? takeSpan(cursor, *length) : std::nullopt;
    if (!data) return PhotoshopResourceRead::cut;
    if ((*length & 1) != 0) skip(cursor, 1); // the pad byte, where it is there
    resource = {*id, *data, cursor.at};
    return PhotoshopResourceRead::whole;
}

std::vector<std::uint8_t> findPhotoshopIptcBlock(ByteSpan resources) {
    std::vector<std::uint8_t> block;
    PhotoshopResource resource{};
    // Every block moves the offset on by at least its 12-byte head, so the walk ends within
    // the span.
    for (std::uint64_t at = 0;
         readPhotoshopResource(resources, at, resource) == PhotoshopResourceRead::whole; at = resource.next) {
        if (resource.id == kPhotoshopIptcResource) block.insert(block.end(), resource.data.begin(), resource.data.end());
    }
    return block;
}

void appendPhotoshopResources(JoinedPhotoshopResources& joined, ByteSpan segmentData) {
    if (joined.complete) return;
    joined.bytes.insert(joined.bytes.end(), segmentData.begin(), segmentData.end());
    if (joined.invalid) return;
    // Only the blocks after the whole ones already read are read again: a block cut by the
    // end of one segment is read whole once the next arrives.
    PhotoshopResource resource{};
    for (;;) {
        if (joined.wholeUpTo >= joined.bytes.size()) {
            joined.complete = !joined.bytes.empty();
            return;
        }
        const PhotoshopResourceRead read = readPhotoshopResource(joined.bytes, joined.wholeUpTo, resource);
        if (read == PhotoshopResourceRead::cut) return;
        if (read == PhotoshopResourceRead::invalid) {
            joined.invalid = true;
            return;
        }
        joined.wholeUpTo = resource.next;
    }
}
