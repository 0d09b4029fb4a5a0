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

namespace {

// The key path from offset on; a suffix of the path, so its C string is the path's own.
bool matchesFrom(const std::string& pattern, const std::string& keyPath, std::size_t offset) {
    return std::string_view(keyPath).substr(offset) == pattern ||
           fnmatch(pattern.c_str(), keyPath.c_str() + offset, 0) == 0;
}

} // namespace

bool matchesKeyPattern(const std::string& pattern, const std::string& keyPath) {
    if (matchesFrom(pattern, keyPath, 0)) return true;
    const std::size_t prefix = keyPath.size() - removeImagePrefix(keyPath).size();
    return prefix != 0 && matchesFrom(pattern, keyPath, prefix);
}

bool isChosenKey(const std::vector<std::string>& patterns, const std::string& keyPath) {
    if (patterns.empty()) return true;
    for (const std::string& pattern : patterns) {
        if (matchesKeyPattern(pattern, keyPath)) return true;
    }
    return false;
}

ReportSink selectRecords(std::vector<std::string> patterns, ReportSink sink) {
    if (patterns.empty()) return sink;
    // The chosen records of one part, kept between calls so that its memory is reused.
    auto chosen = std::make_shared<std::string>();
    auto addRecords = std::move(sink.addRecords);
    sink.addRecords = [patterns = std::move(patterns), chosen, addRecords](std::string_view records) {
        chosen->clear();
        forEachRecord(records, [&](std::string_view line) {
            const RecordFields fields = splitRecord(line);
            if (fields.section == "Status" || isChosenKey(patterns, decodeField(fields.keyPath))) {
                chosen->append(line);
                *chosen += '\n';
            }
        });
        if (!chosen->empty()) addRecords(*chosen);
    };
    return sink;
}
