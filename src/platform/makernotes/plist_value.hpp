// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: a binary property list as a metadata value.

#include "formats/byte_cursor.hpp"
#include "platform/metadata_value.hpp"

// The list's top object: dictionaries, arrays, text, integers, reals, booleans and data,
// nested as stored. Objects of other kinds (null, dates, UIDs) are left out of their
// containers. Absent when the bytes are no readable binary property list
// (formats/binary_plist.hpp).
MetadataValue readPlistValue(ByteSpan bytes);
