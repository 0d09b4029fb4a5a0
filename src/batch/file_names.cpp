// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/file_names.hpp"

#include <algorithm>

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
    return lower;
}

std::string findExtension(std::string_view name) {
    const std::size_t period = name.rfind('.');
    if (period == std::string_view::npos || period == 0) return {};
    return lowerAscii(name.substr(period + 1));
}
