// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One node of a metadata value tree as the image metadata service hands it out.
// Dictionary keys are unique and iterate in byte-wise order of their UTF-8 text
// (std::string compares its chars as unsigned bytes). Every text is valid UTF-8.
struct MetadataValue {
    using Dictionary = std::map<std::string, MetadataValue, std::less<>>;
    using Array = std::vector<MetadataValue>;
    using Bytes = std::vector<std::uint8_t>;
    // std::uint64_t holds only integers past the largest std::int64_t (a property list's
    // 2^63 to 2^64 - 1); every other integer is an std::int64_t.
    using Content = std::variant<std::monostate, Dictionary, Array, Bytes, std::string,
                                 std::int64_t, std::uint64_t, double, bool>;

    Content content;  // std::monostate: absent

    MetadataValue() = default;
    MetadataValue(Dictionary d) : content(std::move(d)) {}
    MetadataValue(Array a) : content(std::move(a)) {}
    MetadataValue(Bytes b) : content(std::move(b)) {}
    MetadataValue(std::string s) : content(std::move(s)) {}
    MetadataValue(const char* s) : content(std::string(s)) {}
    MetadataValue(std::int64_t i) : content(i) {}
    MetadataValue(std::uint64_t u) {
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
            content = static_cast<std::int64_t>(u);
        } else {
            content = u;
        }
    }
    MetadataValue(int i) : content(std::int64_t{i}) {}
    MetadataValue(double r) : content(r) {}
    MetadataValue(bool b) : content(b) {}
};

// The text as a value; absent when there is none (a text that has no UTF-8 form is left
// out, not repaired).
MetadataValue textOrAbsent(std::optional<std::string> text);

bool isAbsent(const MetadataValue& value);
const MetadataValue::Dictionary* asDictionary(const MetadataValue& value);
const MetadataValue::Array* asArray(const MetadataValue& value);
const MetadataValue::Bytes* asBytes(const MetadataValue& value);
const std::string* asText(const MetadataValue& value);
// True for integers and reals; booleans are not numbers.
bool isNumber(const MetadataValue& value);
// The value of an integer or a real as a double; 0 for anything else.
double numberValue(const MetadataValue& value);

// The value under the key when the value is a dictionary that holds it, else nullptr.
const MetadataValue* findKey(const MetadataValue& value, std::string_view key);
// The value under the key in the dictionary, else nullptr.
const MetadataValue* findKey(const MetadataValue::Dictionary& dictionary, std::string_view key);
// A pointer into a temporary would dangle.
const MetadataValue* findKey(MetadataValue&& value, std::string_view key) = delete;

// The textual description of a leaf: text as it is, integers in decimal, reals in plain
// decimal notation with the fewest digits that read back to the same double (never an
// exponent; a whole number without a point), booleans as "true" / "false".
// Empty for containers and absence.
std::string describe(const MetadataValue& value);
