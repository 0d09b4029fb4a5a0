// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/catalog_sink.hpp"

#include <pthread.h>
#include <time.h>

#include <algorithm>

#include "batch/photo_columns.hpp"
#include "report/file_location.hpp"

namespace {

// A group ends after this many files or this long, whichever comes first: few enough
// commits to cost little, and little work lost when a run is killed.
constexpr std::size_t kGroupFiles = 1000;
constexpr std::chrono::milliseconds kGroupTime(250);

// Reports received and not yet written wait at most this many; the batch then waits for
// the writing thread, so that memory stays small.
constexpr std::size_t kMostQueued = 64;

// Enough for the text of most reports.
constexpr std::size_t kReportTextSize = 32768;

// Lookups share a read transaction this many at a time: SQLite checks the files of the
// catalogue at the start of each, and a transaction held for the whole run would keep the
// writer's checkpoints from emptying the write-ahead log.
constexpr std::size_t kLookupsPerTransaction = 1024;

// Records go in by rows of this many per statement, which costs SQLite far less per record
// than one statement each.
constexpr std::size_t kRecordsPerInsert = 32;

// "INSERT … VALUES (?1, ?2, ?3, ?4), (?1, ?2 + 1, ?5, ?6), …": the file and the first
// position are bound once, and the key and the value of each record.
std::string makeRecordsInsert(std::size_t rows) {
    std::string sql = "INSERT INTO record_values (file, position, key, value) VALUES ";
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t field = 3 + 2 * row;
        sql += row == 0 ? "" : ", ";
        sql += "(?1, ?2 + " + std::to_string(row) + ", ?" + std::to_string(field) + ", ?" +
               std::to_string(field + 1) + ")";
    }
    return sql;
}

// The number of the record's (section, key path), added to record_keys when new.
std::int64_t findKeyId(CatalogWriter& writer, const CatalogRecord& record) {
    const RecordKeyView key{record.section, record.keyPath};
    if (const auto found = writer.keyIds.find(key); found != writer.keyIds.end()) return found->second;
    bindText(writer.addKey, 1, record.section);
    bindText(writer.addKey, 2, record.keyPath);
    std::int64_t id = 0;
    if (stepSql(writer.addKey)) id = columnInteger(writer.addKey, 0);
    resetSql(writer.addKey);
    std::string stored(record.section);
    stored += '\0';
    stored += record.keyPath;
    writer.keyIds.emplace(std::move(stored), id);
    return id;
}

