// SPDX-License-Identifier: GPL-2.0-or-later
#include "flatten/value_listing.hpp"

#include <charconv>
#include <variant>

#include "flatten/key_path.hpp"
#include "record/record.hpp"

namespace {

void listValueAt(std::string& keyPath, const MetadataValue& value);

struct LeafLister {
    std::string& keyPath;

    void operator()(std::monostate) const {}
    void operator()(const MetadataValue::Dictionary& dictionary) const {
        // The map already iterates its keys in byte-wise order, braces included. Each
        // entry's path is the parent's, extended in place and cut back after it.
        const auto length = keyPath.size();
        for (const auto& [key, entry] : dictionary) {
            appendChildStep(keyPath, key);
            listValueAt(keyPath, entry);
            keyPath.resize(length);
        }
    }
    void operator()(const MetadataValue::Array& array) const {
        const auto length = keyPath.size();
        for (std::size_t i = 0; i < array.size(); ++i) {
            char step[24] = "[";
            char* end = std::to_chars(step + 1, step + sizeof step - 1, i + 1).ptr;
            *end++ = ']';
            keyPath.append(step, end);
            listValueAt(keyPath, array[i]);
            keyPath.resize(length);
        }
    }
    void operator()(const MetadataValue::Bytes& bytes) const {
        if (bytes.empty()) return;
        std::string description = "<";
        description += std::to_string(bytes.size());
        description += " bytes of binary data>";
        emit("Original", keyPath, description);
    }
    void operator()(const std::string& text) const { emit("Original", keyPath, text); }
    template <typename Leaf> void operator()(const Leaf& leaf) const {
        emit("Original", keyPath, describe(MetadataValue(leaf)));
    }
};

void listValueAt(std::string& keyPath, const MetadataValue& value) {
    std::visit(LeafLister{keyPath}, value.content);
}

} // namespace

void listValue(const std::string& keyPath, const MetadataValue& value) {
    std::string path = keyPath;
    listValueAt(path, value);
}
