// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the hostile files of bench/hostile into a folder, at the sizes attackers use: each
// small file shares, repeats or compresses what it holds so that a naive reader needs
// gigabytes or minutes for it.
//   make_hostile_files <folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "hostile_fixtures.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 64;
    }
    const std::filesystem::path folder = argv[1];
    const std::pair<const char*, FixtureBytes> files[] = {
        {"plist-39x63x63.jpg", makePlistFanOutJpeg(39, 63, 30000)},
        {"plist-63x63.jpg", makePlistFanOutJpeg(1, 63, 16000)},
        {"heif-deflated-xmp.heic", makeHeifWithDeflatedXmp(63u << 20)},
        {"jxl-brotli-xml.jxl", makeJxlWithBrotliXmp(62u << 20)},
        {"jxl-brotli-exif.jxl", makeJxlWithBrotliExif(60u << 20)},
        {"tiff-250-shared-values.tif", makeTiffSharingOneValue(250, 1u << 20)},
        {"mpf-50-repeats.jpg", makeMpfRepeatingOneImage(50, 63000)},
        {"heif-100-images-one-exif.heic", makeHeifSharingOneExif(100, 63000)},
        {"tiff-bits-per-sample-1M.tif", makeTiffWithLongBitsPerSample(1000000)},
        {"sidecar-120MB.jpg", makeJpeg()},
    };
    for (const auto& [name, bytes] : files) {
        if (bytes.empty()) {
            std::fprintf(stderr, "%s: could not be made\n", name);
            return 1;
        }
        writeFile(folder / name, bytes);
    }
    writeFile(folder / "sidecar-120MB.xmp", xmpPacketDescribed(std::string(120u << 20, 'x')));
    return 0;
}
