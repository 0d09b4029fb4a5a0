// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/exiv2/exiv2_xml_packet.hpp"

#include <algorithm>

#include "formats/tiff_xml_packet.hpp"
#include "io/patched_bytes.hpp"
#include "platform/exiv2/exiv2_reading.hpp"

namespace {

constexpr std::uint8_t kZeroCount[4] = {0, 0, 0, 0};

std::vector<BytePatch> zeroCounts(const TiffXmlPackets& packets) {
    std::vector<BytePatch> patches;
    for (const std::uint64_t offset : packets.countOffsets) patches.push_back(BytePatch{offset, kZeroCount});
    return patches;
}

// Exiv2 drops what comes before a packet's first '<'.
ByteSpan fromFirstMarkup(ByteSpan packet) {
    const auto markup = std::find(packet.begin(), packet.end(), '<');
    if (markup == packet.end()) return packet;
    return packet.subspan(static_cast<std::size_t>(markup - packet.begin()));
}

} // namespace

Exiv2TiffImage readExiv2TiffImage(ByteSpan bytes) {
    const TiffXmlPackets packets = findTiffXmlPackets(bytes);
    Exiv2TiffImage result;
    result.xmpPacket = fromFirstMarkup(packets.packet);
    if (packets.countOffsets.empty()) {
        result.image = readExiv2Image(bytes);
        return result;
    }
    const std::vector<BytePatch> patches = zeroCounts(packets);
    if (!patchMappedBytes(bytes, patches, [&](ByteSpan view) { result.image = readExiv2Image(view); })) {
        result.copy = copyPatchedBytes(bytes, patches);
        result.image = readExiv2Image(result.copy);
    }
    return result;
}

void withoutXmpPacket(ByteSpan tiff, const std::function<void(ByteSpan)>& decode) {
    const TiffXmlPackets packets = findTiffXmlPackets(tiff);
    if (packets.countOffsets.empty()) {
        decode(tiff);
        return;
    }
    const std::vector<BytePatch> patches = zeroCounts(packets);
    if (patchMappedBytes(tiff, patches, decode)) return;
    decode(copyPatchedBytes(tiff, patches));
}
