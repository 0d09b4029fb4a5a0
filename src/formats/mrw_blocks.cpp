// SPDX-License-Identifier: GPL-2.0-or-later
#include "formats/mrw_blocks.hpp"

#include <algorithm>

namespace {

constexpr std::string_view kMrwBlockMain{"\0MRM", 4};
constexpr std::uint64_t kBlockHeaderSize = 8;

} // namespace

std::optional<ByteSpan> findMrwBlock(ByteSpan file, std::string_view name) {
    if (!matchesAt(file, 0, kMrwBlockMain)) return std::nullopt;
    const auto mainLength = readU32(file, 4, ByteOrder::bigEndian);
    // A main block that claims more than the file holds is read as far as the file goes.
    const ByteSpan afterHeader = spanFrom(file, kBlockHeaderSize);
    const ByteSpan blocks = afterHeader.first(static_cast<std::size_t>(
        std::min<std::uint64_t>(mainLength.value_or(0), afterHeader.size())));
    ByteCursor cursor{blocks, 0, ByteOrder::bigEndian};
    // Every block moves the cursor on by at least its header, so the loop ends.
    while (remaining(cursor) >= kBlockHeaderSize) {
        const auto type = takeSpan(cursor, 4);
        const auto length = takeU32(cursor);
        const auto data = length ? takeSpan(cursor, *length) : std::nullopt;
        if (!type || !data) return std::nullopt;
        if (asChars(*type) == name) return data;
    }
    return std::nullopt;
}
