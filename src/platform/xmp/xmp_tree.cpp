// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/xmp/xmp_tree.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/exiv2/exiv2_setup.hpp"
#include "platform/xmp/exif_conversion.hpp"
#include "platform/xmp/iptc_conversion.hpp"
#include "text/utf8.hpp"

// Exiv2 hands a packet's XMP over flat: one Xmpdatum per node of the toolkit's tree, keyed
// "Xmp.<prefix>.<property path>", where the property path continues with "[n]" (1-based)
// for an array item, "/ns:field" for a structure field and "/?ns:name" for a qualifier.
// Simple arrays and language alternatives arrive as one datum holding all their items.
// The tree is rebuilt here by path, containers made before their members, and flattened
// in pre-order with an explicit stack.

namespace {

enum class NodeKind { text, array, structure };

struct Node {
    std::string path;               // the tag path
    std::string field;              // a structure field's "prefix:name": its key in the dictionary
    NodeKind kind = NodeKind::text;
    std::string text;               // a simple property's value
    std::vector<std::size_t> members;
};

struct Tree {
    std::vector<Node> nodes;
    std::vector<std::size_t> roots;  // top-level properties in order
    std::unordered_map<std::string, std::size_t> byPath;
};

constexpr std::size_t kNoNode = static_cast<std::size_t>(-1);

// Exiv2 names two namespaces with prefixes of its own; tag paths use the prefixes that
// packets declare for them (and the toolkit keeps in nested field names).
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kTagPrefixes{{
    {"iptc", "Iptc4xmpCore"},
    {"iptcExt", "Iptc4xmpExt"},
}};

std::string tagPrefix(std::string_view exiv2Prefix) {
    for (const auto& [exiv2, tag] : kTagPrefixes) {
        if (exiv2 == exiv2Prefix) return std::string(tag);
    }
    return std::string(exiv2Prefix);
}

// The node at path, made as a member of parent (kNoNode: top level) when missing. A node
// that exists with another kind is a conflict: kNoNode, and what would go below is dropped.
std::size_t findOrAddNode(Tree& tree, std::size_t parent, std::string path, std::string_view field,
                          NodeKind kind) {
    if (auto found = tree.byPath.find(path); found != tree.byPath.end()) {
        return tree.nodes[found->second].kind == kind ? found->second : kNoNode;
    }
    const std::size_t index = tree.nodes.size();
    tree.byPath.emplace(path, index);
    tree.nodes.push_back(Node{std::move(path), std::string(field), kind, {}, {}});
    (parent == kNoNode ? tree.roots : tree.nodes[parent].members).push_back(index);
    return index;
}

// A simple property; the first datum for a path wins.
std::size_t addText(Tree& tree, std::size_t parent, std::string path, std::string_view field, std::string text) {
    if (tree.byPath.contains(path)) return kNoNode;
    const std::size_t index = findOrAddNode(tree, parent, std::move(path), field, NodeKind::text);
    tree.nodes[index].text = std::move(text);
    return index;
}

// The items of a language alternative: "x-default" first, as the toolkit orders it, then
// by language. Exiv2 keeps them in a map of its own order, so the packet's order is lost.
std::vector<std::pair<std::string, std::string>> languageItems(const Exiv2::LangAltValue& value) {
    std::vector<std::pair<std::string, std::string>> items(value.value_.begin(), value.value_.end());
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        const bool aDefault = a.first == "x-default", bDefault = b.first == "x-default";
        if (aDefault != bDefault) return aDefault;
        return a.first < b.first;
    });
    return items;
}

// The datum's own node below parent, with the members its value holds; kNoNode when it
// is left out.
std::size_t addValue(Tree& tree, std::size_t parent, std::string path, std::string_view field,
                     const Exiv2::Value& value) {
    if (const auto* alternative = dynamic_cast<const Exiv2::LangAltValue*>(&value)) {
        const std::size_t node = findOrAddNode(tree, parent, path, field, NodeKind::array);
        if (node == kNoNode) return node;
        for (auto& [language, text] : languageItems(*alternative)) {
            addText(tree, node, path + '[' + language + ']', {}, std::move(text));
        }
        return node;
    }
    if (const auto* array = dynamic_cast<const Exiv2::XmpArrayValue*>(&value)) {
        const std::size_t node = findOrAddNode(tree, parent, path, field, NodeKind::array);
        if (node == kNoNode) return node;
        const long count = array->count();
        for (long i = 0; i < count; ++i) {
            addText(tree, node, path + '[' + std::to_string(i) + ']', {}, array->toString(i));
        }
        return node;
    }
    if (const auto* text = dynamic_cast<const Exiv2::XmpTextValue*>(&value)) {
        // Exiv2 marks an array or a structure whose members follow as separate datums by
        // an empty text with a type. Its text reader also takes a leading "type=…" of a
        // simple value as such a mark; the rest of that value betrays it.
        if (text->value_.empty() && text->xmpStruct() == Exiv2::XmpValue::xsStruct) {
            return findOrAddNode(tree, parent, std::move(path), field, NodeKind::structure);
        }
        if (text->value_.empty() && text->xmpArrayType() != Exiv2::XmpValue::xaNone) {
            return findOrAddNode(tree, parent, std::move(path), field, NodeKind::array);
        }
        const bool marked =
            text->xmpStruct() != Exiv2::XmpValue::xsNone || text->xmpArrayType() != Exiv2::XmpValue::xaNone;
        return addText(tree, parent, std::move(path), field, marked ? text->toString() : text->value_);
    }
    return addText(tree, parent, std::move(path), field, value.toString());
}

