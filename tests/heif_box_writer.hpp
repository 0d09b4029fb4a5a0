// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Writes HEIF item properties and whole HEIF files described item by item, on the boxes of
// box_writer.hpp, for the tests of the box walker and of the HEIF readers. The files carry
// no coded pictures: each item's bytes are what the test gives, which is all that reading
// the item structure needs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "box_writer.hpp"

inline FixtureBytes writeIspe(std::uint32_t width, std::uint32_t height) {
    FixtureBytes payload;
    appendBig32(payload, width);
    appendBig32(payload, height);
    return writeFullBox("ispe", 0, 0, payload);
}

// An HEVC configuration without parameter-set arrays.
inline FixtureBytes writeHvcC(unsigned chromaFormat, unsigned lumaBits, unsigned chromaBits) {
    FixtureBytes payload{1, 0x01, 0x60, 0, 0, 0, 0x90, 0, 0, 0, 0, 0, 90, 0xF0, 0x00, 0xFC};
    payload.push_back(static_cast<std::uint8_t>(0xFC | chromaFormat));
    payload.push_back(static_cast<std::uint8_t>(0xF8 | (lumaBits - 8)));
    payload.push_back(static_cast<std::uint8_t>(0xF8 | (chromaBits - 8)));
    appendBytes(payload, {0, 0, 0x0F, 0});
    return writeBox("hvcC", payload);
}

// An AV1 configuration; flags is its third byte (tier, high bit depth, twelve bit,
// monochrome, subsampling x and y, chroma sample position).
inline FixtureBytes writeAv1C(std::uint8_t flags) {
    return writeBox("av1C", FixtureBytes{0x81, 0x00, flags, 0x00});
}

inline FixtureBytes writeColourProfile(std::string_view type,
                                       std::span<const std::uint8_t> profile) {
    FixtureBytes payload;
    appendText(payload, type);
    appendBytes(payload, profile);
    return writeBox("colr", payload);
}

inline FixtureBytes writeColourNclx(std::uint16_t primaries, std::uint16_t transfer,
                                    std::uint16_t matrix, bool fullRange) {
    FixtureBytes payload;
    appendText(payload, "nclx");
    appendBig16(payload, primaries);
    appendBig16(payload, transfer);
    appendBig16(payload, matrix);
    payload.push_back(fullRange ? 0x80 : 0);
    return writeBox("colr", payload);
}

inline FixtureBytes writePixi(std::initializer_list<std::uint8_t> depths) {
    FixtureBytes payload{static_cast<std::uint8_t>(depths.size())};
    appendBytes(payload, depths);
    return writeFullBox("pixi", 0, 0, payload);
}

inline FixtureBytes writeIrot(unsigned quarterTurns) {
    return writeBox("irot", FixtureBytes{static_cast<std::uint8_t>(quarterTurns)});
}

inline FixtureBytes writeImir(unsigned axis) {
    return writeBox("imir", FixtureBytes{static_cast<std::uint8_t>(axis)});
}

inline FixtureBytes writeAuxC(std::string_view urn) {
    FixtureBytes payload;
    appendText(payload, urn);
    payload.push_back(0);
    return writeFullBox("auxC", 0, 0, payload);
}

// The properties of an 8-bit 4:2:0 HEVC image of the size.
inline std::vector<FixtureBytes> codedImage(std::uint32_t width, std::uint32_t height) {
    return {writeHvcC(1, 8, 8), writeIspe(width, height)};
}

// A grid item's payload: rows × columns tiles composed into an output of the given size.
inline FixtureBytes writeGridPayload(unsigned rows, unsigned columns, std::uint32_t width,
                                     std::uint32_t height) {
    const bool wide = width > 0xFFFF || height > 0xFFFF;
    FixtureBytes payload{0, static_cast<std::uint8_t>(wide ? 1 : 0),
                         static_cast<std::uint8_t>(rows - 1),
                         static_cast<std::uint8_t>(columns - 1)};
    appendUnsigned(payload, width, wide ? 4 : 2, ByteOrder::bigEndian);
    appendUnsigned(payload, height, wide ? 4 : 2, ByteOrder::bigEndian);
    return payload;
}

struct HeifItemLayout {
    std::uint32_t id;
    std::string type;
    FixtureBytes data{};                    // stored in mdat, or in idat
    std::vector<FixtureBytes> properties{}; // property boxes, associated in this order
    bool hidden = false;
    std::string contentType{}; // of a "mime" item
    bool inItemData = false;
    std::string contentEncoding{}; // of a "mime" item: "deflate", …; none when empty
};

struct HeifReferenceLayout {
    std::string type;
    std::uint32_t from;
    std::vector<std::uint32_t> to;
};

struct HeifFileLayout {
    std::uint32_t primary;
    std::vector<HeifItemLayout> items;
    std::vector<HeifReferenceLayout> references = {};
    std::string brand = "heic";
};

