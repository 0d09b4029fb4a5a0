// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

// The catalogue's SQLite connection and statements. Every value reaches SQL as a bound
// parameter; no text from a file or a path is ever put into a statement's text. The first
// failure is kept in the database's problem and makes every later step do nothing, so that
// a sequence of steps is checked once at its end.

struct CatalogDatabase {
    sqlite3* handle = nullptr;
    std::string problem; // the first failure, for the user; empty while all goes well

    CatalogDatabase() = default;
    CatalogDatabase(const CatalogDatabase&) = delete;
    CatalogDatabase& operator=(const CatalogDatabase&) = delete;
    ~CatalogDatabase();
    bool failed() const { return !problem.empty(); }
};

struct CatalogStatement {
    CatalogDatabase* database = nullptr;
    sqlite3_stmt* handle = nullptr;

    CatalogStatement() = default;
    CatalogStatement(CatalogStatement&& other) noexcept;
    CatalogStatement& operator=(CatalogStatement&& other) noexcept;
    CatalogStatement(const CatalogStatement&) = delete;
    CatalogStatement& operator=(const CatalogStatement&) = delete;
    ~CatalogStatement();
};

// Opens (creating) the database file; false, with the problem kept, when it cannot.
bool openCatalogDatabase(CatalogDatabase& database, const std::string& file);

// Runs statements that take no parameters; false after a failure.
bool runSql(CatalogDatabase& database, const char* sql);

// A statement ready to run; its handle is null after a failure.
CatalogStatement prepareSql(CatalogDatabase& database, const char* sql);

// Parameters are numbered from 1, as SQLite numbers them. Text and paths are bound without a
// copy: they must stay unchanged until the statement has run.
void bindInteger(CatalogStatement& statement, int index, std::int64_t value);
void bindReal(CatalogStatement& statement, int index, double value);
void bindText(CatalogStatement& statement, int index, std::string_view text);
void bindNull(CatalogStatement& statement, int index);
// A path as the catalogue stores it: TEXT when it is valid UTF-8, else a BLOB of its bytes.
void bindPath(CatalogStatement& statement, int index, std::string_view path);

// Runs the statement one step: true while it gives a row; false when it is done or failed.
// The statement is reset (its parameters kept) when it ends.
bool stepSql(CatalogStatement& statement);

std::int64_t columnInteger(const CatalogStatement& statement, int index);
// The bytes of a TEXT or BLOB column.
std::string columnBytes(const CatalogStatement& statement, int index);

// Ends a statement's run before its last row, keeping its parameters.
void resetSql(CatalogStatement& statement);
