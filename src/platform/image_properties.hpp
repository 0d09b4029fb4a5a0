// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: the one rule by which an image's readings become its property
// dictionary.

#include "platform/image_reading.hpp"
#include "platform/metadata_value.hpp"

// The image's properties: what its file's structure states, then its Exif and IPTC
// dictionaries, then what those and its ICC profile add where the structure said nothing.
MetadataValue::Dictionary mergeImageProperties(const ImageReading& reading);

// Gives each frame after the first of an animation what it shares with the first frame (its
// canvas: size, depth, colour model, alpha, resolution, profile and orientation) where the
// frame states nothing of its own.
void shareFirstImageBasics(FileReading& reading);
