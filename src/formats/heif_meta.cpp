// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/heif_meta.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "formats/isobmff_boxes.hpp"
#include "formats/isobmff_walker.hpp"

namespace {

// Bounds far above what cameras and phones write (a 48-tile photograph has about sixty
// items): past them a list is cut, so a hostile count cannot make the reader allocate or
// loop without limit.
constexpr std::size_t kMaxItems = 100'000;
constexpr std::size_t kMaxExtentsPerItem = 4096;
constexpr std::size_t kMaxReferences = 100'000;
constexpr std::size_t kMaxReferencedItems = 1'000'000; // over all references together
constexpr std::size_t kMaxProperties = 0x7FFF;         // the largest index ipma can name
constexpr std::size_t kMaxAssociations = 1'000'000;    // over all ipma boxes together

// A NUL-terminated text; one that runs to the end of the box without its NUL is taken
// whole, as writers that leave out the last terminator are common.
std::string takeText(ByteCursor& cursor) {
    const ByteSpan rest = spanFrom(cursor.bytes, cursor.at);
    const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    const auto length = static_cast<std::uint64_t>(end - rest.begin());
    std::string text(asChars(rest.first(static_cast<std::size_t>(length))));
    skip(cursor, end == rest.end() ? length : length + 1);
    return text;
}

// An unsigned field of 0, 4 or 8 bytes, as iloc sizes its offsets and lengths.
std::optional<std::uint64_t> takeSized(ByteCursor& cursor, unsigned size) {
    if (size == 0) return 0;
    if (size == 4) return takeU32(cursor);
    return takeU64(cursor);
}

std::optional<std::uint32_t> takeItemId(ByteCursor& cursor, bool wide) {
    if (wide) return takeU32(cursor);
    const auto id = takeU16(cursor);
    if (!id) return std::nullopt;
    return *id;
}

// Calls visit for each box laid end to end in the span, without descending, until it
// answers false.
template <typename Visit> void forEachBox(ByteSpan bytes, Visit visit) {
    struct Visitor : IsoBoxHandler {
        Visit& visit;
        explicit Visitor(Visit& v) : visit(v) {}
        WalkStep visitBox(const IsoBox& box) override {
            return visit(box) ? WalkStep::skip : WalkStep::stop;
        }
    } visitor(visit);
    walkIsoBoxes(bytes, visitor);
}

void readHandlerType(ByteSpan payload, HeifMeta& meta) {
    const auto full = readIsoFullBox(payload);
    if (!full) return;
    const auto type = readSpan(full->body, 4, 4); // after pre_defined
    if (type) meta.handlerType = asChars(*type);
}

void readPrimaryItem(ByteSpan payload, HeifMeta& meta) {
    const auto full = readIsoFullBox(payload);
    if (!full) return;
    ByteCursor cursor{full->body};
    meta.primaryItem = takeItemId(cursor, full->version != 0);
}

std::optional<HeifItem> readItemInfoEntry(ByteSpan payload) {
    const auto full = readIsoFullBox(payload);
    if (!full || full->version > 3) return std::nullopt;
    ByteCursor cursor{full->body};
    const auto id = takeItemId(cursor, full->version == 3);
    if (!id) return std::nullopt;
    HeifItem item{*id, {}, {}, {}, {}, (full->flags & 1) != 0};
    // Versions 0 and 1 state no item type (they describe files, not images): the item is
    // kept by id only.
    if (full->version < 2) return item;
    const auto type = skip(cursor, 2) ? takeSpan(cursor, 4) : std::nullopt; // after protection
    if (!type) return std::nullopt;
    item.type = asChars(*type);
    item.name = takeText(cursor);
    if (item.type == kItemTypeMime) {
        item.contentType = takeText(cursor);
        item.contentEncoding = takeText(cursor);
    }
    return item;
}

void readItemInfo(ByteSpan payload, HeifMeta& meta) {
    const auto full = readIsoFullBox(payload);
    if (!full) return;
    ByteCursor cursor{full->body};
    const auto count = full->version == 0 ? takeItemId(cursor, false) : takeU32(cursor);
    if (!count) return;
    const std::uint64_t wanted = std::min<std::uint64_t>(*count, kMaxItems);
    std::uint64_t seen = 0;
    forEachBox(spanFrom(full->body, cursor.at), [&](const IsoBox& box) {
        if (seen == wanted) return false;
        if (box.type != kBoxItemInfoEntry) return true;
        ++seen;
        if (auto item = readItemInfoEntry(box.payload)) meta.items.push_back(std::move(*item));
        return seen < wanted;
    });
}

bool isLocationFieldSize(unsigned size) {
    return size == 0 || size == 4 || size == 8;
}

// One item's location; nothing when it breaks off. An item of more extents than the bound,
// or whose data lies in another file, is passed over and its location left out (storedHere
// false).
std::optional<HeifItemLocation> takeItemLocation(ByteCursor& cursor, unsigned version,
                                                 const unsigned sizes[4], bool& storedHere) {
    const unsigned offsetSize = sizes[0], lengthSize = sizes[1], baseSize = sizes[2],
                   indexSize = sizes[3];
    const auto id = takeItemId(cursor, version == 2);
    const auto method = version == 0 ? std::optional<std::uint16_t>(0) : takeU16(cursor);
    const auto dataReference = takeU16(cursor);
    const auto baseOffset = takeSized(cursor, baseSize);
    const auto extentCount = takeU16(cursor);
    if (!id || !method || !dataReference || !baseOffset || !extentCount) return std::nullopt;
    HeifItemLocation location{*id, static_cast<std::uint8_t>(*method & 0xF), *baseOffset, {}};
    storedHere = *dataReference == 0 && *extentCount <= kMaxExtentsPerItem;
    if (!storedHere) {
        // At most 65,535 extents of 24 bytes: the product cannot wrap.
        if (!skip(cursor, std::uint64_t{*extentCount} * (indexSize + offsetSize + lengthSize)))
            return std::nullopt;
        return location;
    }
    location.extents.reserve(*extentCount);
    for (unsigned k = 0; k < *extentCount; ++k) {
        const bool indexed = skip(cursor, indexSize);
        const auto offset = takeSized(cursor, offsetSize);
        const auto length = takeSized(cursor, lengthSize);
        if (!indexed || !offset || !length) return std::nullopt;
        location.extents.push_back({*offset, *length});
    }
    return location;
}

void readItemLocations(ByteSpan payload, HeifMeta& meta) {
    const auto full = readIsoFullBox(payload);
    if (!full || full->version > 2) return;
    ByteCursor cursor{full->body};
    const auto packed = takeU16(cursor);
    if (!packed) return;
    const unsigned sizes[4] = {static_cast<unsigned>(*packed >> 12),
                               static_cast<unsigned>((*packed >> 8) & 0xF),
                               static_cast<unsigned>((*packed >> 4) & 0xF),
                               full->version == 0 ? 0u : static_cast<unsigned>(*packed & 0xF)};
    if (!std::all_of(std::begin(sizes), std::end(sizes), isLocationFieldSize)) return;
    const auto count = takeItemId(cursor, full->version == 2);
    if (!count) return;
    for (std::uint32_t i = 0; i < *count && meta.locations.size() < kMaxItems; ++i) {
        bool storedHere = false;
        auto location = takeItemLocation(cursor, full->version, sizes, storedHere);
        if (!location) return;
        if (storedHere) meta.locations.push_back(std::move(*location));
    }
}

void readItemReferences(ByteSpan payload, HeifMeta& meta) {
    const auto full = readIsoFullBox(payload);
    if (!full || full->version > 1) return;
    const bool wide = full->version == 1;
    std::size_t referencedItems = 0;
    forEachBox(full->body, [&](const IsoBox& box) {
        if (meta.references.size() == kMaxReferences) return false;
        ByteCursor cursor{box.payload};
        const auto from = takeItemId(cursor, wide);
        const auto count = takeU16(cursor);
        if (!from || !count) return true;
        HeifReference reference{std::string(box.type), *from, {}};
        for (unsigned k = 0; k < *count; ++k) {
            const auto to = takeItemId(cursor, wide);
            if (!to) return true; // a reference that breaks off is left out
            if (referencedItems == kMaxReferencedItems) return false;
            ++referencedItems;
            reference.toItems.push_back(*to);
        }
        meta.references.push_back(std::move(reference));
        return true;
    });
}

void readPropertyContainer(ByteSpan payload, HeifMeta& meta) {
    forEachBox(payload, [&](const IsoBox& box) {
        if (meta.properties.size() == kMaxProperties) return false;
        meta.properties.push_back({box.type, box.payload});
        return true;
    });
}

void readPropertyAssociations(ByteSpan payload, HeifMeta& meta) {
    const auto full = readIsoFullBox(payload);
    if (!full) return;
    const bool wideIds = full->version >= 1;
    const bool wideIndexes = (full->flags & 1) != 0;
    ByteCursor cursor{full->body};
    const auto entryCount = takeU32(cursor);
    if (!entryCount) return;
    for (std::uint32_t e = 0; e < *entryCount && e < kMaxItems; ++e) {
        const std::size_t before = meta.links.size();
        const auto id = takeItemId(cursor, wideIds);
        const auto count = takeU8(cursor);
        if (!id || !count) return;
        for (unsigned k = 0; k < *count; ++k) {
            const std::optional<std::uint16_t> value =
                wideIndexes ? takeU16(cursor) : std::optional<std::uint16_t>(takeU8(cursor));
            // An entry that breaks off, or the bound reached mid-entry, leaves the entry out.
            if (!value || meta.links.size() == kMaxAssociations) {
                meta.links.resize(before);
                return;
            }
            const unsigned topBit = wideIndexes ? 0x8000 : 0x80;
            meta.links.push_back(
                {*id, static_cast<std::uint16_t>(*value & (topBit - 1)), (*value & topBit) != 0});
        }
    }
}

void readItemProperties(ByteSpan payload, HeifMeta& meta) {
    bool containerSeen = false;
    forEachBox(payload, [&](const IsoBox& box) {
        // Indexes count from the first property container; a second one is not addressed.
        if (box.type == kBoxItemPropertyContainer && !containerSeen) {
            containerSeen = true;
            readPropertyContainer(box.payload, meta);
        } else if (box.type == kBoxItemPropertyAssociation) {
            readPropertyAssociations(box.payload, meta);
        }
        return true;
    });
}

void keepItemData(ByteSpan payload, HeifMeta& meta) {
    meta.itemData = payload;
}

struct MetaChild {
    std::string_view type;
    void (*read)(ByteSpan, HeifMeta&);
};

constexpr MetaChild kMetaChildren[] = {
    {kBoxHandler, readHandlerType},
    {kBoxPrimaryItem, readPrimaryItem},
    {kBoxItemInfo, readItemInfo},
    {kBoxItemLocation, readItemLocations},
    {kBoxItemReference, readItemReferences},
    {kBoxItemProperties, readItemProperties},
    {kBoxItemData, keepItemData},
};

} // namespace

