// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Inside the platform layer: a binary property list as a metadata value.

#include "formats/byte_cursor.hpp"
#include "platform/metadata_value.hpp"

// The list's top object, nested as stored: dictionaries, arrays, text, integers (a UID as
// its number), reals, booleans, dates as text ("2001-01-01 00:00:00 +0000") and data. An
// object of any other kind (null, fill, a set, a number too wide) is data: its bytes as
// stored. A text that has no UTF-8 form is left out; an array's other elements keep their
// positions. Each text, key and byte string is charged to the report's budget once per
// reference to it; one past what is left is absent. Absent when the bytes are no readable binary property list
// (formats/binary_plist.hpp).
MetadataValue readPlistValue(ByteSpan bytes);
