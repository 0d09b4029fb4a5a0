// SPDX-License-Identifier: GPL-2.0-or-later
#include "flatten/key_path.hpp"

namespace {

std::string_view withoutBraces(std::string_view child) {
    const auto first = child.find_first_not_of("{}");
    if (first == std::string_view::npos) return {};
    return child.substr(first, child.find_last_not_of("{}") - first + 1);
}

} // namespace

void appendChildStep(std::string& path, std::string_view child) {
    if (!path.empty()) path += " / ";
    path += withoutBraces(child);
}

std::string childPath(std::string_view parent, std::string_view child) {
    std::string path;
    path.reserve(parent.size() + 3 + child.size());
    path = parent;
    appendChildStep(path, child);
    return path;
}
