// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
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
// A file's rows (files, records, photo_values) are written together, and files are
// committed in groups, so that a run killed at any instant leaves whole files only.
struct CatalogWriter {
    CatalogDatabase* database = nullptr;
    CatalogStatement findFile, saveFile, dropRecords, dropPhoto, addKey, addRecord, addRecords, addPhoto;
    std::unordered_map<std::string, std::int64_t> keyIds; // section NUL key path: its number
    std::string keyScratch;
    std::deque<FileState> handedOut;      // the states of the paths handed out, in order
    std::unordered_set<std::int64_t> seen; // the files this run kept or wrote
    // The report being received.
    std::string location;
    FileState state;
    std::int64_t startedNs = 0;
    std::string text; // its escaped lines
    std::vector<CatalogRecord> records;
    std::deque<std::string> unescaped;
    // The group of files not yet committed.
    std::size_t grouped = 0;
    std::chrono::steady_clock::time_point groupStart;
};

// Prepares the writer on the open catalogue and begins the first group.
void startCatalogWriter(CatalogWriter& writer, CatalogDatabase& database);

// The sink feeding the writer, which must outlive it.
ReportSink makeCatalogSink(CatalogWriter& writer);

// Removes the rows of every file below one of the folders (absolute locations) that this
// run neither kept nor wrote, then commits the last group.
void finishCatalogWriter(CatalogWriter& writer, const std::vector<std::string>& folders);
