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

// What the images need beyond the item index (heif_item_index.hpp), built once over the
// meta box: each derived image's first input, the edges from images to the items that name
// them, and the items that are thumbnails or auxiliary images; and each item's properties,
// read once on first use, so that they serve every image that names the item (many grids
// may share a tile, many images an auxiliary image).
struct ImageGraph {
    const HeifItemIndex& index;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> firstInputs; // derived image → first dimg
    std::vector<ImageEdge> edges;          // ascending image, relation, item
    std::vector<std::uint32_t> dependents; // thumbnails and auxiliary images, ascending
    std::vector<std::optional<ImageProperties>> properties; // per entry of index.items
    const ImageProperties none{};

    bool isImage(std::uint32_t id) const {
        const HeifItem* item = findHeifItem(index, id);
        return item != nullptr && isOneOf(item->type, kImageItemTypes);
    }
    std::optional<std::uint32_t> findFirstInput(std::uint32_t id) const {
        const auto at = std::lower_bound(firstInputs.begin(), firstInputs.end(), std::pair{id, 0u});
        if (at == firstInputs.end() || at->first != id) return std::nullopt;
        return at->second;
    }
};

std::optional<Relation> findRelation(const HeifItemIndex& index, const HeifReference& reference) {
    if (reference.type == kReferenceThumbnail) return Relation::thumbnail;
    if (reference.type == kReferenceAuxiliary) return Relation::auxiliary;
    if (reference.type != kReferenceContentDescription) return std::nullopt;
    const HeifItem* item = findHeifItem(index, reference.fromItem);
    if (item == nullptr) return std::nullopt;
    if (item->type == kItemTypeExif) return Relation::exif;
    if (item->type == kItemTypeMime && item->contentType == kContentTypeXmp) return Relation::xmp;
    return std::nullopt;
}

