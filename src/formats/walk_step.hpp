// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

// What a walker's handler answers for each structure it is shown: go on (descending into
// it where the walker knows how), pass over what lies inside it, or end the whole walk.
enum class WalkStep : std::uint8_t { proceed, skip, stop };
