// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: what a raw file states about the image it develops to.

#include <string_view>

#include "formats/byte_cursor.hpp"
#include "platform/image_reading.hpp"

// True for the type identifier of a camera raw format.
bool isRawType(std::string_view type);

// Gives a raw file's main image, read by Exiv2, its developed size and its depth, by one
// rule for every raw type: the size is the one the file states for the image after the
// camera's default crop (the type's own crop where it has one, else Exif's
// PixelX/YDimension), the size of the stored sensor data where it states none; the depth is
// the bits per sample of the sensor data. Depth, colour model and alpha of the directory
// that holds the sensor data are taken first, found by the stored size.
void addRawImageProperties(std::string_view type, ByteSpan bytes, ImageReading& reading);
