// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "batch/catalog_database.hpp"
#include "batch/catalog_lock.hpp"
#include "batch/options.hpp"

// Exit statuses of the catalogue besides the batch's own.
inline constexpr int kExitCatalogBusy = 75; // EX_TEMPFAIL: another run or merge is writing it

// imgmeta-batch --catalog FILE: creates or updates the catalogue with the reports of the
// paths, reading only the files that changed or are new since the catalogue last saw them
// and, with -r, removing the rows of files that vanished below the folders given. Returns
// the exit status; a failure is said on standard error.
int writeCatalog(const BatchOptions& options);

// imgmeta-batch --merge INTO SHARD...: merges the shards' files into INTO (created when
// missing), one transaction per shard; of a file in both, the newer reading stays.
int mergeCatalogs(const BatchOptions& options);

// Takes the catalogue's lock and opens it; the exit status of the failure (said on standard
// error), else 0.
int openLockedCatalog(const std::string& file, CatalogDatabase& database, CatalogLockResult& lock);

// Says "imgmeta-batch: FILE: PROBLEM" on standard error; returns the status.
int sayCatalogProblem(const std::string& file, const std::string& problem, int status);
