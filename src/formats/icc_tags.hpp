// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The tag table of an ICC profile, read for the text of its description where that is a
// multi-localized Unicode ('mluc') tag, the form of version 4 profiles.

#include <optional>

#include "formats/byte_cursor.hpp"

// The UTF-16 units (big-endian) of the description's record chosen as Little CMS chooses it
// for English in the United States: that record, else the first English one, else the first.
// Nothing when the profile has no description, the description is of another type, or a
// count, size or offset on the way reaches past the bytes.
std::optional<ByteSpan> findMlucDescription(ByteSpan profile);