// The nodes the previous datum of a source passed through, each with the end of its part
// of that datum's property path. Datums come container first, so neighbours share leading
// steps, whose nodes are then taken from here instead of being looked up by their whole
// path again: a chain of deep datums costs the length of its keys, not that times depth.
struct StepCache {
    std::string prefix;
    std::string property;
    std::vector<std::pair<std::size_t, std::size_t>> nodes;  // end in property, node
};

// Places one datum of the packet in the tree. Steps of its property path that name no node
// yet make containers: an index an array, a field a structure. Qualifiers are not tags, and a
// datum with a step Exiv2 does not write (a selector, index 0) is left out.
void addDatum(Tree& tree, const Exiv2::Xmpdatum& datum, StepCache& cache) {
    if (datum.typeId() == Exiv2::invalidTypeId) return;  // a key without a value
    std::string prefix = tagPrefix(datum.groupName());
    std::string property = datum.tagName();
    const std::size_t common =
        prefix != cache.prefix
            ? 0
            : static_cast<std::size_t>(
                  std::mismatch(property.begin(), property.end(), cache.property.begin(), cache.property.end())
                      .first -
                  property.begin());
    std::size_t cached = 0;
    // The node the previous datum had for property[0, end), or kNoNode.
    const auto cachedNode = [&](std::size_t end) {
        if (end > common) return kNoNode;
        while (cached < cache.nodes.size() && cache.nodes[cached].first < end) ++cached;
        return cached < cache.nodes.size() && cache.nodes[cached].first == end ? cache.nodes[cached].second : kNoNode;
    };
    std::vector<std::pair<std::size_t, std::size_t>> passed;

    std::size_t at = std::min(property.find_first_of("/["), property.size());
    std::string path = prefix + ':' + property.substr(0, at);

    std::size_t parent = kNoNode;
    std::string field;
    const auto enter = [&](NodeKind kind) {
        std::size_t node = cachedNode(at);
        if (node == kNoNode || tree.nodes[node].kind != kind) node = findOrAddNode(tree, parent, path, field, kind);
        if (node != kNoNode) passed.emplace_back(at, node);
        parent = node;
        return node != kNoNode;
    };
    while (at < property.size()) {
        if (property[at] == '[') {
            const std::size_t close = property.find(']', at);
            if (close == std::string::npos || close == at + 1) return;
            const std::string_view digits = std::string_view(property).substr(at + 1, close - at - 1);
            if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) return;
            const long index = std::stol(std::string(digits));
            if (index < 1 || !enter(NodeKind::array)) return;
            path += '[' + std::to_string(index - 1) + ']';
            field.clear();
            at = close + 1;
        } else {
            if (property.compare(at, 2, "/?") == 0 || !enter(NodeKind::structure)) return;
            const std::size_t end = std::min(property.find_first_of("/[", at + 1), property.size());
            field = property.substr(at + 1, end - at - 1);
            path += '.' + field;
            at = end;
        }
    }
    const std::size_t node = addValue(tree, parent, std::move(path), field, datum.value());
    if (node != kNoNode) passed.emplace_back(property.size(), node);
    cache = StepCache{std::move(prefix), std::move(property), std::move(passed)};
}

// ---- Converted properties --------------------------------------------------------------------
// The Exif and IPTC conversions hand over whole properties. Their nodes are appended as they
// come; only a top-level property is entered by its path, which is all a later source looks up.

std::size_t appendNode(Tree& tree, std::size_t parent, std::string path, std::string field,
                       NodeKind kind, std::string text = {}) {
    const std::size_t index = tree.nodes.size();
    tree.nodes.push_back(Node{std::move(path), std::move(field), kind, std::move(text), {}});
    (parent == kNoNode ? tree.roots : tree.nodes[parent].members).push_back(index);
    return index;
}

