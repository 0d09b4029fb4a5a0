// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "batch/catalog_database.hpp"

// The catalogue's schema, version 1 (PRAGMA user_version), as README.md shows it:
//   files:        one row per original: its absolute path (TEXT when valid UTF-8, else a
//                 BLOB of its bytes), size, modification and change times in nanoseconds,
//                 inode and device, the sidecar's path and times, the type identifier, the
//                 status of the reading and when it was read;
//   records:      the view of the records imgmeta writes for the file, in order, escapes
//                 undone: record_values holds each one's file, position and value, and the
//                 number of its (section, key path) in record_keys, since the same few
//                 thousand keys come back in every file;
//   photo_values: the everyday columns of each file, kept with its records;
//   photos:       the view of photo_values with each file's path and type.
inline constexpr int kCatalogVersion = 1;

// Opens the catalogue file, creating its schema when it is new, in WAL mode with synchronous
// commits; false, with the database's problem set, for a file that is not a catalogue of
// this version.
bool openCatalog(CatalogDatabase& database, const std::string& file);

// Checks that an attached database ("shard") is a catalogue of this version.
bool checkAttachedCatalog(CatalogDatabase& database, const std::string& name);
