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
    kMarkerDate = 0x3,
    kMarkerData = 0x4,
    kMarkerAscii = 0x5,
    kMarkerUtf16 = 0x6,
    kMarkerUid = 0x8,
    kMarkerArray = 0xA,
    kMarkerOrderedSet = 0xB,
    kMarkerSet = 0xC,
    kMarkerDictionary = 0xD,
};
constexpr std::uint8_t kSimpleFalse = 0x08;
constexpr std::uint8_t kSimpleTrue = 0x09;
constexpr std::uint8_t kDate = 0x33; // a date is always an 8-byte real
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

// An integer object of 2^sizeExponent bytes: 1, 2 and 4 bytes unsigned, 8 signed, 16 a
// signed 128-bit value.
struct IntegerReading {
    std::int64_t value = 0;
    std::uint64_t unsignedValue = 0;
    bool isUnsigned = false; // past the largest std::int64_t: in unsignedValue
};

// Nothing when the bytes are not there or the value does not fit 64 bits.
std::optional<IntegerReading> readInteger(ByteSpan bytes, std::uint64_t at, unsigned sizeExponent) {
    if (sizeExponent > 4) return std::nullopt;
    const unsigned width = 1u << sizeExponent;
    if (width == 16) {
        const auto high = readBigUnsigned(bytes, at, 8);
        const auto low = readBigUnsigned(bytes, at + 8, 8);
        if (!high || !low) return std::nullopt;
        const bool lowIsNegative = *low > std::numeric_limits<std::int64_t>::max();
        if (*high == 0 && lowIsNegative) return IntegerReading{0, *low, true};
        // The high half only extends the sign of the low one.
        if (*high != (lowIsNegative ? UINT64_MAX : 0)) return std::nullopt;
        return IntegerReading{static_cast<std::int64_t>(*low)};
    }
    const auto value = readBigUnsigned(bytes, at, width);
    if (!value) return std::nullopt;
    return IntegerReading{static_cast<std::int64_t>(*value)};
}

// The count in a marker's low nibble, or in the integer object after it; the position after
// the count moves to where the contents begin.
std::optional<std::uint64_t> readCount(ByteSpan bytes, std::uint64_t& at, std::uint8_t info) {
    if (info != kCountFollows) return info;
    const auto marker = readU8(bytes, at);
    if (!marker || (*marker >> 4) != kMarkerInteger || (*marker & 0xF) > 3) return std::nullopt;
    const auto count = readInteger(bytes, at + 1, *marker & 0xF);
    if (!count || count->value < 0) return std::nullopt;
    at += 1 + (1u << (*marker & 0xF));
    return static_cast<std::uint64_t>(count->value);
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

// The bytes a scalar takes after its marker, where the marker tells them.
std::optional<std::uint64_t> findScalarWidth(std::uint8_t marker) {
    const std::uint8_t type = marker >> 4;
    const std::uint8_t info = marker & 0xF;
    if (type == kMarkerInteger || type == kMarkerReal) return std::uint64_t{1} << info;
    if (type == kMarkerDate && marker == kDate) return 8;
    if (type == kMarkerUid) return info + 1u;
    return std::nullopt;
}

// An object of the kind other: the marker at offset and the length after it, cut at the end
// of the bytes.
void keepStored(ByteSpan bytes, std::uint64_t offset, std::uint64_t length, PlistNode& node) {
    node.kind = PlistKind::other;
    const ByteSpan from = spanFrom(bytes, offset); // the marker at least: it was read
    const std::uint64_t stored = length < from.size() ? 1 + length : from.size();
    node.bytes = from.first(static_cast<std::size_t>(stored));
}

// A scalar whose value cannot be read here (a number wider than 64 bits, a real of another
// width, bytes cut off, an unknown marker) is of the kind other.
void readScalar(ByteSpan bytes, std::uint64_t offset, std::uint8_t marker, PlistNode& node) {
    const std::uint8_t type = marker >> 4;
    const std::uint8_t info = marker & 0xF;
    const std::uint64_t at = offset + 1;
    if (type == kMarkerSimple && (marker == kSimpleFalse || marker == kSimpleTrue)) {
        node.kind = PlistKind::boolean;
        node.boolean = marker == kSimpleTrue;
        return;
    }
    if (type == kMarkerInteger) {
        if (const auto value = readInteger(bytes, at, info)) {
            node.kind = value->isUnsigned ? PlistKind::unsignedInteger : PlistKind::integer;
            node.integer = value->value;
            node.unsignedInteger = value->unsignedValue;
            return;
        }
    } else if (type == kMarkerReal && info == 2) {
        if (const auto value = readBigUnsigned(bytes, at, 4)) {
            node.kind = PlistKind::real;
            node.real = std::bit_cast<float>(static_cast<std::uint32_t>(*value));
            return;
        }
    } else if ((type == kMarkerReal && info == 3) || marker == kDate) {
        if (const auto value = readBigUnsigned(bytes, at, 8)) {
            node.kind = marker == kDate ? PlistKind::date : PlistKind::real;
            node.real = std::bit_cast<double>(*value);
            node.bytes = bytes.subspan(static_cast<std::size_t>(offset), 9);
            return;
        }
    } else if (type == kMarkerUid && info < 8) {
        if (const auto value = readBigUnsigned(bytes, at, info + 1u)) {
            node.kind = PlistKind::uid;
            node.unsignedInteger = *value;
            return;
        }
    }
    keepStored(bytes, offset, findScalarWidth(marker).value_or(0), node);
}

// The kinds whose contents follow a count, and the bytes each counted unit takes.
struct CountedKind {
    std::uint8_t type;
    PlistKind kind;
    unsigned unitSize; // 0 for containers, whose units are references
};

// Sets are kept as stored, with their count and references: the service has no array of them.
constexpr CountedKind kCountedKinds[] = {
    {kMarkerData, PlistKind::data, 1},
    {kMarkerAscii, PlistKind::asciiText, 1},
    {kMarkerUtf16, PlistKind::utf16Text, 2},
    {kMarkerArray, PlistKind::array, 0},
    {kMarkerOrderedSet, PlistKind::other, 0},
    {kMarkerSet, PlistKind::other, 0},
    {kMarkerDictionary, PlistKind::dictionary, 0},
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
        readScalar(bytes, offset, *marker, read.node);
        return read;
    }
    const auto count = readCount(bytes, at, *marker & 0xF);
    if (!count) return std::nullopt;
    read.node.kind = counted->kind;
    if (counted->kind == PlistKind::other) {
        const auto references = multiplyCounts(*count, plist.trailer.referenceSize);
        const auto length = addOffsets(at - offset - 1, references.value_or(UINT64_MAX));
        keepStored(bytes, offset, length.value_or(UINT64_MAX), read.node);
        return read;
    }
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
