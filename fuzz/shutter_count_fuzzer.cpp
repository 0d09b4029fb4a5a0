// SPDX-License-Identifier: GPL-2.0-or-later
// Drives the ARW maker-note parser on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "makernote/sony_shutter_count.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)readSonyARWShutterCountFromBytes({data, size});
    return 0;
}
