// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Unpacks a zlib stream (RFC 1950: the deflate data between its header and its Adler-32
// check), as HEIF stores items whose content encoding is "deflate".

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/byte_cursor.hpp"

// The unpacked bytes; nothing when the stream is damaged, ends early, or would unpack to
// more than maxBytes or than the report's budget has left (record/report_budget.hpp), which
// is charged with what it unpacks to. Bytes after the stream's end are ignored.
std::optional<std::vector<std::uint8_t>> readZlibStream(ByteSpan packed, std::uint64_t maxBytes);
