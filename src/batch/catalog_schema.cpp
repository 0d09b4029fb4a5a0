// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/catalog_schema.hpp"

#include <string>

namespace {

constexpr char kSchema[] = R"(
CREATE TABLE files (
  id INTEGER PRIMARY KEY,
  path NOT NULL UNIQUE,
  size INTEGER,
  modified_ns INTEGER,
  changed_ns INTEGER,
  inode INTEGER,
  device INTEGER,
  sidecar,
  sidecar_size INTEGER,
  sidecar_modified_ns INTEGER,
  sidecar_changed_ns INTEGER,
  type TEXT,
  status TEXT NOT NULL,
  read_ns INTEGER NOT NULL
);
CREATE TABLE record_keys (
  id INTEGER PRIMARY KEY,
  section TEXT NOT NULL,
  key_path TEXT NOT NULL,
  UNIQUE (section, key_path)
);
CREATE TABLE record_values (
  file INTEGER NOT NULL REFERENCES files(id),
  position INTEGER NOT NULL,
  key INTEGER NOT NULL REFERENCES record_keys(id),
  value TEXT NOT NULL,
  PRIMARY KEY (file, position)
) WITHOUT ROWID;
CREATE VIEW records AS
  SELECT v.file, v.position, k.section, k.key_path, v.value
  FROM record_values v JOIN record_keys k ON k.id = v.key;
CREATE TABLE photo_values (
  file INTEGER PRIMARY KEY REFERENCES files(id),
  width, height, make, model, lens, taken, exposure_time, f_number, iso,
  focal_length, focal_length_35mm, orientation, latitude, longitude, altitude, rating
);
CREATE VIEW photos AS
  SELECT f.path, f.type, p.width, p.height, p.make, p.model, p.lens, p.taken, p.exposure_time,
         p.f_number, p.iso, p.focal_length, p.focal_length_35mm, p.orientation, p.latitude,
         p.longitude, p.altitude, p.rating
  FROM photo_values p JOIN files f ON f.id = p.file;
PRAGMA user_version = 1;
)";

int readVersion(CatalogDatabase& database, const std::string& pragma) {
    CatalogStatement statement = prepareSql(database, pragma.c_str());
    const int version = stepSql(statement) ? static_cast<int>(columnInteger(statement, 0)) : -1;
    resetSql(statement);
    return version;
}

bool checkVersion(CatalogDatabase& database, int version, const std::string& what) {
    if (database.failed()) return false;
    if (version == kCatalogVersion) return true;
    database.problem = what + " is not a catalogue of version " + std::to_string(kCatalogVersion);
    return false;
}

} // namespace

bool openCatalog(CatalogDatabase& database, const std::string& file) {
    if (!openCatalogDatabase(database, file)) return false;
    // WAL lets readers query during a run. With NORMAL, a killed process loses nothing it
    // committed; a power cut may lose the last commits but never the catalogue's integrity.
    runSql(database, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536; PRAGMA wal_autocheckpoint = 16384;");
    int version = readVersion(database, "PRAGMA user_version");
    if (version == 0) {
        CatalogStatement tables = prepareSql(database, "SELECT count(*) FROM sqlite_schema");
        const bool empty = stepSql(tables) && columnInteger(tables, 0) == 0;
        resetSql(tables);
        if (empty) {
            runSql(database, "BEGIN IMMEDIATE");
            runSql(database, kSchema);
            runSql(database, "COMMIT");
            version = readVersion(database, "PRAGMA user_version");
        }
    }
    return checkVersion(database, version, "the file");
}

bool checkAttachedCatalog(CatalogDatabase& database, const std::string& name) {
    return checkVersion(database, readVersion(database, "PRAGMA " + name + ".user_version"),
                        "the shard");
}