std::int64_t nowNs() {
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

void beginGroup(CatalogWriter& writer) {
    runSql(*writer.database, "BEGIN IMMEDIATE");
    writer.grouped = 0;
    writer.groupStart = std::chrono::steady_clock::now();
}

void bindItem(CatalogStatement& statement, int first, const std::optional<StatedItem>& item, bool withIdentity) {
    if (item) {
        bindInteger(statement, first, item->size);
        bindInteger(statement, first + 1, item->modifiedNs);
        bindInteger(statement, first + 2, item->changedNs);
        if (withIdentity) {
            bindInteger(statement, first + 3, item->inode);
            bindInteger(statement, first + 4, item->device);
        }
    } else {
        for (int index = first; index < first + (withIdentity ? 5 : 3); ++index) bindNull(statement, index);
    }
}

std::optional<StatedItem> columnItem(const CatalogStatement& statement, int first, bool withIdentity) {
    if (sqlite3_column_type(statement.handle, first) == SQLITE_NULL) return std::nullopt;
    StatedItem item;
    item.size = columnInteger(statement, first);
    item.modifiedNs = columnInteger(statement, first + 1);
    item.changedNs = columnInteger(statement, first + 2);
    if (withIdentity) {
        item.inode = columnInteger(statement, first + 3);
        item.device = columnInteger(statement, first + 4);
    }
    return item;
}

// The catalogue's id of the file whose state is unchanged, or 0.
std::int64_t findUnchangedFile(CatalogWriter& writer, const std::string& location, const FileState& state) {
    if (writer.lookups == kLookupsPerTransaction) {
        runSql(writer.lookup, "COMMIT");
        writer.lookups = 0;
    }
    if (writer.lookups++ == 0) runSql(writer.lookup, "BEGIN");
    CatalogStatement& find = writer.findFile;
    bindPath(find, 1, location);
    std::int64_t unchanged = 0;
    if (stepSql(find)) {
        FileState stored;
        stored.file = columnItem(find, 1, true);
        if (sqlite3_column_type(find.handle, 6) != SQLITE_NULL) stored.sidecar = columnBytes(find, 6);
        stored.sidecarItem = columnItem(find, 7, false);
        if (stored == state) unchanged = columnInteger(find, 0);
    }
    resetSql(find);
    return unchanged;
}

// The path's absolute location as makeFileLocation makes it, the working directory asked once
// for the whole run rather than once a path.
std::string locate(const CatalogWriter& writer, const std::string& path) {
    if (path.find('\0') != std::string::npos) return {}; // names no file: read, every time
    if (path.empty() || path.front() == '/') return path;
    return writer.folderPrefix + path;
}

bool wantsReport(CatalogWriter& writer, const std::string& path) {
    if (writer.failed) return false; // the run ends without reading the rest
    const std::string location = locate(writer, path);
    FileState state = location.empty() ? FileState{} : readFileState(path, writer.statingFolder);
    if (state.sidecar) state.sidecar = locate(writer, *state.sidecar);
    if (state.file) {
        if (const std::int64_t id = findUnchangedFile(writer, location, state)) {
            writer.kept.insert(id);
            return false;
        }
    }
    writer.handedOut.push_back(std::move(state));
    return true;
}

void bindPhotoValue(CatalogStatement& statement, int index, const PhotoValue& value) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        bindInteger(statement, index, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        bindReal(statement, index, *real);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        bindText(statement, index, *text);
    } else {
        bindNull(statement, index);
    }
}

std::string_view findType(const std::vector<CatalogRecord>& records) {
    for (const CatalogRecord& record : records) {
        if (record.section == "Original" && record.keyPath == "File / Type") return record.value;
    }
    return {};
}

void saveReport(CatalogWriter& writer) {
    const ReceivedReport& report = writer.saving;
    writer.records.clear();
    writer.unescaped.clear();
    appendRecords(report.text, writer.records, writer.unescaped);
    // The worker's own records go into the columns, not among the report's.
    std::vector<CatalogRecord> added;
    const auto own = std::stable_partition(writer.records.begin(), writer.records.end(),
                                           [](const CatalogRecord& r) { return r.section != kCatalogSection; });
    added.assign(std::make_move_iterator(own), std::make_move_iterator(writer.records.end()));
    writer.records.erase(own, writer.records.end());
    const std::string status = findReadingStatus(writer.records, report.end == ReportEnd::workerFailed);

    CatalogStatement& save = writer.saveFile;
    bindPath(save, 1, report.location);
    bindItem(save, 2, report.state.file, true);
    if (report.state.sidecar) {
        bindPath(save, 7, *report.state.sidecar);
    } else {
        bindNull(save, 7);
    }
    bindItem(save, 8, report.state.sidecarItem, false);
    const std::string_view type = findType(writer.records);
    if (type.empty()) {
        bindNull(save, 11);
    } else {
        bindText(save, 11, type);
    }
    bindText(save, 12, status);
    bindInteger(save, 13, report.startedNs);
    std::int64_t id = 0;
    if (stepSql(save)) id = columnInteger(save, 0);
    resetSql(save);
    if (id == 0) return;
    writer.seen.insert(id);
    for (CatalogStatement* drop : {&writer.dropRecords, &writer.dropPhoto}) {
        bindInteger(*drop, 1, id);
        stepSql(*drop);
    }
    const std::vector<CatalogRecord>& records = writer.records;
    std::size_t at = 0;
    for (; at + kRecordsPerInsert <= records.size(); at += kRecordsPerInsert) {
        CatalogStatement& add = writer.addRecords;
        bindInteger(add, 1, id);
        bindInteger(add, 2, static_cast<std::int64_t>(at) + 1);
        for (std::size_t row = 0; row < kRecordsPerInsert; ++row) {
            const CatalogRecord& record = records[at + row];
            const int field = 3 + 2 * static_cast<int>(row);
            bindInteger(add, field, findKeyId(writer, record));
            bindText(add, field + 1, record.value);
        }
        stepSql(add);
    }
    for (; at < records.size(); ++at) {
        CatalogStatement& add = writer.addRecord;
        bindInteger(add, 1, id);
        bindInteger(add, 2, static_cast<std::int64_t>(at) + 1);
        bindInteger(add, 3, findKeyId(writer, records[at]));
        bindText(add, 4, records[at].value);
        stepSql(add);
    }
    if (status != "read") return;
    writer.records.insert(writer.records.end(), added.begin(), added.end());
    const PhotoColumns columns = findPhotoColumns(writer.records);
    CatalogStatement& photo = writer.addPhoto;
    bindInteger(photo, 1, id);
    for (std::size_t column = 0; column < columns.size(); ++column)
        bindPhotoValue(photo, static_cast<int>(column) + 2, columns[column]);
    stepSql(photo);
}

