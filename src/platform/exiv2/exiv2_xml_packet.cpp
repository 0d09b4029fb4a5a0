// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/exiv2/exiv2_xml_packet.hpp"

#include <algorithm>

#include "formats/tiff_tags.hpp"
#include "formats/tiff_walker.hpp"
#include "formats/tiff_xml_packet.hpp"
#include "io/patched_bytes.hpp"
#include "platform/exiv2/exiv2_reading.hpp"
#include "record/report_budget.hpp"

namespace {

constexpr std::uint8_t kZeroCount[4] = {0, 0, 0, 0};

// Exiv2 copies the value of every entry it reads, however many entries share it: each value
// stored outside its entry is charged to the report as Exiv2 would copy it, and an entry
// whose value passes what is left is read with a count of 0, which Exiv2 takes for an empty
// value and leaves out. XMP packets are our reader's to charge.
struct ValueCharges : TiffHandler {
    std::vector<std::uint64_t> countOffsets;

    // Exiv2 reads the first pages of the chain (IFD0, the thumbnail's IFD1, …); the walk over
    // the later pages charges their values itself.
    WalkStep enterDirectory(const TiffDirectory& directory) override {
        return directory.page <= 1 ? WalkStep::proceed : WalkStep::skip;
    }

    WalkStep visitEntry(const TiffDirectory&, const TiffEntry& entry) override {
        const bool inEntry = entry.valueOffset == entry.position + 8;
        if (entry.tag != kTiffTagXmlPacket && entry.value && !inEntry && !chargeReport(entry.value->size()))
            countOffsets.push_back(entry.position + 4);
        return WalkStep::proceed;
    }
};

std::vector<std::uint64_t> findValuesPastBudget(ByteSpan tiff) {
    const std::optional<TiffHeader> header = readTiffHeader(tiff);
    if (!header || header->bigTiff) return {};
    ValueCharges charges;
    walkTiff(tiff, *header, charges);
    return std::move(charges.countOffsets);
}

// The counts Exiv2 reads as 0: the XMP packets' and those of the values past the budget.
std::vector<BytePatch> zeroCounts(const TiffXmlPackets& packets, ByteSpan tiff) {
    std::vector<BytePatch> patches;
    for (const std::uint64_t offset : packets.countOffsets) patches.push_back(BytePatch{offset, kZeroCount});
    for (const std::uint64_t offset : findValuesPastBudget(tiff)) patches.push_back(BytePatch{offset, kZeroCount});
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
    const std::vector<BytePatch> patches = zeroCounts(packets, bytes);
    if (patches.empty()) {
        result.image = readExiv2Image(bytes);
        return result;
    }
    if (!patchMappedBytes(bytes, patches, [&](ByteSpan view) { result.image = readExiv2Image(view); })) {
        result.copy = copyPatchedBytes(bytes, patches);
        result.image = readExiv2Image(result.copy);
    }
    return result;
}

void withoutXmpPacket(ByteSpan tiff, const std::function<void(ByteSpan)>& decode) {
    const TiffXmlPackets packets = findTiffXmlPackets(tiff);
    const std::vector<BytePatch> patches = zeroCounts(packets, tiff);
    if (patches.empty()) {
        decode(tiff);
        return;
    }
    if (patchMappedBytes(tiff, patches, decode)) return;
    decode(copyPatchedBytes(tiff, patches));
}
