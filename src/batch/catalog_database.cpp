// SPDX-License-Identifier: GPL-2.0-or-later
#include "batch/catalog_database.hpp"

#include <utility>

#include "text/utf8.hpp"

namespace {

void keepProblem(CatalogDatabase& database, const std::string& what) {
    if (database.failed()) return;
    database.problem = what;
    if (database.handle != nullptr) database.problem += ": " + std::string(sqlite3_errmsg(database.handle));
}

void checkBind(CatalogStatement& statement, int result) {
    if (result != SQLITE_OK) keepProblem(*statement.database, "cannot bind a value");
}

} // namespace

CatalogDatabase::~CatalogDatabase() {
    if (handle != nullptr) sqlite3_close_v2(handle);
}

CatalogStatement::CatalogStatement(CatalogStatement&& other) noexcept
    : database(other.database), handle(std::exchange(other.handle, nullptr)) {}

CatalogStatement& CatalogStatement::operator=(CatalogStatement&& other) noexcept {
    if (this != &other) {
        if (handle != nullptr) sqlite3_finalize(handle);
        database = other.database;
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

CatalogStatement::~CatalogStatement() {
    if (handle != nullptr) sqlite3_finalize(handle);
}

bool openCatalogDatabase(CatalogDatabase& database, const std::string& file) {
    const int result = sqlite3_open_v2(file.c_str(), &database.handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                                           SQLITE_OPEN_NOMUTEX, // one thread uses the connection
                                       nullptr);
    if (result != SQLITE_OK) {
        keepProblem(database, "cannot open the catalogue");
        return false;
    }
    // A reader (sqlite3, another tool) holds its lock only briefly; wait for it.
    sqlite3_busy_timeout(database.handle, 10000);
    return true;
}

bool runSql(CatalogDatabase& database, const char* sql) {
    if (database.failed()) return false;
    char* message = nullptr;
    if (sqlite3_exec(database.handle, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        keepProblem(database, "cannot update the catalogue");
        sqlite3_free(message);
        return false;
    }
    return true;
}

CatalogStatement prepareSql(CatalogDatabase& database, const char* sql) {
    CatalogStatement statement;
    statement.database = &database;
    if (database.failed()) return statement;
    if (sqlite3_prepare_v3(database.handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement.handle,
                           nullptr) != SQLITE_OK) {
        keepProblem(database, "cannot read the catalogue");
        statement.handle = nullptr;
    }
    return statement;
}

void bindInteger(CatalogStatement& statement, int index, std::int64_t value) {
    if (statement.handle != nullptr) checkBind(statement, sqlite3_bind_int64(statement.handle, index, value));
}

void bindReal(CatalogStatement& statement, int index, double value) {
    if (statement.handle != nullptr) checkBind(statement, sqlite3_bind_double(statement.handle, index, value));
}

void bindText(CatalogStatement& statement, int index, std::string_view text) {
    if (statement.handle == nullptr) return;
    // Not copied: the caller's text outlives the step that uses it.
    checkBind(statement, sqlite3_bind_text64(statement.handle, index, text.data(), text.size(),
                                             SQLITE_STATIC, SQLITE_UTF8));
}

void bindNull(CatalogStatement& statement, int index) {
    if (statement.handle != nullptr) checkBind(statement, sqlite3_bind_null(statement.handle, index));
}

void bindPath(CatalogStatement& statement, int index, std::string_view path) {
    if (statement.handle == nullptr) return;
    if (isValidUTF8(path) && path.find('\0') == std::string_view::npos) {
        bindText(statement, index, path);
    } else {
        checkBind(statement, sqlite3_bind_blob64(statement.handle, index, path.data(), path.size(),
                                                 SQLITE_STATIC));
    }
}

bool stepSql(CatalogStatement& statement) {
    if (statement.handle == nullptr || statement.database->failed()) return false;
    const int result = sqlite3_step(statement.handle);
    if (result == SQLITE_ROW) return true;
    if (result != SQLITE_DONE) keepProblem(*statement.database, "cannot update the catalogue");
    sqlite3_reset(statement.handle);
    return false;
}

std::int64_t columnInteger(const CatalogStatement& statement, int index) {
    return sqlite3_column_int64(statement.handle, index);
}

std::string columnBytes(const CatalogStatement& statement, int index) {
    const void* bytes = sqlite3_column_blob(statement.handle, index);
    const int size = sqlite3_column_bytes(statement.handle, index);
    if (bytes == nullptr || size <= 0) return {};
    return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

void resetSql(CatalogStatement& statement) {
    if (statement.handle != nullptr) sqlite3_reset(statement.handle);
}