std::optional<HeifMeta> readHeifMeta(ByteSpan metaPayload) {
    const auto full = readIsoFullBox(metaPayload);
    if (!full) return std::nullopt;
    HeifMeta meta;
    // The first box of each type counts; a repeat is passed over.
    std::array<bool, std::size(kMetaChildren)> seen{};
    bool hasItemInfo = false;
    forEachBox(full->body, [&](const IsoBox& box) {
        hasItemInfo = hasItemInfo || box.type == kBoxItemInfo;
        const auto child = std::find_if(std::begin(kMetaChildren), std::end(kMetaChildren),
                                        [&](const MetaChild& c) { return c.type == box.type; });
        if (child == std::end(kMetaChildren)) return true;
        bool& done = seen[static_cast<std::size_t>(child - std::begin(kMetaChildren))];
        if (!done) child->read(box.payload, meta);
        done = true;
        return true;
    });
    if (!hasItemInfo) return std::nullopt;
    return meta;
}

std::optional<ImageExtents> readImageSpatialExtents(ByteSpan ispe) {
    const auto width = readU32(ispe, 4, ByteOrder::bigEndian);
    const auto height = readU32(ispe, 8, ByteOrder::bigEndian);
    if (!width || !height) return std::nullopt;
    return ImageExtents{*width, *height};
}

