#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Where the header of a JPEG file ends: the marker segments from the start of the file up
// to and including the first start-of-scan segment, or up to an end-of-image marker. Exiv2
// reads no further, but where a marker is missing it searches the rest of the file byte
// by byte, which on a large file takes minutes; cutting the file at its header spares that.
struct JpegHeader {
    std::size_t length = 0; // bytes from the start of the file
    bool complete = false;  // false: the segments break off or give way to other bytes there
    bool hasFrame = false;  // a frame header (SOFn), which gives the image its size, was read
};

// The header of JPEG bytes (starting with the SOI marker).
JpegHeader findJpegHeader(std::span<const std::uint8_t> bytes);
