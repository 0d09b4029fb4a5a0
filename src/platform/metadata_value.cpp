// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/metadata_value.hpp"

#include <charconv>

// Gives typed access to the variant inside a metadata value. The as-functions return a pointer
// into the value they are given, or null when it holds another kind, so the pointer lasts only as
// long as that value is alive and unchanged. The key lookups and the textual description are built
// on them.
MetadataValue textOrAbsent(std::optional<std::string> text) {
    if (!text) return {};
    return std::move(*text);
}

bool isAbsent(const MetadataValue& value) {
    return std::holds_alternative<std::monostate>(value.content);
}

const MetadataValue::Dictionary* asDictionary(const MetadataValue& value) {
    return std::get_if<MetadataValue::Dictionary>(&value.content);
}

const MetadataValue::Array* asArray(const MetadataValue& value) {
    return std::get_if<MetadataValue::Array>(&value.content);
}

const MetadataValue::Bytes* asBytes(const MetadataValue& value) {
    return std::get_if<MetadataValue::Bytes>(&value.content);
}

const std::string* asText(const MetadataValue& value) {
    return std::get_if<std::string>(&value.content);
}

bool isNumber(const MetadataValue& value) {
    return std::holds_alternative<std::int64_t>(value.content) ||
           std::holds_alternative<std::uint64_t>(value.content) ||
           std::holds_alternative<double>(value.content);
}

// Integers beyond 2^53 may be rounded: 9007199254740993 comes back as 9007199254740992. Since 0
// also stands for a value that is no number, callers that must tell the two apart ask isNumber
// first.
double numberValue(const MetadataValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value.content)) return static_cast<double>(*i);
    if (const auto* u = std::get_if<std::uint64_t>(&value.content)) return static_cast<double>(*u);
    if (const auto* r = std::get_if<double>(&value.content)) return *r;
    return 0.0;
}

const MetadataValue* findKey(const MetadataValue& value, std::string_view key) {
    const auto* dictionary = asDictionary(value);
    return dictionary == nullptr ? nullptr : findKey(*dictionary, key);
}

const MetadataValue* findKey(const MetadataValue::Dictionary& dictionary, std::string_view key) {
    // The dictionary's std::less<> comparator lets a string_view be looked up without building a
    // std::string.
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &found->second;
}

std::string describe(const MetadataValue& value) {
    if (const auto* text = asText(value)) return *text;
    // Room for the longest fixed-notation double: 309 digits before the point of the
    // largest, or 324 places after it for the smallest, with sign and point.
    char buffer[400];
    // std::to_chars writes no terminating NUL, so the string is cut at the returned pointer, here
    // and in the branches below.
    if (const auto* i = std::get_if<std::int64_t>(&value.content)) {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, *i);
        return std::string(buffer, result.ptr);
    }
    if (const auto* u = std::get_if<std::uint64_t>(&value.content)) {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, *u);
        return std::string(buffer, result.ptr);
    }
    if (const auto* r = std::get_if<double>(&value.content)) {
        // The shortest digits that read back to the same double, never with an exponent.
        auto result = std::to_chars(buffer, buffer + sizeof buffer, *r, std::chars_format::fixed);
        return std::string(buffer, result.ptr);
    }
    // Absence, dictionaries, arrays and bytes match no branch and give an empty string, the same
    // result as an empty text.
    if (const auto* b = std::get_if<bool>(&value.content)) return *b ? "true" : "false";
    return {};
}