std::optional<unsigned> readImageRotation(ByteSpan irot) {
    const auto angle = readU8(irot, 0);
    if (!angle) return std::nullopt;
    return (*angle & 3u) * 90;
}

std::optional<unsigned> readImageMirrorAxis(ByteSpan imir) {
    const auto axis = readU8(imir, 0);
    if (!axis) return std::nullopt;
    return *axis & 1u;
}

std::optional<std::vector<std::uint8_t>> readPixelBitDepths(ByteSpan pixi) {
    const auto count = readU8(pixi, 4);
    if (!count) return std::nullopt;
    const auto depths = readSpan(pixi, 5, *count);
    if (!depths) return std::nullopt;
    return std::vector<std::uint8_t>(depths->begin(), depths->end());
}

std::optional<ColourInformation> readColourInformation(ByteSpan colr) {
    const auto type = readSpan(colr, 0, 4);
    if (!type) return std::nullopt;
    ColourInformation colour{asChars(*type), {}};
    if (colour.colourType == "prof" || colour.colourType == "rICC") {
        colour.iccProfile = spanFrom(colr, 4);
        return colour;
    }
    if (colour.colourType != "nclx") return std::nullopt;
    ByteCursor cursor{colr, 4};
    const auto primaries = takeU16(cursor);
    const auto transfer = takeU16(cursor);
    const auto matrix = takeU16(cursor);
    const auto range = takeU8(cursor);
    if (!primaries || !transfer || !matrix || !range) return std::nullopt;
    colour.colourPrimaries = *primaries;
    colour.transferCharacteristics = *transfer;
    colour.matrixCoefficients = *matrix;
    colour.fullRange = (*range & 0x80) != 0;
    return colour;
}

