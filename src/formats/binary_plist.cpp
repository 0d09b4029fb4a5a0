// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/binary_plist.hpp"

#include <bit>
#include <limits>
#include <string_view>

namespace {

constexpr std::string_view kSignature = "bplist00";
constexpr std::uint64_t kTrailerSize = 32;

// Object markers: the high nibble names the type, the low one holds a size or a count.
enum : std::uint8_t {
    kMarkerSimple = 0x0, // null, false, true, fill
    kMarkerInteger = 0x1,
    kMarkerReal = 0x2,
    kMarkerData = 0x4,
    kMarkerAscii = 0x5,
    kMarkerUtf16 = 0x6,
    kMarkerArray = 0xA,
    kMarkerSet = 0xC,
    kMarkerDictionary = 0xD,
};
constexpr std::uint8_t kSimpleFalse = 0x08;
constexpr std::uint8_t kSimpleTrue = 0x09;
// A low nibble of all ones: the count follows as an integer object.
constexpr std::uint8_t kCountFollows = 0xF;

struct Trailer {
    unsigned offsetSize;    // bytes of each entry of the offset table
    unsigned referenceSize; // bytes of each object reference
    std::uint64_t objectCount;
    std::uint64_t topObject;
    std::uint64_t offsetTable;
};

std::optional<Trailer> readTrailer(ByteSpan bytes) {
    if (bytes.size() < kSignature.size() + kTrailerSize) return std::nullopt;
    const std::uint64_t at = bytes.size() - kTrailerSize;
    const auto offsetSize = readU8(bytes, at + 6);
    const auto referenceSize = readU8(bytes, at + 7);
    const auto objectCount = readU64(bytes, at + 8, ByteOrder::bigEndian);
    const auto topObject = readU64(bytes, at + 16, ByteOrder::bigEndian);
    const auto offsetTable = readU64(bytes, at + 24, ByteOrder::bigEndian);
    if (!offsetSize || !referenceSize || !objectCount || !topObject || !offsetTable)
        return std::nullopt;
    if (*offsetSize < 1 || *offsetSize > 8 || *referenceSize < 1 || *referenceSize > 8)
        return std::nullopt;
    if (*topObject >= *objectCount) return std::nullopt;
    // The whole table lies between the header and the trailer.
    const auto tableSize = multiplyCounts(*objectCount, *offsetSize);
    if (!tableSize || *offsetTable < kSignature.size() ||
        !hasRoom(bytes.first(at), *offsetTable, *tableSize))
        return std::nullopt;
    return Trailer{*offsetSize, *referenceSize, *objectCount, *topObject, *offsetTable};
}

// A big-endian unsigned value of 1 to 8 bytes.
std::optional<std::uint64_t> readBigUnsigned(ByteSpan bytes, std::uint64_t at, unsigned width) {
    if (width < 1 || width > 8 || !hasRoom(bytes, at, width)) return std::nullopt;
    return loadUnsigned(bytes.data() + at, width, ByteOrder::bigEndian);
}

struct PlistReading {
    ByteSpan bytes;
    Trailer trailer;
};

// Where the object of the number begins: after the header, before the offset table.
std::optional<std::uint64_t> findObject(const PlistReading& plist, std::uint64_t object) {
    if (object >= plist.trailer.objectCount) return std::nullopt;
    const std::uint64_t entry = plist.trailer.offsetTable + object * plist.trailer.offsetSize;
    const auto offset = readBigUnsigned(plist.bytes, entry, plist.trailer.offsetSize);
    if (!offset || *offset < kSignature.size() || *offset >= plist.trailer.offsetTable)
        return std::nullopt;
    return offset;
}

// An integer object's value: 1, 2 and 4 bytes unsigned, 8 signed, 16 where it fits 63 bits.
std::optional<std::int64_t> readInteger(ByteSpan bytes, std::uint64_t at, unsigned sizeExponent) {
    if (sizeExponent > 4) return std::nullopt;
    const unsigned width = 1u << sizeExponent;
    if (width == 16) {
        const auto high = readBigUnsigned(bytes, at, 8);
        const auto low = readBigUnsigned(bytes, at + 8, 8);
        if (!high || !low || *high != 0 || *low > std::numeric_limits<std::int64_t>::max())
            return std::nullopt;
        return static_cast<std::int64_t>(*low);
    }
    const auto value = readBigUnsigned(bytes, at, width);
    if (!value) return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

// The count in a marker's low nibble, or in the integer object after it; the position after
// the count moves to where the contents begin.
std::optional<std::uint64_t> readCount(ByteSpan bytes, std::uint64_t& at, std::uint8_t info) {
    if (info != kCountFollows) return info;
    const auto marker = readU8(bytes, at);
    if (!marker || (*marker >> 4) != kMarkerInteger || (*marker & 0xF) > 3) return std::nullopt;
    const auto count = readInteger(bytes, at + 1, *marker & 0xF);
    if (!count || *count < 0) return std::nullopt;
    at += 1 + (1u << (*marker & 0xF));
    return static_cast<std::uint64_t>(*count);
}

// A node that waits for its object to be read, and the parent slot it fills.
struct PendingObject {
    std::uint64_t object;
    std::size_t depth;
    std::size_t parent; // kNoParent for the top object
    std::size_t slot;
};
constexpr std::size_t kNoParent = std::numeric_limits<std::size_t>::max();

struct ReadObject {
    PlistNode node;
    std::vector<std::uint64_t> childObjects; // in the order of node.children
};

// A value that cannot be read (an integer wider than 63 bits, a real of another width, bytes
// cut off) stays unsupported, like a marker this reader does not know.
void readScalar(ByteSpan bytes, std::uint64_t at, std::uint8_t marker, PlistNode& node) {
    const std::uint8_t type = marker >> 4;
    const std::uint8_t info = marker & 0xF;
    if (type == kMarkerSimple && (marker == kSimpleFalse || marker == kSimpleTrue)) {
        node.kind = PlistKind::boolean;
        node.boolean = marker == kSimpleTrue;
    } else if (type == kMarkerInteger) {
        if (const auto value = readInteger(bytes, at, info)) {
            node.kind = PlistKind::integer;
            node.integer = *value;
        }
    } else if (type == kMarkerReal && info == 2) {
        if (const auto value = readBigUnsigned(bytes, at, 4)) {
            node.kind = PlistKind::real;
            node.real = std::bit_cast<float>(static_cast<std::uint32_t>(*value));
        }
    } else if (type == kMarkerReal && info == 3) {
        if (const auto value = readBigUnsigned(bytes, at, 8)) {
            node.kind = PlistKind::real;
            node.real = std::bit_cast<double>(*value);
        }
    }
}

// The kinds whose contents follow a count, and the bytes each counted unit takes.
struct CountedKind {
    std::uint8_t type;
    PlistKind kind;
    unsigned unitSize; // 0 for containers, whose units are references
};

constexpr CountedKind kCountedKinds[] = {
    {kMarkerData, PlistKind::data, 1},       {kMarkerAscii, PlistKind::asciiText, 1},
    {kMarkerUtf16, PlistKind::utf16Text, 2}, {kMarkerArray, PlistKind::array, 0},
    {kMarkerSet, PlistKind::array, 0},       {kMarkerDictionary, PlistKind::dictionary, 0},
};

const CountedKind* findCountedKind(std::uint8_t type) {
    for (const auto& counted : kCountedKinds) {
        if (counted.type == type) return &counted;
    }
    return nullptr;
}

// maxChildren: how many more nodes the budget allows, checked before any list is made.
std::optional<ReadObject> readObject(const PlistReading& plist, std::uint64_t offset,
                                     std::uint64_t maxChildren) {
    const ByteSpan bytes = plist.bytes.first(static_cast<std::size_t>(plist.trailer.offsetTable));
    ReadObject read;
    const auto marker = readU8(bytes, offset);
    if (!marker) return std::nullopt;
    std::uint64_t at = offset + 1;
    const CountedKind* counted = findCountedKind(*marker >> 4);
    if (counted == nullptr) {
        readScalar(bytes, at, *marker, read.node);
        return read;
    }
    const auto count = readCount(bytes, at, *marker & 0xF);
    if (!count) return std::nullopt;
    read.node.kind = counted->kind;
    if (counted->unitSize > 0) {
        const auto length = multiplyCounts(*count, counted->unitSize);
        const auto contents = length ? readSpan(bytes, at, *length) : std::nullopt;
        if (!contents) return std::nullopt;
        read.node.bytes = *contents;
        return read;
    }
    // A dictionary lists its keys' references, then its values'.
    const std::uint64_t lists = counted->kind == PlistKind::dictionary ? 2 : 1;
    const auto references = multiplyCounts(*count, lists);
    if (!references || *references > maxChildren) return std::nullopt;
    const auto length = multiplyCounts(*references, plist.trailer.referenceSize);
    if (!length || !hasRoom(bytes, at, *length)) return std::nullopt;
    const unsigned width = plist.trailer.referenceSize;
    const auto referenceAt = [&](std::uint64_t index) {
        return loadUnsigned(bytes.data() + at + index * width, width, ByteOrder::bigEndian);
    };
    read.childObjects.reserve(static_cast<std::size_t>(*references));
    for (std::uint64_t k = 0; k < *count; ++k) {
        read.childObjects.push_back(referenceAt(k));
        if (lists == 2) read.childObjects.push_back(referenceAt(*count + k));
    }
    return read;
}

} // namespace

bool isBinaryPlist(ByteSpan bytes) {
    return matchesAt(bytes, 0, kSignature);
}

std::optional<std::vector<PlistNode>> readBinaryPlist(ByteSpan bytes, const PlistLimits& limits) {
    if (!isBinaryPlist(bytes)) return std::nullopt;
    const auto trailer = readTrailer(bytes);
    if (!trailer) return std::nullopt;
    const PlistReading plist{bytes, *trailer};

    std::vector<PlistNode> nodes;
    std::vector<PendingObject> pending{{trailer->topObject, 0, kNoParent, 0}};
    while (!pending.empty()) {
        const PendingObject next = pending.back();
        pending.pop_back();
        // Every node waiting or made counts against the budget, so the stack stays within it.
        const std::size_t used = nodes.size() + pending.size() + 1;
        if (used > limits.maxNodes) return std::nullopt;
        const auto offset = findObject(plist, next.object);
        std::optional<ReadObject> read =
            offset ? readObject(plist, *offset, limits.maxNodes - used) : std::nullopt;
        if (!read) return std::nullopt;
        const std::size_t children = read->childObjects.size();
        if (children > 0 && next.depth >= limits.maxDepth) return std::nullopt;
        const std::size_t index = nodes.size();
        read->node.children.assign(children, 0);
        nodes.push_back(std::move(read->node));
        if (next.parent != kNoParent) nodes[next.parent].children[next.slot] = index;
        // Pushed last to first, so the first child is read first.
        for (std::size_t k = children; k-- > 0;)
            pending.push_back({read->childObjects[k], next.depth + 1, index, k});
    }
    return nodes;
}
