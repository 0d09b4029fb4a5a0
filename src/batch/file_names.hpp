// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

// The text with A to Z in lower case; other bytes, UTF-8 included, as they are.
std::string lowerAscii(std::string_view text);

// The extension of a file name in lower case, without its period: what follows the last
// period, unless the period begins the name (".jpg" is a hidden file's name); empty when
// there is none.
std::string findExtension(std::string_view name);
