// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/makernotes/plist_value.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "formats/binary_plist.hpp"
#include "record/report_budget.hpp"
#include "text/text_decoding.hpp"
#include "text/utf8.hpp"

namespace {

// Nothing for a node that is no text, and for UTF-16 text that has no UTF-8 form.
std::optional<std::string> readText(const PlistNode& node) {
    if (node.kind == PlistKind::asciiText) return utf8OrLatin1(asChars(node.bytes));
    if (node.kind == PlistKind::utf16Text) return decodeUTF16(asChars(node.bytes), false);
    return std::nullopt;
}

// Julian day numbers: that of 2001-01-01, the list's epoch, and of 1582-10-15, the first day
// of the Gregorian calendar; the days before it are counted in the Julian calendar.
constexpr std::int64_t kEpochDay = 2451911;
constexpr std::int64_t kGregorianDay = 2299161;
constexpr std::int64_t kSecondsPerDay = 86400;
// The seconds from the epoch to 0001-01-01 (Julian) and to 10000-01-01: the dates written
// with four digits of year.
constexpr double kFirstDescribed = -63114076800.0;
constexpr double kPastDescribed = 252423993600.0;

// A date as the platform's date object describes itself: "YYYY-MM-DD HH:MM:SS +0000", in UTC,
// the seconds cut to whole ones. Nothing past the years 1 to 9999.
std::optional<std::string> describeDate(double secondsSinceEpoch) {
    if (!(secondsSinceEpoch >= kFirstDescribed && secondsSinceEpoch < kPastDescribed))
        return std::nullopt;
    const auto seconds = static_cast<std::int64_t>(std::floor(secondsSinceEpoch));
    const std::int64_t days = seconds / kSecondsPerDay - (seconds % kSecondsPerDay < 0 ? 1 : 0);
    const std::int64_t secondOfDay = seconds - days * kSecondsPerDay;
    // The civil date of a Julian day number (Richards' algorithm), in either calendar.
    const std::int64_t day = kEpochDay + days;
    std::int64_t f = day + 1401;
    if (day >= kGregorianDay) f += (4 * day + 274277) / 146097 * 3 / 4 - 38;
    const std::int64_t e = 4 * f + 3;
    const std::int64_t h = 5 * (e % 1461 / 4) + 2;
    const std::int64_t dayOfMonth = h % 153 / 5 + 1;
    const std::int64_t month = (h / 153 + 2) % 12 + 1;
    const std::int64_t year = e / 1461 - 4716 + (14 - month) / 12;
    char text[96]; // room for any value of the fields, which the bounds keep small
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld +0000",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(dayOfMonth), static_cast<long long>(secondOfDay / 3600),
                  static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60));
    return text;
}

// Each value is made once per reference to its object, so each copy is charged to the
// report: a list of many references to one long text would otherwise expand without bound.
MetadataValue storedBytes(const PlistNode& node) {
    if (!chargeReport(node.bytes.size())) return {};
    return MetadataValue::Bytes(node.bytes.begin(), node.bytes.end());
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
    case PlistKind::unsignedInteger:
    case PlistKind::uid:
        return node.unsignedInteger;
    case PlistKind::real:
        return node.real;
    case PlistKind::date:
        if (std::optional<std::string> text = describeDate(node.real)) return std::move(*text);
        return storedBytes(node);
    case PlistKind::data:
    case PlistKind::other:
        return storedBytes(node);
    case PlistKind::asciiText:
    case PlistKind::utf16Text:
        if (!chargeReport(node.bytes.size())) return {};
        return textOrAbsent(readText(node));
    case PlistKind::array: {
        // Every element keeps its place, so that the positions after one without a value
        // stay the elements' own.
        MetadataValue::Array array;
        array.reserve(node.children.size());
        for (const std::size_t child : node.children)
            array.push_back(std::move(values[child]));
        return array;
    }
    case PlistKind::dictionary: {
        MetadataValue::Dictionary dictionary;
        for (std::size_t k = 0; k + 1 < node.children.size(); k += 2) {
            const PlistNode& keyNode = nodes[node.children[k]];
            if (!chargeReport(keyNode.bytes.size())) continue;
            const std::optional<std::string> key = readText(keyNode);
            MetadataValue& value = values[node.children[k + 1]];
            if (key && !isAbsent(value)) dictionary.emplace(*key, std::move(value));
        }
        return dictionary;
    }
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
