// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/xmp_metadata.hpp"

#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/xmp/exif_conversion.hpp"
#include "platform/xmp/iptc_conversion.hpp"
#include "text/utf8.hpp"

// Tags are listed in pre-order, each container before its members, walked with an explicit
// stack: the tree's depth is the file's to choose. Top-level names already listed keep later
// sources' properties of the same name out.

namespace {

using TopLevelNames = std::unordered_set<std::string>;

// A member as its container's value shows it: text as it is, a nested container empty, so
// that a value never holds more than one level.
MetadataValue memberValue(const XmpNode& member) {
    switch (member.kind) {
    case XmpNodeKind::text: return MetadataValue(member.text);
    case XmpNodeKind::array: return MetadataValue(MetadataValue::Array{});
    case XmpNodeKind::structure: return MetadataValue(MetadataValue::Dictionary{});
    }
    return {};
}

// The node's own value; a text is moved out when the packet is given up.
template <typename Packet>
MetadataValue nodeValue(Packet& packet, std::uint32_t index) {
    auto& node = packet.nodes[index];
    switch (node.kind) {
    case XmpNodeKind::text:
        if constexpr (std::is_const_v<Packet>) {
            return MetadataValue(node.text);
        } else {
            return MetadataValue(std::move(node.text));
        }
    case XmpNodeKind::array: {
        MetadataValue::Array items;
        for (std::uint32_t m = node.firstMember; m != kNoXmpNode; m = packet.nodes[m].next)
            items.push_back(memberValue(packet.nodes[m]));
        return MetadataValue(std::move(items));
    }
    case XmpNodeKind::structure: {
        MetadataValue::Dictionary fields;
        for (std::uint32_t m = node.firstMember; m != kNoXmpNode; m = packet.nodes[m].next)
            fields.emplace(packet.names[packet.nodes[m].name], memberValue(packet.nodes[m]));
        return MetadataValue(std::move(fields));
    }
    }
    return {};
}

struct Visit {
    std::uint32_t node;
    std::size_t depth;
    std::size_t pathLength;
    std::uint32_t nextMember;
    std::size_t index; // of the next member
};

template <typename Packet>
void appendPacketTags(Packet& packet, ImageMetadata& metadata, TopLevelNames& listed) {
    std::string path;
    std::vector<Visit> stack;
    for (const std::uint32_t property : packet.properties) {
        const std::string& name = packet.names[packet.nodes[property].name];
        if (!listed.insert(name).second) continue;
        path = name;
        metadata.tags.push_back(ImageMetadataTag{path, 0, nodeValue(packet, property)});
        stack.push_back(Visit{property, 0, path.size(), packet.nodes[property].firstMember, 0});
        while (!stack.empty()) {
            Visit& visit = stack.back();
            if (visit.nextMember == kNoXmpNode) {
                stack.pop_back();
                continue;
            }
            const std::uint32_t member = visit.nextMember;
            const std::size_t index = visit.index++;
            visit.nextMember = packet.nodes[member].next;
            const auto& container = packet.nodes[visit.node];
            path.resize(visit.pathLength);
            if (container.kind == XmpNodeKind::structure) {
                path += '.';
                path += packet.names[packet.nodes[member].name];
            } else if (container.form == XmpArrayForm::alternativeText) {
                path += '[';
                path += packet.names[packet.nodes[member].language];
                path += ']';
            } else {
                path += '[';
                path += std::to_string(index);
                path += ']';
            }
            const std::size_t depth = visit.depth + 1;
            metadata.tags.push_back(ImageMetadataTag{path, depth, nodeValue(packet, member)});
            if (packet.nodes[member].firstMember != kNoXmpNode) {
                stack.push_back(Visit{member, depth, path.size(), packet.nodes[member].firstMember, 0});
            }
        }
    }
}

// ---- Converted properties --------------------------------------------------------------------
// The Exif and IPTC conversions hand over whole properties of at most two levels. Their texts
// may come as ISO 8859-1 from the file.

void appendTag(ImageMetadata& metadata, std::string path, std::size_t depth, MetadataValue value) {
    metadata.tags.push_back(ImageMetadataTag{std::move(path), depth, std::move(value)});
}

// A text, an array or a language alternative, with its items.
void appendConvertedValue(ImageMetadata& metadata, const std::string& path, std::size_t depth,
                          const XmpProperty& property) {
    switch (property.shape) {
    case XmpShape::seq:
    case XmpShape::bag: {
        MetadataValue::Array items;
        for (const auto& item : property.items)
            items.push_back(item ? MetadataValue(utf8OrLatin1(*item)) : MetadataValue{});
        appendTag(metadata, path, depth, MetadataValue(std::move(items)));
        // An item without a text has no tag; the others keep their positions.
        for (std::size_t i = 0; i < property.items.size(); ++i) {
            if (property.items[i])
                appendTag(metadata, path + '[' + std::to_string(i) + ']', depth + 1, utf8OrLatin1(*property.items[i]));
        }
        return;
    }
    case XmpShape::langAlt:
        appendTag(metadata, path, depth, MetadataValue(MetadataValue::Array{utf8OrLatin1(property.text)}));
        appendTag(metadata, path + "[x-default]", depth + 1, utf8OrLatin1(property.text));
        return;
    case XmpShape::text:
    case XmpShape::structure:
        break;
    }
    appendTag(metadata, path, depth, utf8OrLatin1(property.text));
}

MetadataValue shallowValue(const XmpProperty& field) {
    if (field.shape == XmpShape::text || field.shape == XmpShape::structure) return utf8OrLatin1(field.text);
    return MetadataValue(MetadataValue::Array{});
}

// The properties of one converted source, each only when no earlier source holds it.
void appendConvertedProperties(ImageMetadata& metadata, const std::vector<XmpProperty>& properties,
                               TopLevelNames& listed) {
    for (const auto& property : properties) {
        if (!listed.insert(property.name).second) continue;
        if (property.shape != XmpShape::structure) {
            appendConvertedValue(metadata, utf8OrLatin1(property.name), 0, property);
            continue;
        }
        // Fields are texts or arrays, never structures: one level below the property.
        MetadataValue::Dictionary fields;
        for (const auto& field : property.fields) fields.emplace(utf8OrLatin1(field.name), shallowValue(field));
        const std::string path = utf8OrLatin1(property.name);
        appendTag(metadata, path, 0, MetadataValue(std::move(fields)));
        for (const auto& field : property.fields)
            appendConvertedValue(metadata, path + '.' + utf8OrLatin1(field.name), 1, field);
    }
}

std::size_t nodeCount(const XmpTree& xmp) {
    std::size_t count = 0;
    for (const auto& packet : xmp.packets) count += packet.nodes.size();
    return count;
}

CGImageMetadataRef nonEmpty(CGImageMetadataRef metadata) {
    if (metadata->tags.empty()) return nullptr;
    return metadata;
}

} // namespace

CGImageMetadataRef imageMetadataFromSources(const XmpTree& xmp, const Exiv2::ExifData& exif,
                                            const Exiv2::IptcData& iptc) {
    CGImageMetadataRef metadata(new ImageMetadata);
    metadata->tags.reserve(nodeCount(xmp));
    TopLevelNames listed;
    for (const auto& packet : xmp.packets) appendPacketTags(packet, *metadata, listed);
    // Exif before IPTC, so that a property both give (dc:creator, dc:rights, dc:description)
    // comes from Exif.
    appendConvertedProperties(*metadata, xmpPropertiesFromExif(exif), listed);
    appendConvertedProperties(*metadata, xmpPropertiesFromIptc(iptc), listed);
    return nonEmpty(std::move(metadata));
}

CGImageMetadataRef imageMetadataFromPackets(XmpTree&& xmp) {
    CGImageMetadataRef metadata(new ImageMetadata);
    metadata->tags.reserve(nodeCount(xmp));
    TopLevelNames listed;
    for (auto& packet : xmp.packets) {
        appendPacketTags(packet, *metadata, listed);
        packet = XmpPacketTree(); // what is listed is no longer held twice
    }
    return nonEmpty(std::move(metadata));
}
