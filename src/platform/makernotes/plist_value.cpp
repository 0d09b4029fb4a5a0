// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/makernotes/plist_value.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "formats/binary_plist.hpp"
#include "text/text_decoding.hpp"
#include "text/utf8.hpp"

namespace {

std::optional<std::string> readText(const PlistNode& node) {
    if (node.kind == PlistKind::asciiText) return utf8OrLatin1(asChars(node.bytes));
    if (node.kind == PlistKind::utf16Text) return decodeUTF16(asChars(node.bytes), false);
    return std::nullopt;
}

// The node's value from the values of its children, which are made already.
MetadataValue makeValue(const std::vector<PlistNode>& nodes, std::size_t index,
                        std::vector<MetadataValue>& values) {
    const PlistNode& node = nodes[index];
    switch (node.kind) {
    case PlistKind::boolean:
        return node.boolean;
    case PlistKind::integer:
        return node.integer;
    case PlistKind::real:
        return node.real;
    case PlistKind::data:
        return MetadataValue::Bytes(node.bytes.begin(), node.bytes.end());
    case PlistKind::asciiText:
    case PlistKind::utf16Text:
        return *readText(node);
    case PlistKind::array: {
        MetadataValue::Array array;
        for (const std::size_t child : node.children) {
            if (!isAbsent(values[child])) array.push_back(std::move(values[child]));
        }
        return array;
    }
    case PlistKind::dictionary: {
        MetadataValue::Dictionary dictionary;
        for (std::size_t k = 0; k + 1 < node.children.size(); k += 2) {
            const std::optional<std::string> key = readText(nodes[node.children[k]]);
            MetadataValue& value = values[node.children[k + 1]];
            if (key && !isAbsent(value)) dictionary.emplace(*key, std::move(value));
        }
        return dictionary;
    }
    case PlistKind::unsupported:
        break;
    }
    return {};
}

} // namespace

MetadataValue readPlistValue(ByteSpan bytes) {
    const std::optional<std::vector<PlistNode>> nodes = readBinaryPlist(bytes);
    if (!nodes || nodes->empty()) return {};
    // Backwards: every child comes after its parent in the list.
    std::vector<MetadataValue> values(nodes->size());
    for (std::size_t index = nodes->size(); index-- > 0;)
        values[index] = makeValue(*nodes, index, values);
    return std::move(values.front());
}