// The meta box's payload (version and flags first) for the items, their data at mdataAt on.
inline FixtureBytes writeHeifMetaPayload(const HeifFileLayout& layout, std::uint64_t mdatAt) {
    bool wideIds = layout.primary > 0xFFFF;
    for (const auto& item : layout.items)
        wideIds = wideIds || item.id > 0xFFFF;
    const auto appendId = [&](FixtureBytes& bytes, std::uint32_t id) {
        appendUnsigned(bytes, id, wideIds ? 4 : 2, ByteOrder::bigEndian);
    };

    FixtureBytes handler(4, 0);
    appendText(handler, "pict");
    appendBytes(handler, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

    FixtureBytes primary;
    appendId(primary, layout.primary);

    FixtureBytes entries;
    appendUnsigned(entries, layout.items.size(), wideIds ? 4 : 2, ByteOrder::bigEndian);
    for (const auto& item : layout.items) {
        FixtureBytes entry;
        appendId(entry, item.id);
        appendBig16(entry, 0);
        appendText(entry, item.type);
        entry.push_back(0); // no name
        if (item.type == "mime") {
            appendText(entry, item.contentType);
            entry.push_back(0);
            if (!item.contentEncoding.empty()) {
                appendText(entry, item.contentEncoding);
                entry.push_back(0);
            }
        }
        appendBytes(entries, writeFullBox("infe", wideIds ? 3 : 2, item.hidden ? 1 : 0, entry));
    }

    FixtureBytes locations{0x44, 0x00}; // offsets and lengths of 4 bytes, no base offset
    appendUnsigned(locations, layout.items.size(), wideIds ? 4 : 2, ByteOrder::bigEndian);
    FixtureBytes itemData;
    std::uint64_t mdatUsed = 0;
    for (const auto& item : layout.items) {
        appendId(locations, item.id);
        appendBig16(locations, item.inItemData ? 1 : 0);
        appendBig16(locations, 0);
        appendBig16(locations, 1);
        appendBig32(locations, item.inItemData ? itemData.size() : mdatAt + mdatUsed);
        appendBig32(locations, item.data.size());
        if (item.inItemData)
            appendBytes(itemData, item.data);
        else
            mdatUsed += item.data.size();
    }

    FixtureBytes references;
    for (const auto& reference : layout.references) {
        FixtureBytes payload;
        appendId(payload, reference.from);
        appendBig16(payload, reference.to.size());
        for (const std::uint32_t to : reference.to)
            appendId(payload, to);
        appendBytes(references, writeBox(reference.type, payload));
    }

    FixtureBytes container;
    FixtureBytes associations;
    appendBig32(associations, layout.items.size());
    std::uint32_t propertyCount = 0;
    for (const auto& item : layout.items)
        propertyCount += static_cast<std::uint32_t>(item.properties.size());
    const bool wideIndexes = propertyCount > 0x7F;
    std::uint32_t index = 0;
    for (const auto& item : layout.items) {
        appendId(associations, item.id);
        associations.push_back(static_cast<std::uint8_t>(item.properties.size()));
        for (const auto& property : item.properties) {
            appendBytes(container, property);
            appendUnsigned(associations, ++index, wideIndexes ? 2 : 1, ByteOrder::bigEndian);
        }
    }
    const FixtureBytes properties =
        joinBytes({writeBox("ipco", container),
                   writeFullBox("ipma", wideIds ? 1 : 0, wideIndexes ? 1 : 0, associations)});

    FixtureBytes payload(4, 0);
    appendBytes(payload, writeFullBox("hdlr", 0, 0, handler));
    appendBytes(payload, writeFullBox("pitm", wideIds ? 1 : 0, 0, primary));
    appendBytes(payload, writeFullBox("iinf", wideIds ? 1 : 0, 0, entries));
    appendBytes(payload, writeFullBox("iloc", wideIds ? 2 : 1, 0, locations));
    if (!layout.references.empty())
        appendBytes(payload, writeFullBox("iref", wideIds ? 1 : 0, 0, references));
    appendBytes(payload, writeBox("iprp", properties));
    if (!itemData.empty()) appendBytes(payload, writeBox("idat", itemData));
    return payload;
}

inline FixtureBytes writeFileType(std::string_view brand) {
    FixtureBytes payload;
    appendText(payload, brand);
    appendBig32(payload, 0);
    appendText(payload, "mif1");
    appendText(payload, brand);
    return writeBox("ftyp", payload);
}

// ftyp, meta, then mdat holding the data of the items not stored in idat.
inline FixtureBytes writeHeifFile(const HeifFileLayout& layout) {
    const FixtureBytes fileType = writeFileType(layout.brand);
    // The meta box's size does not depend on the offsets it holds: a first pass measures it.
    const std::uint64_t metaSize = 8 + writeHeifMetaPayload(layout, 0).size();
    const std::uint64_t mdatAt = fileType.size() + metaSize + 8;
    FixtureBytes mdat;
    for (const auto& item : layout.items)
        if (!item.inItemData) appendBytes(mdat, item.data);
    return joinBytes(
        {fileType, writeBox("meta", writeHeifMetaPayload(layout, mdatAt)), writeBox("mdat", mdat)});
}
