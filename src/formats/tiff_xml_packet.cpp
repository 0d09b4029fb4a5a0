// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/tiff_xml_packet.hpp"

#include <algorithm>

#include "formats/tiff_tags.hpp"
#include "formats/tiff_walker.hpp"

TiffXmlPackets findTiffXmlPackets(ByteSpan tiff) {
    TiffXmlPackets found;
    const std::optional<TiffHeader> header = readTiffHeader(tiff);
    if (!header || header->bigTiff) return found;
    const ByteOrder order = header->order;
    const std::optional<std::uint16_t> count = readU16(tiff, header->firstDirectory, order);
    if (!count) return found;
    for (std::uint64_t k = 0; k < *count; ++k) {
        const std::uint64_t entry = header->firstDirectory + 2 + k * kTiffEntrySize;
        if (!hasRoom(tiff, entry, kTiffEntrySize)) break;
        if (readU16(tiff, entry, order) != kTiffTagXmlPacket) continue;
        found.countOffsets.push_back(entry + 4);
        const std::uint64_t typeSize = std::max<std::uint64_t>(tiffTypeSize(*readU16(tiff, entry + 2, order)), 1);
        const std::uint64_t size = *readU32(tiff, entry + 4, order) * typeSize;
        if (size <= 4) {
            found.packet = tiff.subspan(entry + 8, size);
            continue;
        }
        const std::uint32_t offset = *readU32(tiff, entry + 8, order);
        if (offset == 0 || offset >= tiff.size()) {
            found.packet = {};
            continue;
        }
        found.packet = tiff.subspan(offset, std::min<std::uint64_t>(size, tiff.size() - offset));
    }
    return found;
}
