// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/photoshop_resources.hpp"

#include <string_view>

#include "formats/jpeg_markers.hpp"
#include "formats/jpeg_walker.hpp"

using namespace std::string_view_literals;

namespace {

constexpr std::string_view kResourceSignatures[] = {"8BIM"sv, "AgHg"sv, "DCSR"sv, "PHUT"sv};
constexpr std::uint64_t kSignatureSize = 4;
constexpr std::string_view kPsdSignature = "8BPS"sv;
constexpr std::uint64_t kPsdHeaderSize = 26;

bool hasResourceSignature(ByteSpan bytes, std::uint64_t at) {
    for (const std::string_view signature : kResourceSignatures) {
        if (matchesAt(bytes, at, signature)) return true;
    }
    return false;
}

struct PhotoshopSegments : JpegHandler {
    std::vector<std::uint8_t> resources;

    WalkStep visitSegment(const JpegSegment& segment) override {
        if (segment.marker == kJpegAPP13 &&
            matchesAt(segment.payload, 0, kJpegPhotoshopIdentifier)) {
            const ByteSpan data = spanFrom(segment.payload, kJpegPhotoshopIdentifier.size());
            resources.insert(resources.end(), data.begin(), data.end());
        }
        return WalkStep::proceed;
    }
};

} // namespace

std::vector<std::uint8_t> findPhotoshopIptcBlock(ByteSpan resources) {
    std::vector<std::uint8_t> block;
    ByteCursor cursor{resources, 0, ByteOrder::bigEndian};
    // Every block moves the cursor on by at least its signature, so the walk ends within
    // the span.
    while (hasResourceSignature(resources, cursor.at)) {
        skip(cursor, kSignatureSize);
        const std::optional<std::uint16_t> id = takeU16(cursor);
        const std::optional<std::uint8_t> nameLength = takeU8(cursor);
        // The length byte and the name together take an even number of bytes.
        if (!id || !nameLength || !skip(cursor, *nameLength + ((*nameLength + 1u) & 1u))) break;
        const std::optional<std::uint32_t> length = takeU32(cursor);
        if (!length) break;
        const std::optional<ByteSpan> data = takeSpan(cursor, *length);
        if (!data) break;
        if (*id == kPhotoshopIptcResource) block.insert(block.end(), data->begin(), data->end());
        if ((*length & 1) != 0 && !skip(cursor, 1)) break;
    }
    return block;
}

std::vector<std::uint8_t> findJpegIptcBlock(ByteSpan jpeg) {
    PhotoshopSegments segments;
    walkJpegHeader(jpeg, segments);
    return findPhotoshopIptcBlock(segments.resources);
}

std::vector<std::uint8_t> findPsdIptcBlock(ByteSpan psd) {
    if (!matchesAt(psd, 0, kPsdSignature)) return {};
    ByteCursor cursor{psd, kPsdHeaderSize, ByteOrder::bigEndian};
    const std::optional<std::uint32_t> colorModeLength = takeU32(cursor);
    if (!colorModeLength || !skip(cursor, *colorModeLength)) return {};
    const std::optional<std::uint32_t> resourcesLength = takeU32(cursor);
    if (!resourcesLength) return {};
    const std::optional<ByteSpan> resources = takeSpan(cursor, *resourcesLength);
    if (!resources) return {};
    return findPhotoshopIptcBlock(*resources);
}
