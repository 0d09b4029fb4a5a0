// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: the stored bytes of one Exif datum, for the maker-note readers
// that read a block Exiv2 keeps whole (a maker note it does not decode, DNGPrivateData).

#include <exiv2/exiv2.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The bytes of the first datum of the tag in the Exiv2 group ("Photo", "Image"), as stored
// in a file of the given byte order; empty when there is none.
std::vector<std::uint8_t> findExifBytes(const Exiv2::ExifData& exif, std::string_view group,
                                        std::uint16_t tag,
                                        Exiv2::ByteOrder order = Exiv2::bigEndian);

// The text of the first ASCII datum of the tag in the group, up to its first NUL; empty
// when there is none.
std::string findExifAscii(const Exiv2::ExifData& exif, std::string_view group, std::uint16_t tag);
