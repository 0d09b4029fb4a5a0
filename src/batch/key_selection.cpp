// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/key_selection.hpp"

#include <fnmatch.h>

#include <memory>

#include "batch/record_fields.hpp"

std::string_view removeImagePrefix(std::string_view keyPath) {
    constexpr std::string_view kImage = "Image ";
    constexpr std::string_view kJoin = " / ";
    if (keyPath.substr(0, kImage.size()) != kImage) return keyPath;
    std::size_t at = kImage.size();
    while (at < keyPath.size() && keyPath[at] >= '0' && keyPath[at] <= '9')
        ++at;
    if (at == kImage.size() || keyPath.substr(at, kJoin.size()) != kJoin) return keyPath;
    return keyPath.substr(at + kJoin.size());
}

KeyPattern::KeyPattern(std::string pattern) : text(std::move(pattern)), literal(text.find_first_of("*?[\\")) {}

namespace {

bool matchesWhole(const KeyPattern& pattern, std::string_view keyPath) {
    if (keyPath == pattern.text) return true;
    if (pattern.literal == std::string::npos ||
        keyPath.substr(0, pattern.literal) != std::string_view(pattern.text).substr(0, pattern.literal))
        return false;
    return fnmatch(pattern.text.c_str(), std::string(keyPath).c_str(), 0) == 0;
}

} // namespace

bool matchesKeyPattern(const KeyPattern& pattern, std::string_view keyPath) {
    if (matchesWhole(pattern, keyPath)) return true;
    const std::string_view withoutImage = removeImagePrefix(keyPath);
    return withoutImage.size() != keyPath.size() && matchesWhole(pattern, withoutImage);
}

bool isChosenKey(const std::vector<KeyPattern>& patterns, std::string_view keyPath) {
    if (patterns.empty()) return true;
    for (const KeyPattern& pattern : patterns) {
        if (matchesKeyPattern(pattern, keyPath)) return true;
    }
    return false;
}

ReportSink selectRecords(std::vector<KeyPattern> patterns, ReportSink sink) {
    if (patterns.empty()) return sink;
    // The chosen records of one part and a decoded key path, kept between calls so that
    // their memory is reused.
    auto chosen = std::make_shared<std::string>();
    auto keyPath = std::make_shared<std::string>();
    auto addRecords = std::move(sink.addRecords);
    sink.addRecords = [patterns = std::move(patterns), chosen, keyPath, addRecords](std::string_view records) {
        chosen->clear();
        forEachRecord(records, [&](std::string_view line) {
            const RecordFields fields = splitRecord(line);
            if (fields.section == "Status" || isChosenKey(patterns, decodeField(fields.keyPath, *keyPath))) {
                chosen->append(line);
                *chosen += '\n';
            }
        });
        if (!chosen->empty()) addRecords(*chosen);
    };
    return sink;
}