// The writing thread: each report received, in order, until the batch has finished.
void writeReports(CatalogWriter& writer) {
    for (;;) {
        {
            std::unique_lock lock(writer.mutex);
            writer.changed.wait(lock, [&] { return !writer.queue.empty() || writer.finished; });
            if (writer.queue.empty()) return;
            writer.saving = std::move(writer.queue.front());
            writer.queue.pop_front();
        }
        writer.changed.notify_all();
        const std::lock_guard hold(writer.writing);
        saveReport(writer);
        ++writer.grouped;
        if (writer.grouped >= kGroupFiles || std::chrono::steady_clock::now() - writer.groupStart >= kGroupTime) {
            runSql(*writer.database, "COMMIT");
            beginGroup(writer);
        }
        if (writer.database->failed()) writer.failed = true;
    }
}

// The writer whose thread forks wait for; one catalogue is written at a time.
std::atomic<CatalogWriter*> forkingWriter = nullptr;

void holdWriterAcrossFork() {
    if (CatalogWriter* writer = forkingWriter) writer->writing.lock();
}

void releaseWriterAfterFork() {
    if (CatalogWriter* writer = forkingWriter) writer->writing.unlock();
}

void receiveReport(CatalogWriter& writer) {
    {
        std::unique_lock lock(writer.mutex);
        writer.changed.wait(lock, [&] { return writer.queue.size() < kMostQueued; });
        writer.queue.push_back(std::move(writer.receiving));
    }
    writer.changed.notify_all();
}

} // namespace

bool startCatalogWriter(CatalogWriter& writer, CatalogDatabase& database, const std::string& file) {
    writer.database = &database;
    writer.folderPrefix = makeFileLocation("-");
    writer.folderPrefix.pop_back();
    if (!openCatalogDatabase(writer.lookup, file)) {
        database.problem = writer.lookup.problem;
        return false;
    }
    writer.findFile = prepareSql(writer.lookup,
                                 "SELECT id, size, modified_ns, changed_ns, inode, device, sidecar, sidecar_size, "
                                 "sidecar_modified_ns, sidecar_changed_ns FROM files WHERE path = ?1");
    writer.saveFile = prepareSql(
        database,
        "INSERT INTO files (path, size, modified_ns, changed_ns, inode, device, sidecar, sidecar_size, "
        "sidecar_modified_ns, sidecar_changed_ns, type, status, read_ns) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
        "ON CONFLICT (path) DO UPDATE SET size = excluded.size, modified_ns = excluded.modified_ns, "
        "changed_ns = excluded.changed_ns, inode = excluded.inode, device = excluded.device, "
        "sidecar = excluded.sidecar, sidecar_size = excluded.sidecar_size, "
        "sidecar_modified_ns = excluded.sidecar_modified_ns, sidecar_changed_ns = excluded.sidecar_changed_ns, "
        "type = excluded.type, status = excluded.status, read_ns = excluded.read_ns RETURNING id");
    writer.dropRecords = prepareSql(database, "DELETE FROM record_values WHERE file = ?1");
    writer.addKey = prepareSql(database, "INSERT INTO record_keys (section, key_path) VALUES (?1, ?2) RETURNING id");
    CatalogStatement keys = prepareSql(database, "SELECT id, section, key_path FROM record_keys");
    while (stepSql(keys)) {
        writer.keyIds.emplace(columnBytes(keys, 1) + '\0' + columnBytes(keys, 2), columnInteger(keys, 0));
    }
    writer.dropPhoto = prepareSql(database, "DELETE FROM photo_values WHERE file = ?1");
    writer.addRecord = prepareSql(database, makeRecordsInsert(1).c_str());
    writer.addRecords = prepareSql(database, makeRecordsInsert(kRecordsPerInsert).c_str());
    writer.addPhoto = prepareSql(database,
                                 "INSERT INTO photo_values VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                                 "?12, ?13, ?14, ?15, ?16, ?17)");
    beginGroup(writer);
    static const bool registered =
        pthread_atfork(holdWriterAcrossFork, releaseWriterAfterFork, releaseWriterAfterFork) == 0;
    if (!registered) {
        database.problem = "cannot prepare the writing thread";
        return false;
    }
    forkingWriter = &writer;
    writer.thread = std::thread(writeReports, std::ref(writer));
    return true;
}

