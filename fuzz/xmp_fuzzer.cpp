// SPDX-License-Identifier: GPL-2.0-or-later
// Parses arbitrary bytes as an XMP packet and lists its tags.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "flatten/xmp_listing.hpp"
#include "platform/image_metadata.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Records are not looked at; only crashes, leaks and hangs count.
    return std::freopen("/dev/null", "w", stdout) == nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (CGImageMetadataRef metadata = CGImageMetadataCreateFromXMPData({data, size})) {
        listXMP("XMP sidecar", "", *metadata);
    }
    return 0;
}