// A text, an array or a language alternative, below parent.
std::size_t appendConvertedValue(Tree& tree, std::size_t parent, std::string path,
                                 const XmpProperty& property, std::string field) {
    switch (property.shape) {
    case XmpShape::seq:
    case XmpShape::bag: {
        const std::size_t node = appendNode(tree, parent, path, std::move(field), NodeKind::array);
        for (std::size_t i = 0; i < property.items.size(); ++i) {
            appendNode(tree, node, path + '[' + std::to_string(i) + ']', {}, NodeKind::text,
                       property.items[i]);
        }
        return node;
    }
    case XmpShape::langAlt: {
        const std::size_t node = appendNode(tree, parent, path, std::move(field), NodeKind::array);
        appendNode(tree, node, path + "[x-default]", {}, NodeKind::text, property.text);
        return node;
    }
    case XmpShape::text:
    case XmpShape::structure:
        break;
    }
    return appendNode(tree, parent, std::move(path), std::move(field), NodeKind::text,
                      property.text);
}

// The properties of one converted source, each only when no earlier source holds it.
void addConvertedProperties(Tree& tree, const std::vector<XmpProperty>& properties) {
    for (const auto& property : properties) {
        if (tree.byPath.contains(property.name)) continue;
        std::size_t node = kNoNode;
        if (property.shape == XmpShape::structure) {
            // Fields are texts or arrays, never structures: one level below the property.
            node = appendNode(tree, kNoNode, property.name, {}, NodeKind::structure);
            for (const auto& field : property.fields) {
                appendConvertedValue(tree, node, property.name + '.' + field.name, field,
                                     field.name);
            }
        } else {
            node = appendConvertedValue(tree, kNoNode, property.name, property, {});
        }
        tree.byPath.emplace(property.name, node);
    }
}

// A member as its container's value shows it: text as it is, a nested container empty,
// so that a value never holds more than one level.
MetadataValue memberValue(const Node& member) {
    switch (member.kind) {
    case NodeKind::text: return MetadataValue(utf8OrLatin1(member.text));
    case NodeKind::array: return MetadataValue(MetadataValue::Array{});
    case NodeKind::structure: return MetadataValue(MetadataValue::Dictionary{});
    }
    return {};
}

MetadataValue nodeValue(const Tree& tree, const Node& node) {
    switch (node.kind) {
    case NodeKind::text: return MetadataValue(utf8OrLatin1(node.text));
    case NodeKind::array: {
        MetadataValue::Array items;
        items.reserve(node.members.size());
        for (std::size_t member : node.members) items.push_back(memberValue(tree.nodes[member]));
        return MetadataValue(std::move(items));
    }
    case NodeKind::structure: {
        MetadataValue::Dictionary fields;
        for (std::size_t member : node.members) {
            const Node& m = tree.nodes[member];
            fields.emplace(utf8OrLatin1(m.field), memberValue(m));
        }
        return MetadataValue(std::move(fields));
    }
    }
    return {};
}

// Pre-order with an explicit stack: the tree's depth is the file's to choose.
CGImageMetadataRef flatten(Tree& tree) {
    if (tree.roots.empty()) return nullptr;
    decltype(tree.byPath)().swap(tree.byPath);  // no longer needed; a large tree's paths are many
    CGImageMetadataRef metadata(new ImageMetadata);
    metadata->tags.reserve(tree.nodes.size());
    std::vector<std::pair<std::size_t, std::size_t>> stack;  // node, depth
    for (auto root = tree.roots.rbegin(); root != tree.roots.rend(); ++root) stack.emplace_back(*root, 0);
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        Node& node = tree.nodes[index];
        MetadataValue value = nodeValue(tree, node);
        metadata->tags.push_back(ImageMetadataTag{utf8OrLatin1(node.path), depth, std::move(value)});
        for (auto member = node.members.rbegin(); member != node.members.rend(); ++member) {
            stack.emplace_back(*member, depth + 1);
        }
    }
    return metadata;
}

}  // namespace

CGImageMetadataRef imageMetadataFromExiv2(const Exiv2::XmpData& packet, const Exiv2::ExifData& exif,
                                          const Exiv2::IptcData& iptc) {
    Tree tree;
    if (!packet.empty()) {
        prepareXmpToolkit();
        StepCache cache;
        for (const auto& datum : packet)
            addDatum(tree, datum, cache);
    }
    // Exif before IPTC, so that a property both give (dc:creator, dc:rights, dc:description)
    // comes from Exif.
    addConvertedProperties(tree, xmpPropertiesFromExif(exif));
    addConvertedProperties(tree, xmpPropertiesFromIptc(iptc));
    return flatten(tree);
}
