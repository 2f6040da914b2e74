// The connection scope of the store: one SQLite connection per operation, foreign keys on,
// a 5 s wait for a locked file, explicit commit, rollback when the operation fails.
#pragma once

#include "store/record.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>
#include <stdexcept>

// A failure of the store's own making (not SQLite's), e.g. a field map naming no column.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString& message);
};

class Connection
{
public:
    // Opens (creating if needed) the file and switches foreign-key enforcement on.
    explicit Connection(const QString& path);
    // Closes the connection; uncommitted changes are rolled back.
    ~Connection();

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void begin();
    void commit();

    // Runs one statement with bound parameters; returns the number of rows it changed.
    int exec(const QString& sql, const QVariantList& params = {});
    // Runs a query and returns its rows, each addressed by the query's column names.
    QList<Record> query(const QString& sql, const QVariantList& params = {});
    std::optional<Record> query_one(const QString& sql, const QVariantList& params = {});
    // The first column of the first row, or no value.
    QVariant scalar(const QString& sql, const QVariantList& params = {});

    // Streams the rows of a query to the callback without building Records, for lists that may
    // hold hundreds of thousands of rows: the callback reads the current row with SQLite's own column
    // calls, which cost far less per value than the wrapper's column objects.
    void each_row(const QString& sql, const QVariantList& params, const std::function<void(sqlite3_stmt*)>& row);

    qint64 last_insert_id() const;

    SQLite::Database& handle() { return db_; }

private:
    SQLite::Database db_;
    bool in_transaction_ = false;
};