ImageGraph buildImageGraph(const HeifItemIndex& index) {
    ImageGraph graph{index, {}, {}, {}, {}};
    graph.properties.resize(index.items.size());
    for (const auto& reference : index.meta.references) {
        if (reference.type == kReferenceDerivedImage) {
            if (!reference.toItems.empty()) graph.firstInputs.emplace_back(reference.fromItem, reference.toItems[0]);
            continue;
        }
        const auto relation = findRelation(index, reference);
        if (!relation) continue;
        // Only an image can be a thumbnail or an auxiliary image; only an image is described.
        const bool dependent = *relation == Relation::thumbnail || *relation == Relation::auxiliary;
        if (dependent && !graph.isImage(reference.fromItem)) continue;
        for (const std::uint32_t to : reference.toItems) {
            if (!graph.isImage(to)) continue;
            graph.edges.push_back({to, *relation, reference.fromItem});
            if (dependent) graph.dependents.push_back(reference.fromItem);
        }
    }
    // The first dimg reference of an item names its inputs.
    std::stable_sort(graph.firstInputs.begin(), graph.firstInputs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    graph.firstInputs.erase(std::unique(graph.firstInputs.begin(), graph.firstInputs.end(),
                                        [](const auto& a, const auto& b) { return a.first == b.first; }),
                            graph.firstInputs.end());
    std::sort(graph.edges.begin(), graph.edges.end(),
              [](const ImageEdge& a, const ImageEdge& b) { return a.key() < b.key(); });
    graph.edges.erase(std::unique(graph.edges.begin(), graph.edges.end(),
                                  [](const ImageEdge& a, const ImageEdge& b) { return a.key() == b.key(); }),
                      graph.edges.end());
    std::sort(graph.dependents.begin(), graph.dependents.end());
    return graph;
}

template <typename T> void keepFirst(std::optional<T>& slot, std::optional<T> value) {
    if (!slot) slot = std::move(value);
}

template <typename T> void keepLast(std::optional<T>& slot, std::optional<T> value) {
    if (value) slot = std::move(value);
}

ImageProperties collectProperties(const HeifItemIndex& index, std::uint32_t id) {
    ImageProperties found;
    for (const HeifProperty& property : findHeifItemProperties(index, id)) {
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
const ImageProperties& findProperties(ImageGraph& graph, std::uint32_t id) {
    const auto slot = findHeifItemSlot(graph.index, id);
    if (!slot) return graph.none;
    std::optional<ImageProperties>& cached = graph.properties[*slot];
    if (!cached) cached = collectProperties(graph.index, id);
    return *cached;
}

// The coded image whose configuration gives a derived image's bit depths: its first input,
// followed down through derived images.
std::uint32_t findCodedImage(const ImageGraph& graph, std::uint32_t id) {
    for (std::size_t step = 0; step < kMaxDerivationSteps; ++step) {
        const HeifItem* item = findHeifItem(graph.index, id);
        if (item == nullptr || !isOneOf(item->type, kDerivedImageTypes)) return id;
        const auto input = graph.findFirstInput(id);
        if (!input) return id;
        id = *input;
    }
    return id;
}

void readBitDepths(ImageGraph& graph, const ImageProperties& own, std::uint32_t id, HeifImage& image) {
    const auto& coding = findProperties(graph, findCodedImage(graph, id)).coding;
    if (coding) {
        image.lumaBitDepth = coding->lumaBitDepth;
        image.chromaBitDepth = coding->chromaBitDepth;
        image.chromaFormat = coding->chromaFormat;
    } else if (own.pixelDepths && !own.pixelDepths->empty()) {
        image.lumaBitDepth = (*own.pixelDepths)[0];
        if (own.pixelDepths->size() > 1) image.chromaBitDepth = (*own.pixelDepths)[1];
    }
}

void readRelations(ImageGraph& graph, HeifImage& image) {
    const auto [first, last] =
        std::equal_range(graph.edges.begin(), graph.edges.end(), ImageEdge{image.id, {}, 0},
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
                findProperties(graph, edge->item).auxiliaryType.value_or(std::string_view{});
            image.auxiliaryImages.push_back({edge->item, type});
            image.hasAlpha = image.hasAlpha || isOneOf(type, kAlphaTypes);
            image.hasDepth = image.hasDepth || isOneOf(type, kDepthTypes);
            break;
        }
        }
    }
}

HeifImage readImage(ImageGraph& graph, ByteSpan file, const HeifItem& item) {
    HeifImage image;
    image.id = item.id;
    image.itemType = item.type;
    const ImageProperties& own = findProperties(graph, item.id);
    const bool grid = item.type == kItemTypeGrid;
    image.extents = own.extents;
    if (!image.extents && grid) {
        std::vector<std::uint8_t> storage;
        const auto payload = readHeifItemData(file, graph.index, item.id, storage, kMaxGridPayload);
        if (payload) image.extents = readGridOutputSize(*payload);
        image.extentsFromGrid = image.extents.has_value();
    }
    image.rotation = own.rotation.value_or(0);
    image.mirrorAxis = own.mirrorAxis;
    readBitDepths(graph, own, item.id, image);
    std::optional<ColourInformation> profile = own.profile;
    image.nclx = own.nclx;
    // A grid's tiles carry the colour of the whole when the grid itself states none.
    const auto firstTile = grid ? graph.findFirstInput(item.id) : std::nullopt;
    if (firstTile && (!profile || !image.nclx)) {
        const ImageProperties& tile = findProperties(graph, *firstTile);
        if (!profile) profile = tile.profile;
        if (!image.nclx) image.nclx = tile.nclx;
    }
    if (profile) image.iccProfile = profile->iccProfile;
    readRelations(graph, image);
    return image;
}

} // namespace

std::optional<HeifImageStructure> readHeifImageStructure(const HeifItemIndex& index, ByteSpan file) {
    const HeifMeta& meta = index.meta;
    if (meta.handlerType != kHandlerPicture || !meta.primaryItem) return std::nullopt;
    ImageGraph graph = buildImageGraph(index);
    const HeifItem* primary = findHeifItem(index, *meta.primaryItem);
    if (primary == nullptr || primary->hidden || !isOneOf(primary->type, kImageItemTypes))
        return std::nullopt;

    HeifImageStructure structure{primary->id, {}, {}, 0};
    bool primaryListed = false;
    for (const auto& [id, at] : index.items) {
        const HeifItem& item = meta.items[at];
        if (item.hidden || !isOneOf(item.type, kImageItemTypes) ||
            std::binary_search(graph.dependents.begin(), graph.dependents.end(), id))
            continue;
        if (id == primary->id) {
            structure.primaryIndex = structure.images.size();
            primaryListed = true;
        }
        structure.topLevelIds.push_back(id);
        structure.images.push_back(readImage(graph, file, item));
    }
    if (!primaryListed) {
        structure.primaryIndex = structure.images.size();
        structure.images.push_back(readImage(graph, file, *primary));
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
