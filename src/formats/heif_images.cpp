// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/heif_images.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "formats/isobmff_boxes.hpp"

namespace {

constexpr std::array kImageItemTypes{kItemTypeHevc, kItemTypeAv1,      kItemTypeVvc,
                                     kItemTypeGrid, kItemTypeIdentity, kItemTypeOverlay};
constexpr std::array kDerivedImageTypes{kItemTypeGrid, kItemTypeIdentity, kItemTypeOverlay};
constexpr std::array kAlphaTypes{kAuxiliaryAlphaHevc, kAuxiliaryAlpha};
constexpr std::array kDepthTypes{kAuxiliaryDepthHevc, kAuxiliaryDepth};

// Derived images may name derived images; a chain (or a loop) longer than this ends
// without a coded image.
constexpr std::size_t kMaxDerivationSteps = 32;
// A grid's payload is 8 or 12 bytes; joined extents beyond this are not a grid.
constexpr std::uint64_t kMaxGridPayload = 1024;

template <std::size_t N>
bool isOneOf(std::string_view value, const std::array<std::string_view, N>& set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

enum class Relation : std::uint8_t { thumbnail, auxiliary, exif, xmp };

// One item naming an image: a thumbnail or an auxiliary image of it, or metadata about it.
struct ImageEdge {
    std::uint32_t image;
    Relation relation;
    std::uint32_t item;
    auto key() const { return std::tie(image, relation, item); }
};

// The properties of one item that the image structure uses, a repeated one resolved as
// libheif resolves it.
struct ImageProperties {
    std::optional<ImageExtents> extents;
    std::optional<unsigned> rotation;
    std::optional<unsigned> mirrorAxis;
    std::optional<CodingConfiguration> coding;
    std::optional<std::vector<std::uint8_t>> pixelDepths;
    std::optional<ColourInformation> profile;
    std::optional<ColourInformation> nclx;
    std::optional<std::string_view> auxiliaryType;
};

// Lookups built once over the meta box, so that each image costs only its own links and
// references (a file may hold 100,000 items), and each item's properties, read once, serve
// every image that names the item (many grids may share a tile, many images an auxiliary
// image).
struct ItemIndex {
    const HeifMeta& meta;
    std::vector<std::pair<std::uint32_t, std::size_t>> items;     // id → meta.items, ascending id
    std::vector<std::pair<std::uint32_t, std::size_t>> links;     // id → meta.links, ascending id
    std::vector<std::pair<std::uint32_t, std::size_t>> locations; // id → meta.locations
    std::vector<std::pair<std::uint32_t, std::uint32_t>> firstInputs; // derived image → first dimg
    std::vector<ImageEdge> edges;          // ascending image, relation, item
    std::vector<std::uint32_t> dependents; // thumbnails and auxiliary images, ascending
    std::vector<std::optional<ImageProperties>> properties; // per entry of items, on first use
    const ImageProperties none{};

    std::optional<std::size_t> findSlot(std::uint32_t id) const {
        const auto at = std::lower_bound(items.begin(), items.end(), std::pair{id, std::size_t{0}});
        if (at == items.end() || at->first != id) return std::nullopt;
        return static_cast<std::size_t>(at - items.begin());
    }
    const HeifItem* findItem(std::uint32_t id) const {
        const auto slot = findSlot(id);
        return slot ? &meta.items[items[*slot].second] : nullptr;
    }
    const HeifItemLocation* findLocation(std::uint32_t id) const {
        const auto at =
            std::lower_bound(locations.begin(), locations.end(), std::pair{id, std::size_t{0}});
        return at != locations.end() && at->first == id ? &meta.locations[at->second] : nullptr;
    }
    bool isImage(std::uint32_t id) const {
        const HeifItem* item = findItem(id);
        return item != nullptr && isOneOf(item->type, kImageItemTypes);
    }
    std::optional<std::uint32_t> findFirstInput(std::uint32_t id) const {
        const auto at = std::lower_bound(firstInputs.begin(), firstInputs.end(), std::pair{id, 0u});
        if (at == firstInputs.end() || at->first != id) return std::nullopt;
        return at->second;
    }
};

bool lessById(const std::pair<std::uint32_t, std::size_t>& a,
              const std::pair<std::uint32_t, std::size_t>& b) {
    return a.first < b.first;
}

std::optional<Relation> findRelation(const ItemIndex& index, const HeifReference& reference) {
    if (reference.type == kReferenceThumbnail) return Relation::thumbnail;
    if (reference.type == kReferenceAuxiliary) return Relation::auxiliary;
    if (reference.type != kReferenceContentDescription) return std::nullopt;
    const HeifItem* item = index.findItem(reference.fromItem);
    if (item == nullptr) return std::nullopt;
    if (item->type == kItemTypeExif) return Relation::exif;
    if (item->type == kItemTypeMime && item->contentType == kContentTypeXmp) return Relation::xmp;
    return std::nullopt;
}

ItemIndex buildItemIndex(const HeifMeta& meta) {
    ItemIndex index{meta, {}, {}, {}, {}, {}, {}, {}};
    index.items.reserve(meta.items.size());
    for (std::size_t i = 0; i < meta.items.size(); ++i)
        index.items.emplace_back(meta.items[i].id, i);
    // A repeated id names its first item.
    std::stable_sort(index.items.begin(), index.items.end(), lessById);
    index.items.erase(std::unique(index.items.begin(), index.items.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      index.items.end());
    index.properties.resize(index.items.size());
    // A repeated id is found at its first location, as readItemData finds it.
    index.locations.reserve(meta.locations.size());
    for (std::size_t i = 0; i < meta.locations.size(); ++i)
        index.locations.emplace_back(meta.locations[i].itemId, i);
    std::stable_sort(index.locations.begin(), index.locations.end(), lessById);
    index.links.reserve(meta.links.size());
    for (std::size_t i = 0; i < meta.links.size(); ++i)
        index.links.emplace_back(meta.links[i].itemId, i);
    std::stable_sort(index.links.begin(), index.links.end(), lessById);

    for (const auto& reference : meta.references) {
        if (reference.type == kReferenceDerivedImage) {
            if (!reference.toItems.empty())
                index.firstInputs.emplace_back(reference.fromItem, reference.toItems[0]);
            continue;
        }
        const auto relation = findRelation(index, reference);
        if (!relation) continue;
        // Only an image can be a thumbnail or an auxiliary image; only an image is described.
        const bool dependent = *relation == Relation::thumbnail || *relation == Relation::auxiliary;
        if (dependent && !index.isImage(reference.fromItem)) continue;
        for (const std::uint32_t to : reference.toItems) {
            if (!index.isImage(to)) continue;
            index.edges.push_back({to, *relation, reference.fromItem});
            if (dependent) index.dependents.push_back(reference.fromItem);
        }
    }
    // The first dimg reference of an item names its inputs.
    std::stable_sort(index.firstInputs.begin(), index.firstInputs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    index.firstInputs.erase(
        std::unique(index.firstInputs.begin(), index.firstInputs.end(),
                    [](const auto& a, const auto& b) { return a.first == b.first; }),
        index.firstInputs.end());
    std::sort(index.edges.begin(), index.edges.end(),
              [](const ImageEdge& a, const ImageEdge& b) { return a.key() < b.key(); });
    index.edges.erase(
        std::unique(index.edges.begin(), index.edges.end(),
                    [](const ImageEdge& a, const ImageEdge& b) { return a.key() == b.key(); }),
        index.edges.end());
    std::sort(index.dependents.begin(), index.dependents.end());
    return index;
}

template <typename T> void keepFirst(std::optional<T>& slot, std::optional<T> value) {
    if (!slot) slot = std::move(value);
}

template <typename T> void keepLast(std::optional<T>& slot, std::optional<T> value) {
    if (value) slot = std::move(value);
}

ImageProperties collectProperties(const ItemIndex& index, std::uint32_t id) {
    ImageProperties found;
    const auto [first, last] = std::equal_range(index.links.begin(), index.links.end(),
                                                std::pair{id, std::size_t{0}}, lessById);
    for (auto at = first; at != last; ++at) {
        const HeifPropertyLink& link = index.meta.links[at->second];
        if (link.propertyIndex == 0 || link.propertyIndex > index.meta.properties.size()) continue;
        const HeifProperty& property = index.meta.properties[link.propertyIndex - 1];
        const std::string_view type = property.type;
        if (type == kPropertyImageSpatialExtents) {
            keepLast(found.extents, readImageSpatialExtents(property.payload));
        } else if (type == kPropertyImageRotation) {
            keepFirst(found.rotation, readImageRotation(property.payload));
        } else if (type == kPropertyImageMirroring) {
            keepFirst(found.mirrorAxis, readImageMirrorAxis(property.payload));
        } else if (type == kPropertyHevcConfiguration) {
            keepFirst(found.coding, readHevcConfiguration(property.payload));
        } else if (type == kPropertyAv1Configuration) {
            keepFirst(found.coding, readAv1Configuration(property.payload));
        } else if (type == kPropertyPixelInformation) {
            keepFirst(found.pixelDepths, readPixelBitDepths(property.payload));
        } else if (type == kPropertyAuxiliaryType) {
            keepLast(found.auxiliaryType, readAuxiliaryType(property.payload));
        } else if (type == kPropertyColour) {
            auto colour = readColourInformation(property.payload);
            if (colour && colour->colourType == "nclx")
                found.nclx = colour;
            else if (colour)
                found.profile = colour;
        }
    }
    return found;
}

// The item's properties, read on the first request; none for an id that names no item.
const ImageProperties& findProperties(ItemIndex& index, std::uint32_t id) {
    const auto slot = index.findSlot(id);
    if (!slot) return index.none;
    std::optional<ImageProperties>& cached = index.properties[*slot];
    if (!cached) cached = collectProperties(index, id);
    return *cached;
}

// The coded image whose configuration gives a derived image's bit depths: its first input,
// followed down through derived images.
std::uint32_t findCodedImage(const ItemIndex& index, std::uint32_t id) {
    for (std::size_t step = 0; step < kMaxDerivationSteps; ++step) {
        const HeifItem* item = index.findItem(id);
        if (item == nullptr || !isOneOf(item->type, kDerivedImageTypes)) return id;
        const auto input = index.findFirstInput(id);
        if (!input) return id;
        id = *input;
    }
    return id;
}

void readBitDepths(ItemIndex& index, const ImageProperties& own, std::uint32_t id,
                   HeifImage& image) {
    const auto& coding = findProperties(index, findCodedImage(index, id)).coding;
    if (coding) {
        image.lumaBitDepth = coding->lumaBitDepth;
        image.chromaBitDepth = coding->chromaBitDepth;
        image.chromaFormat = coding->chromaFormat;
    } else if (own.pixelDepths && !own.pixelDepths->empty()) {
        image.lumaBitDepth = (*own.pixelDepths)[0];
        if (own.pixelDepths->size() > 1) image.chromaBitDepth = (*own.pixelDepths)[1];
    }
}

void readRelations(ItemIndex& index, HeifImage& image) {
    const auto [first, last] =
        std::equal_range(index.edges.begin(), index.edges.end(), ImageEdge{image.id, {}, 0},
                         [](const ImageEdge& a, const ImageEdge& b) { return a.image < b.image; });
    for (auto edge = first; edge != last; ++edge) {
        switch (edge->relation) {
        case Relation::thumbnail:
            image.thumbnails.push_back(edge->item);
            break;
        case Relation::exif:
            image.exifItems.push_back(edge->item);
            break;
        case Relation::xmp:
            image.xmpItems.push_back(edge->item);
            break;
        case Relation::auxiliary: {
            const auto type =
                findProperties(index, edge->item).auxiliaryType.value_or(std::string_view{});
            image.auxiliaryImages.push_back({edge->item, type});
            image.hasAlpha = image.hasAlpha || isOneOf(type, kAlphaTypes);
            image.hasDepth = image.hasDepth || isOneOf(type, kDepthTypes);
            break;
        }
        }
    }
}

HeifImage readImage(ItemIndex& index, ByteSpan file, const HeifItem& item) {
    HeifImage image;
    image.id = item.id;
    image.itemType = item.type;
    const ImageProperties& own = findProperties(index, item.id);
    const bool grid = item.type == kItemTypeGrid;
    image.extents = own.extents;
    if (!image.extents && grid) {
        std::vector<std::uint8_t> storage;
        const HeifItemLocation* location = index.findLocation(item.id);
        const auto payload =
            location == nullptr
                ? std::nullopt
                : readLocationData(file, index.meta.itemData, *location, storage, kMaxGridPayload);
        if (payload) image.extents = readGridOutputSize(*payload);
        image.extentsFromGrid = image.extents.has_value();
    }
    image.rotation = own.rotation.value_or(0);
    image.mirrorAxis = own.mirrorAxis;
    readBitDepths(index, own, item.id, image);
    std::optional<ColourInformation> profile = own.profile;
    image.nclx = own.nclx;
    // A grid's tiles carry the colour of the whole when the grid itself states none.
    const auto firstTile = grid ? index.findFirstInput(item.id) : std::nullopt;
    if (firstTile && (!profile || !image.nclx)) {
        const ImageProperties& tile = findProperties(index, *firstTile);
        if (!profile) profile = tile.profile;
        if (!image.nclx) image.nclx = tile.nclx;
    }
    if (profile) image.iccProfile = profile->iccProfile;
    readRelations(index, image);
    return image;
}

} // namespace

std::optional<HeifImageStructure> readHeifImageStructure(const HeifMeta& meta, ByteSpan file) {
    if (meta.handlerType != kHandlerPicture || !meta.primaryItem) return std::nullopt;
    ItemIndex index = buildItemIndex(meta);
    const HeifItem* primary = index.findItem(*meta.primaryItem);
    if (primary == nullptr || primary->hidden || !isOneOf(primary->type, kImageItemTypes))
        return std::nullopt;

    HeifImageStructure structure{primary->id, {}, {}, 0};
    bool primaryListed = false;
    for (const auto& [id, at] : index.items) {
        const HeifItem& item = meta.items[at];
        if (item.hidden || !isOneOf(item.type, kImageItemTypes) ||
            std::binary_search(index.dependents.begin(), index.dependents.end(), id))
            continue;
        if (id == primary->id) {
            structure.primaryIndex = structure.images.size();
            primaryListed = true;
        }
        structure.topLevelIds.push_back(id);
        structure.images.push_back(readImage(index, file, item));
    }
    if (!primaryListed) {
        structure.primaryIndex = structure.images.size();
        structure.images.push_back(readImage(index, file, *primary));
    }
    return structure;
}

std::optional<ImageExtents> readGridOutputSize(ByteSpan grid) {
    ByteCursor cursor{grid};
    const auto version = takeU8(cursor);
    const auto flags = takeU8(cursor);
    if (!version || *version != 0 || !flags || !skip(cursor, 2)) return std::nullopt;
    const bool wide = (*flags & 1) != 0;
    const auto width = wide ? takeU32(cursor) : std::optional<std::uint32_t>(takeU16(cursor));
    const auto height = wide ? takeU32(cursor) : std::optional<std::uint32_t>(takeU16(cursor));
    if (!width || !height) return std::nullopt;
    return ImageExtents{*width, *height};
}
