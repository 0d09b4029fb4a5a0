// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>

#include <string>

#include "batch/catalog_run.hpp"
#include "batch/catalog_schema.hpp"
#include "report/exit_status.hpp"

namespace {

// Of a file in both, the shard's reading replaces the catalogue's only when it is newer.
constexpr char kMergeShard[] = R"(
CREATE TEMP TABLE older AS
  SELECT m.id FROM main.files m JOIN shard.files s ON s.path = m.path WHERE s.read_ns > m.read_ns;
DELETE FROM main.record_values WHERE file IN (SELECT id FROM temp.older);
DELETE FROM main.photo_values WHERE file IN (SELECT id FROM temp.older);
DELETE FROM main.files WHERE id IN (SELECT id FROM temp.older);
CREATE TEMP TABLE moved AS
  SELECT s.id AS shard_id, s.path FROM shard.files s
  WHERE NOT EXISTS (SELECT 1 FROM main.files m WHERE m.path = s.path);
INSERT INTO main.files (path, size, modified_ns, changed_ns, inode, device, sidecar, sidecar_size,
                        sidecar_modified_ns, sidecar_changed_ns, type, status, read_ns)
  SELECT s.path, s.size, s.modified_ns, s.changed_ns, s.inode, s.device, s.sidecar, s.sidecar_size,
         s.sidecar_modified_ns, s.sidecar_changed_ns, s.type, s.status, s.read_ns
  FROM temp.moved v JOIN shard.files s ON s.id = v.shard_id ORDER BY s.path;
CREATE TEMP TABLE ids AS
  SELECT v.shard_id, m.id FROM temp.moved v JOIN main.files m ON m.path = v.path;
INSERT OR IGNORE INTO main.record_keys (section, key_path) SELECT section, key_path FROM shard.record_keys;
CREATE TEMP TABLE key_ids AS
  SELECT s.id AS shard_key, m.id FROM shard.record_keys s
  JOIN main.record_keys m ON m.section = s.section AND m.key_path = s.key_path;
INSERT INTO main.record_values (file, position, key, value)
  SELECT i.id, v.position, k.id, v.value
  FROM temp.ids i JOIN shard.record_values v ON v.file = i.shard_id JOIN temp.key_ids k ON k.shard_key = v.key;
INSERT INTO main.photo_values
  SELECT i.id, p.width, p.height, p.make, p.model, p.lens, p.taken, p.exposure_time, p.f_number,
         p.iso, p.focal_length, p.focal_length_35mm, p.orientation, p.latitude, p.longitude,
         p.altitude, p.rating
  FROM temp.ids i JOIN shard.photo_values p ON p.file = i.shard_id;
DROP TABLE temp.older;
DROP TABLE temp.moved;
DROP TABLE temp.ids;
DROP TABLE temp.key_ids;
)";

bool mergeShard(CatalogDatabase& database, const std::string& shard) {
    // ATTACH would create a missing file as an empty database.
    struct stat status {};
    if (stat(shard.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        database.problem = "no such catalogue";
        return false;
    }
    // The shard's name reaches ATTACH as a bound parameter.
    CatalogStatement attach = prepareSql(database, "ATTACH DATABASE ?1 AS shard");
    bindText(attach, 1, shard);
    stepSql(attach);
    if (!checkAttachedCatalog(database, "shard")) return false;
    runSql(database, "BEGIN IMMEDIATE");
    runSql(database, kMergeShard);
    runSql(database, "COMMIT");
    runSql(database, "DETACH DATABASE shard");
    return !database.failed();
}

} // namespace

int mergeCatalogs(const BatchOptions& options) {
    const std::string& into = options.paths.front();
    CatalogDatabase database;
    CatalogLockResult lock;
    if (const int status = openLockedCatalog(into, database, lock)) return status;
    for (std::size_t at = 1; at < options.paths.size(); ++at) {
        if (!mergeShard(database, options.paths[at]))
            return sayCatalogProblem(options.paths[at], database.problem, kExitOutputError);
    }
    return kExitSuccess;
}
