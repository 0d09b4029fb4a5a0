// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/jpeg_blocks.hpp"

#include <algorithm>
#include <utility>

#include "formats/jpeg_markers.hpp"
#include "formats/photoshop_resources.hpp"

namespace {

constexpr std::size_t kJfifLength = 12;      // identifier, version, unit, densities
constexpr std::size_t kFrameFixedLength = 6; // precision, lines, samples per line, components

struct IccChunk {
    std::uint8_t sequence;
    ByteSpan data;
};

struct JpegBlockCollector : JpegHandler {
    JpegBlocks blocks;
    JoinedPhotoshopResources photoshop;
    std::vector<IccChunk> iccChunks;
    bool exifSeen = false;
    bool xmpSeen = false;

    WalkStep visitSegment(const JpegSegment& segment) override {
        const ByteSpan payload = segment.payload;
        switch (segment.marker) {
        case kJpegAPP0:
            if (blocks.jfif.empty() && payload.size() >= kJfifLength && matchesAt(payload, 0, kJpegJfifIdentifier))
                blocks.jfif = payload;
            break;
        case kJpegAPP1:
            readApp1(payload);
            break;
        case kJpegAPP2:
            if (matchesAt(payload, 0, kJpegIccIdentifier) && payload.size() >= kJpegIccIdentifier.size() + 2) {
                const std::size_t at = kJpegIccIdentifier.size();
                iccChunks.push_back({payload[at], spanFrom(payload, at + 2)});
            } else if (!blocks.mpfIndexOffset && matchesAt(payload, 0, kJpegMpfIdentifier)) {
                blocks.mpfIndexOffset = segment.payloadOffset + kJpegMpfIdentifier.size();
            }
            break;
        case kJpegAPP13:
            if (matchesAt(payload, 0, kJpegPhotoshopIdentifier))
                appendPhotoshopResources(photoshop, spanFrom(payload, kJpegPhotoshopIdentifier.size()));
            break;
        default:
            if (isJpegStartOfFrame(segment.marker) && !blocks.frame && payload.size() >= kFrameFixedLength)
                blocks.frame = segment;
        }
        return WalkStep::proceed;
    }

    void readApp1(ByteSpan payload) {
        if (matchesAt(payload, 0, kJpegExifIdentifier)) {
            if (!exifSeen) blocks.metadata.exif = spanFrom(payload, kJpegExifIdentifier.size());
            exifSeen = true;
        } else if (matchesAt(payload, 0, kJpegXmpIdentifier)) {
            if (!xmpSeen) blocks.metadata.xmp = spanFrom(payload, kJpegXmpIdentifier.size());
            xmpSeen = true;
        } else if (const auto chunk = readJpegExtendedXmpChunk(payload)) {
            blocks.extendedXmp.push_back(*chunk);
        }
    }

    // The chunks in the order of their sequence numbers, each number once.
    void joinIccProfile() {
        std::stable_sort(iccChunks.begin(), iccChunks.end(),
                         [](const IccChunk& a, const IccChunk& b) { return a.sequence < b.sequence; });
        std::vector<std::uint8_t>& profile = blocks.metadata.iccProfile;
        for (std::size_t i = 0; i < iccChunks.size(); ++i) {
            if (i > 0 && iccChunks[i].sequence == iccChunks[i - 1].sequence) continue;
            profile.insert(profile.end(), iccChunks[i].data.begin(), iccChunks[i].data.end());
        }
    }
};

} // namespace

JpegBlocks readJpegBlocks(ByteSpan jpeg) {
    JpegBlockCollector collector;
    collector.blocks.end = walkJpegHeader(jpeg, collector);
    collector.joinIccProfile();
    collector.blocks.metadata.iptc = findPhotoshopIptcBlock(collector.photoshop.bytes);
    return std::move(collector.blocks);
}
