// The connection scope of the store. On the local file: one SQLite connection per operation, foreign keys
// on, a 5 s wait for a locked file, explicit commit, rollback when the operation fails. On a server: the
// program's one session (bound to the store's path), each operation one transaction on it, the SQL
// translated into the server's dialect at prepare time (sql_dialect.h) and the answers read back as the
// same Record values (integers, doubles, texts, no value for NULL).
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
#include <memory>
#include <optional>
#include <stdexcept>

class ServerSession;
typedef struct pg_result PGresult;

// A failure of the store's own making (not SQLite's), e.g. a field map naming no column.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString& message);
};

// The row an edit or a delete names is no longer there (another seat deleted it): "Запись уже удалена".
class RowGone : public StoreError
{
public:
    RowGone();
};

// An edit found its row changed since the dialog read it (another seat saved it meanwhile): "Запись изменена
// другим пользователем. Данные обновлены." Nothing of the edit is stored; the row as it is now comes along, so
// that the dialog can take it as what it read and a second save, made knowingly, goes through.
class EditConflict : public StoreError
{
public:
    EditConflict(QString table, Record current);
    const QString& table() const { return table_; }
    const Record& current() const { return current_; }

private:
    QString table_;
    Record current_;
};

// The server chosen for the data cannot be reached at start: "Не удалось подключиться к серверу {host}: {reason}".
class ServerUnreachable : public StoreError
{
public:
    using StoreError::StoreError;
};

// One row of a streamed query, read by column number, the same on both backends: the kind of the value,
// and the value as an integer, a double or the bytes of its text.
class RowReader
{
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    int columns() const;
    Type type(int column) const;
    bool is_null(int column) const { return type(column) == Type::Null; }
    qint64 integer(int column) const;
    double real(int column) const;
    // The text's bytes (UTF-8) and their number; nullptr for no value.
    const char* text(int column) const;
    int bytes(int column) const;
    // For a text value, its bytes and their number in `bytes`; nullptr for any other value.
    const char* text_if_text(int column, int* bytes) const;
    // The value as a Record holds it.
    QVariant value(int column) const;

private:
    friend class Connection;
    RowReader() = default;
    sqlite3_stmt* statement_ = nullptr;
    PGresult* result_ = nullptr;
    const unsigned* types_ = nullptr;
    int row_ = 0;
};

class Connection
{
public:
    // Opens (creating if needed) the file and switches foreign-key enforcement on. When the store works on a
    // server, its own path names the server session instead (see bind_server).
    explicit Connection(const QString& path);
    // Rolls back what is uncommitted; closes the file's connection (the server's session stays open).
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

    // Streams the rows of a query to the callback without building Records, for lists that may hold hundreds
    // of thousands of rows: the callback reads the current row by column number.
    void each_row(const QString& sql, const QVariantList& params, const std::function<void(const RowReader&)>& row);
    // The same with SQLite's own statement. On a server the rows are first laid into a private in-memory
    // SQLite table (a copy of every row): prefer the row reader above for long lists.
    void each_row(const QString& sql, const QVariantList& params, const std::function<void(sqlite3_stmt*)>& row);

    qint64 last_insert_id() const;

    bool is_server() const { return server_ != nullptr; }
    // An outermost scope: not inside another operation's transaction on the server.
    bool is_outermost() const { return !server_ || outermost_; }
    // The file's SQLite connection; throws on a server.
    SQLite::Database& handle();
    // The server's session; throws on the file.
    ServerSession& session();

    // The store's path is served by this session from now on (nullptr: by the file again).
    static void bind_server(const QString& path, ServerSession* session);
    static ServerSession* server_for(const QString& path);

private:
    std::shared_ptr<PGresult> run_on_server(const QString& sql, const QVariantList& params);
    // A query's rows inside an operation's transaction on the server, read through a cursor in batches.
    void streamed_on_server(const QString& sql, const QVariantList& params,
                            const std::function<void(const RowReader&)>& row);

    std::unique_ptr<SQLite::Database> db_;
    ServerSession* server_ = nullptr;
    bool in_transaction_ = false;
    bool outermost_ = true;
    int savepoint_ = 0;
    mutable qint64 last_id_ = 0;
    mutable bool last_id_known_ = false;
};
