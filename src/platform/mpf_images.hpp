#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The images after the first that a JPEG's Multi-Picture Format index (APP2 "MPF") lists,
// as spans of the file's bytes, in index order. Every entry's offset and size is checked
// against the file, and each span must begin with a JPEG start-of-image marker; the first
// entry that fails ends the list. Empty for a JPEG without an index.
std::vector<std::span<const std::uint8_t>> findMpfImages(std::span<const std::uint8_t> bytes);
