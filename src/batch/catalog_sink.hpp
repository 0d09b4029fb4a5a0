// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "batch/catalog_changes.hpp"
#include "batch/catalog_database.hpp"
#include "batch/catalog_records.hpp"
#include "batch/report_sink.hpp"

// Writes the reports of a batch into an open catalogue. Each path is first compared with
// the catalogue (catalog_changes.hpp): an unchanged file keeps its rows and is not read.
// A file's rows (files, record_values, photo_values) are written together, and files are
// committed in groups, so that a run killed at any instant leaves whole files only.
//
// The rows are written by a thread of their own, on the catalogue's connection, while the
// batch goes on receiving reports; the batch's thread looks files up on a second, reading
// connection. Each connection is used by one thread only. The workers are forked only while
// the writing thread waits for a report (pthread_atfork).

struct ReceivedReport {
    std::string location;
    FileState state; // taken before the file was read
    std::int64_t startedNs = 0;
    std::string text; // its escaped lines
    ReportEnd end = ReportEnd::complete;
};

// The numbers of the record keys, found by the two fields without joining them first.
struct RecordKeyView {
    std::string_view section;
    std::string_view keyPath;
};

struct RecordKeyHash {
    using is_transparent = void;
    std::size_t operator()(const RecordKeyView& key) const noexcept {
        const std::hash<std::string_view> hash;
        return hash(key.section) * 31 + hash(key.keyPath);
    }
    std::size_t operator()(const std::string& key) const noexcept { return (*this)(split(key)); }
    // The stored form: section NUL key path; no field holds a NUL once its escapes are undone.
    static RecordKeyView split(std::string_view key) {
        const std::size_t nul = key.find('\0');
        return {key.substr(0, nul), key.substr(nul + 1)};
    }
};

struct RecordKeyEqual {
    using is_transparent = void;
    static RecordKeyView view(const std::string& key) { return RecordKeyHash::split(key); }
    static RecordKeyView view(const RecordKeyView& key) { return key; }
    template <typename A, typename B> bool operator()(const A& a, const B& b) const noexcept {
        const RecordKeyView left = view(a), right = view(b);
        return left.section == right.section && left.keyPath == right.keyPath;
    }
};

using RecordKeyIds = std::unordered_map<std::string, std::int64_t, RecordKeyHash, RecordKeyEqual>;

struct CatalogWriter {
    // The batch's thread.
    CatalogDatabase lookup;
    CatalogStatement findFile;
    std::string folderPrefix; // the working directory and "/", which relative paths are in
    StatingFolder statingFolder;
    std::size_t lookups = 0; // in the lookup connection's current read transaction
    std::deque<FileState> handedOut;       // the states of the paths handed out, in order
    std::unordered_set<std::int64_t> kept; // the unchanged files
    ReceivedReport receiving;

    // Between the threads.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<ReceivedReport> queue; // received, not yet written
    bool finished = false;            // no report will come
    std::atomic<bool> failed = false; // the writing has failed: the batch stops reading
    std::thread thread;
    // Held by the writing thread while it writes a report; the batch takes it around each
    // fork, so that a worker never starts while that thread holds the allocator's or
    // SQLite's locks, which the worker's copy could never release.
    std::mutex writing;

    // The writing thread, and the batch's once it has ended.
    CatalogDatabase* database = nullptr;
    CatalogStatement saveFile, dropRecords, dropPhoto, addKey, addRecord, addRecords, addPhoto;
    RecordKeyIds keyIds;
    std::unordered_set<std::int64_t> seen; // the files written
    ReceivedReport saving;
    std::vector<CatalogRecord> records;
    std::deque<std::string> unescaped;
    std::size_t grouped = 0; // files in the group not yet committed
    std::chrono::steady_clock::time_point groupStart;
};

// Prepares the writer on the open catalogue (the file it was opened from), begins the first
// group and starts the writing thread; false, with the database's problem set, when the
// reading connection cannot be opened.
bool startCatalogWriter(CatalogWriter& writer, CatalogDatabase& database, const std::string& file);

// The sink feeding the writer, which must outlive it.
ReportSink makeCatalogSink(CatalogWriter& writer);

// Waits for the writing thread to write what it was given; then, unless the writing failed,
// removes the rows of every file below one of the folders (absolute locations) that this
// run neither kept nor wrote, and commits the last group.
void finishCatalogWriter(CatalogWriter& writer, const std::vector<std::string>& folders);
