// SPDX-License-Identifier: GPL-2.0-or-later
#include "flatten/key_path.hpp"

std::string childPath(std::string_view parent, std::string_view child) {
    const auto first = child.find_first_not_of("{}");
    const std::string_view trimmed =
        first == std::string_view::npos ? std::string_view{}
                                        : child.substr(first, child.find_last_not_of("{}") - first + 1);
    if (parent.empty()) return std::string(trimmed);
    std::string path;
    path.reserve(parent.size() + 3 + trimmed.size());
    path.append(parent).append(" / ").append(trimmed);
    return path;
}
