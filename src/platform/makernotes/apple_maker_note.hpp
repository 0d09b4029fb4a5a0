// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: Apple's maker note as the "{MakerApple}" dictionary. The note
// opens with "Apple iOS", a NUL, a 2-byte version and the byte-order mark ("MM"), then one
// TIFF directory whose value offsets count from the note's first byte.

#include <exiv2/exiv2.hpp>

#include "formats/byte_cursor.hpp"
#include "platform/metadata_value.hpp"

// The note's entries, each keyed by its tag number in decimal ("1", "12", "35"): ASCII as
// text up to its first NUL; numeric types as numbers (rationals as reals), an array when the
// entry holds more than one; undefined data as bytes, or as the value it encodes when it is a
// binary property list. An entry with a rational of zero denominator, or whose bytes do not
// lie within the note, is left out. Empty when the bytes are no Apple maker note.
MetadataValue::Dictionary readAppleMakerNote(ByteSpan note);

// Adds "{MakerApple}" when the Exif data keeps an Apple maker note (Exiv2 leaves it
// undecoded, as the Exif IFD's MakerNote), in a JPEG and a HEIF file alike.
void addAppleMakerNote(const Exiv2::ExifData& exif, MetadataValue::Dictionary& properties);
