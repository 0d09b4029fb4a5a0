// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/catalog_run.hpp"

#include <unistd.h>

#include <cstdio>

#include "batch/catalog_lock.hpp"
#include "batch/catalog_records.hpp"
#include "batch/catalog_schema.hpp"
#include "batch/catalog_sink.hpp"
#include "batch/run.hpp"
#include "batch/workers.hpp"
#include "platform/lens_name.hpp"
#include "record/record.hpp"
#include "report/exit_status.hpp"
#include "report/file_location.hpp"

namespace {

// The folders whose vanished files leave the catalogue: with -r, each folder given.
std::vector<std::string> findListedFolders(const BatchOptions& options) {
    std::vector<std::string> folders;
    if (!options.recursive) return folders;
    for (const std::string& path : options.paths) {
        if (path == "-" || path.empty() || path.find('\0') != std::string::npos) continue;
        std::string folder = makeFileLocation(path);
        while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
        folders.push_back(std::move(folder));
    }
    return folders;
}

} // namespace

int sayCatalogProblem(const std::string& file, const std::string& problem, int status) {
    std::fprintf(stderr, "imgmeta-batch: %s: %s\n", file.c_str(), problem.c_str());
    return status;
}

int openLockedCatalog(const std::string& file, CatalogDatabase& database, CatalogLockResult& lock) {
    lock = lockCatalogFile(file);
    if (lock.state == CatalogLock::busy)
        return sayCatalogProblem(file, "the catalogue is busy: another imgmeta-batch is writing it", kExitCatalogBusy);
    if (lock.state == CatalogLock::failed) return sayCatalogProblem(file, lock.problem, kExitOutputError);
    if (!openCatalog(database, file)) return sayCatalogProblem(file, database.problem, kExitOutputError);
    return kExitSuccess;
}

int writeCatalog(const BatchOptions& options) {
    CatalogDatabase database;
    CatalogLockResult lock;
    if (const int status = openLockedCatalog(options.catalog, database, lock)) return status;
    // The workers name the lens from the reading they hold, after each report.
    startNotingLensNames();
    setReportAddition([](const std::string&) {
        const std::string lens = takeNotedLensName();
        if (!lens.empty()) emit(kCatalogSection, "Lens", lens);
    });
    CatalogWriter writer;
    if (!startCatalogWriter(writer, database, options.catalog))
        return sayCatalogProblem(options.catalog, database.problem, kExitOutputError);
    const int status = listBatch(options, makeCatalogSink(writer));
    finishCatalogWriter(writer, findListedFolders(options));
    if (database.failed()) return sayCatalogProblem(options.catalog, database.problem, kExitOutputError);
    return status;
}
