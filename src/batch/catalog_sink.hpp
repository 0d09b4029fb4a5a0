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
// connection. Each connection is used by one thread only.

struct ReceivedReport {
    std::string location;
    FileState state; // taken before the file was read
    std::int64_t startedNs = 0;
    std::string text; // its escaped lines
    ReportEnd end = ReportEnd::complete;
};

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

    // The writing thread, and the batch's once it has ended.
    CatalogDatabase* database = nullptr;
    CatalogStatement saveFile, dropRecords, dropPhoto, addKey, addRecord, addRecords, addPhoto;
    std::unordered_map<std::string, std::int64_t> keyIds; // section NUL key path: its number
    std::string keyScratch;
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
