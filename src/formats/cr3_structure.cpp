// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/cr3_structure.hpp"

#include <string_view>

#include "formats/isobmff_boxes.hpp"
#include "formats/isobmff_walker.hpp"

namespace {

constexpr std::string_view kSampleEntryRaw = "CRAW";
constexpr std::string_view kBoxCompression = "CMP1";

// Within a CRAW sample entry's payload: the visual sample entry's width and height, and the
// boxes after its fields and Canon's four bytes of flags.
constexpr std::uint64_t kRawEntryWidthAt = 24;
constexpr std::uint64_t kRawEntryHeightAt = 26;
constexpr std::uint64_t kRawEntryBoxesAt = 82;
// Within CMP1's payload: the bits per sample, after the sizes of the image and its tiles.
constexpr std::uint64_t kCompressionBitsAt = 24;
// An stsd box's payload: version and flags, the entry count, then the entries.
constexpr std::uint64_t kSampleEntriesAt = 8;

// The walks inside one box's payload (the Canon uuid box, a sample description) have a
// budget of their own: real ones hold a handful of boxes.
constexpr IsoWalkOptions kInnerWalk{4096, 1};

struct CanonBlocks : IsoBoxHandler {
    Cr3Structure& structure;
    explicit CanonBlocks(Cr3Structure& structure) : structure(structure) {}

    WalkStep visitBox(const IsoBox& box) override {
        const struct {
            std::string_view type;
            std::optional<ByteSpan>& block;
        } blocks[] = {{kCanonCmt1, structure.cmt1},
                      {kCanonCmt2, structure.cmt2},
                      {kCanonCmt3, structure.cmt3},
                      {kCanonCmt4, structure.cmt4}};
        for (const auto& entry : blocks) {
            if (entry.type == box.type && !entry.block) entry.block = box.payload;
        }
        return WalkStep::skip;
    }
};

struct SampleEntries : IsoBoxHandler {
    Cr3Structure& structure;
    explicit SampleEntries(Cr3Structure& structure) : structure(structure) {}

    WalkStep visitBox(const IsoBox& box) override {
        if (box.type != kSampleEntryRaw) return WalkStep::skip;
        if (structure.images.size() == kCr3MaxImages) return WalkStep::stop;
        const auto width = readU16(box.payload, kRawEntryWidthAt, ByteOrder::bigEndian);
        const auto height = readU16(box.payload, kRawEntryHeightAt, ByteOrder::bigEndian);
        if (!width || !height) return WalkStep::skip;
        Cr3Image image{*width, *height, std::nullopt};
        const ByteSpan boxes = spanFrom(box.payload, kRawEntryBoxesAt);
        if (const auto compression = findIsoBox(boxes, kBoxCompression))
            image.bitsPerSample = readU8(compression->payload, kCompressionBitsAt);
        structure.images.push_back(image);
        return WalkStep::skip;
    }
};

struct Cr3Boxes : IsoBoxHandler {
    Cr3Structure structure;

    WalkStep visitBox(const IsoBox& box) override {
        if (box.type == kBoxUuid && box.userType == kXmpUuid && !structure.xmp) {
            structure.xmp = box.payload;
        } else if (box.type == kBoxUuid && box.userType == kCanonCr3MetadataUuid) {
            CanonBlocks blocks(structure);
            walkIsoBoxes(box.payload, blocks, kInnerWalk);
        } else if (box.type == kBoxSampleDescription) {
            SampleEntries entries(structure);
            walkIsoBoxes(spanFrom(box.payload, kSampleEntriesAt), entries, kInnerWalk);
        }
        return WalkStep::proceed;
    }
};

} // namespace

Cr3Structure readCr3Structure(ByteSpan file) {
    Cr3Boxes boxes;
    walkIsoBoxes(file, boxes);
    return std::move(boxes.structure);
}
