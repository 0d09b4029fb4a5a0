// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the hostile files of bench/hostile into a folder, at the sizes attackers use: each
// small file shares, repeats or compresses what it holds so that a naive reader needs
// gigabytes or minutes for it. With "seeds", smaller ones of the same shapes, without the
// sidecar, for the fuzz seeds:
//   make_hostile_files <folder> [seeds]
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "hostile_fixtures.hpp"

int main(int argc, char** argv) {
    const bool seeds = argc == 3 && std::string_view(argv[2]) == "seeds";
    if (argc != 2 && !seeds) {
        std::fprintf(stderr, "usage: %s <folder> [seeds]\n", argv[0]);
        return 64;
    }
    const std::filesystem::path folder = argv[1];
    // Seeds keep each shape at a fraction of its size: the fuzzer mutates them, and reads
    // each input many times.
    const std::size_t scale = seeds ? 64 : 1;
    const std::pair<std::string, FixtureBytes> files[] = {
        {"plist-39x63x63.jpg", makePlistFanOutJpeg(39, 63, 30000 / scale)},
        {"plist-63x63.jpg", makePlistFanOutJpeg(1, 63, 16000 / scale)},
        {"heif-deflated-xmp.heic", makeHeifWithDeflatedXmp((63u << 20) / scale)},
        {"jxl-brotli-xml.jxl", makeJxlWithBrotliXmp((62u << 20) / scale)},
        {"jxl-brotli-exif.jxl", makeJxlWithBrotliExif((60u << 20) / scale)},
        {"tiff-250-shared-values.tif", makeTiffSharingOneValue(250, (1u << 20) / scale)},
        {"mpf-50-repeats.jpg", makeMpfRepeatingOneImage(50, 30000 / scale)},
        {"heif-100-images-one-exif.heic", makeHeifSharingOneExif(100, 30000 / scale)},
        {"tiff-bits-per-sample-1M.tif", makeTiffWithLongBitsPerSample(1000000 / scale)},
    };
    for (const auto& [name, bytes] : files) {
        if (bytes.empty()) {
            std::fprintf(stderr, "%s: could not be made\n", name.c_str());
            return 1;
        }
        writeFile(folder / name, bytes);
    }
    if (!seeds) {
        writeFile(folder / "sidecar-120MB.jpg", makeJpeg());
        writeFile(folder / "sidecar-120MB.xmp", xmpPacketDescribed(std::string(120u << 20, 'x')));
    }
    return 0;
}
