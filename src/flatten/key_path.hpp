// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

// Joins a key path and one named step: the child loses the braces at its two ends, and is
// appended after " / " unless the parent is empty. The parent is used as it stands.
std::string childPath(std::string_view parent, std::string_view child);

// The same join in place: the path becomes childPath(path, child).
void appendChildStep(std::string& path, std::string_view child);