ReportSink makeCatalogSink(CatalogWriter& writer) {
    ReportSink sink;
    sink.wantsReport = [&writer](const std::string& path) { return wantsReport(writer, path); };
    sink.startReport = [&writer](const std::string& path) {
        ReceivedReport& report = writer.receiving;
        report.location = path.find('\0') == std::string::npos ? locate(writer, path) : path;
        report.state = std::move(writer.handedOut.front());
        writer.handedOut.pop_front();
        report.startedNs = nowNs();
        // The last report's text went to the writing thread: one allocation for most reports.
        report.text.clear();
        report.text.reserve(kReportTextSize);
    };
    sink.addRecords = [&writer](std::string_view lines) { writer.receiving.text += lines; };
    sink.endReport = [&writer](const ReportOutcome& outcome) {
        writer.receiving.end = outcome.end;
        receiveReport(writer);
    };
    return sink;
}

namespace {

// Whether the location is the folder or below it.
bool isBelow(const std::string& location, const std::string& folder) {
    if (!location.starts_with(folder)) return false;
    return location.size() == folder.size() || folder.ends_with('/') || location[folder.size()] == '/';
}

} // namespace

void finishCatalogWriter(CatalogWriter& writer, const std::vector<std::string>& folders) {
    if (writer.lookups > 0) runSql(writer.lookup, "COMMIT");
    if (writer.thread.joinable()) {
        {
            std::lock_guard lock(writer.mutex);
            writer.finished = true;
        }
        writer.changed.notify_all();
        writer.thread.join();
        forkingWriter = nullptr;
    }
    if (writer.lookup.failed() && !writer.database->failed()) writer.database->problem = writer.lookup.problem;
    if (writer.database->failed()) return;
    writer.seen.insert(writer.kept.begin(), writer.kept.end());
    if (!folders.empty()) {
        std::vector<std::int64_t> vanished;
        CatalogStatement all = prepareSql(*writer.database, "SELECT id, path FROM files");
        while (stepSql(all)) {
            const std::int64_t id = columnInteger(all, 0);
            if (writer.seen.contains(id)) continue;
            const std::string path = columnBytes(all, 1);
            if (std::any_of(folders.begin(), folders.end(),
                            [&](const std::string& folder) { return isBelow(path, folder); }))
                vanished.push_back(id);
        }
        CatalogStatement dropFile = prepareSql(*writer.database, "DELETE FROM files WHERE id = ?1");
        for (const std::int64_t id : vanished) {
            for (CatalogStatement* drop : {&writer.dropRecords, &writer.dropPhoto, &dropFile}) {
                bindInteger(*drop, 1, id);
                stepSql(*drop);
            }
        }
    }
    runSql(*writer.database, "COMMIT");
}
