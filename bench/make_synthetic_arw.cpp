// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the test suite's synthetic ILCE-7RM5 ARW followed by raw-data bytes:
//   make_synthetic_arw <path> [raw-data bytes] [big-endian]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "arw_builder.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s <path> [raw-data bytes] [big-endian]\n", argv[0]);
        return 64;
    }
    ArwLayout layout;
    if (argc >= 3) layout.trailingPadding = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    if (argc == 4) layout.littleEndian = std::string(argv[3]) != "big-endian";
    std::vector<std::uint8_t> bytes = buildSyntheticARW(layout);
    // Raw data is not all zeros in a real file; a simple pattern keeps pages distinct.
    for (std::size_t i = bytes.size() - layout.trailingPadding; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    }
    return writeBytesToFile(argv[1], bytes) ? 0 : 74;
}