std::optional<std::string_view> readAuxiliaryType(ByteSpan auxC) {
    const auto full = readIsoFullBox(auxC);
    if (!full) return std::nullopt;
    const std::string_view text = asChars(full->body);
    return text.substr(0, text.find('\0'));
}

std::optional<CodingConfiguration> readHevcConfiguration(ByteSpan hvcC) {
    const auto chromaFormat = readU8(hvcC, 16);
    const auto luma = readU8(hvcC, 17);
    const auto chroma = readU8(hvcC, 18);
    if (!chromaFormat || !luma || !chroma) return std::nullopt;
    return CodingConfiguration{(*luma & 7u) + 8, (*chroma & 7u) + 8, *chromaFormat & 3u};
}

std::optional<CodingConfiguration> readAv1Configuration(ByteSpan av1C) {
    const auto flags = readU8(av1C, 2);
    if (!flags) return std::nullopt;
    const bool highBitDepth = (*flags & 0x40) != 0;
    const bool twelveBit = (*flags & 0x20) != 0;
    const bool monochrome = (*flags & 0x10) != 0;
    const bool subsamplingX = (*flags & 0x08) != 0;
    const bool subsamplingY = (*flags & 0x04) != 0;
    const unsigned depth = highBitDepth ? (twelveBit ? 12 : 10) : 8;
    unsigned chromaFormat = 3;
    if (monochrome)
        chromaFormat = 0;
    else if (subsamplingX && subsamplingY)
        chromaFormat = 1;
    else if (subsamplingX)
        chromaFormat = 2;
    return CodingConfiguration{depth, depth, chromaFormat};
}

std::optional<ByteSpan> findExifTiffInItem(ByteSpan exifItem) {
    const auto offset = readU32(exifItem, 0, ByteOrder::bigEndian);
    if (!offset) return std::nullopt;
    const std::uint64_t tiffAt = 4 + std::uint64_t{*offset};
    if (tiffAt >= exifItem.size()) return std::nullopt;
    return spanFrom(exifItem, tiffAt);
}
