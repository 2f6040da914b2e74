// Copies of the database file that stay whole while another program writes and cannot be pointed at
// another file: SQLite's online backup into a temporary file made for the one copy (never an existing
// file or a link), checked, given the source's permission bits and modification time through its own
// descriptor, and only then given its name. The copy is always in the rollback-journal mode the
// program works in, whatever the source's mode.
#pragma once

#include <sqlite3.h>

#include <QString>
#include <QStringList>

#include <memory>

class DatabaseManager;

namespace database_copy {

// The reason of a failed SQLite call on `db` for a user: a full disk or a system failure in Russian
// (SQLite's own text goes to the log), any other failure with SQLite's message.
QString sqlite_reason(sqlite3* db, int result_code);

// One copy in progress. Made for one use: step() until it returns true, then seal() and install(), or
// finish() for the three. An unfinished copy's temporary file is removed when the object goes.
class DatabaseCopy
{
public:
    // Starts a copy of the main database of `source` to `target`. The copy gets the permission bits of
    // the file at `attributes_from` and, with `keep_time`, its modification time. The temporary file
    // lies beside the target under a name of its own. Throws std::runtime_error with the reason.
    DatabaseCopy(sqlite3* source, const QString& attributes_from, const QString& target, bool keep_time = true);
    ~DatabaseCopy();
    DatabaseCopy(const DatabaseCopy&) = delete;
    DatabaseCopy& operator=(const DatabaseCopy&) = delete;

    // Copies up to `pages` more pages (-1: all that are left) and says whether the whole database is
    // copied. A write of another connection between two steps makes SQLite start the copy again, so the
    // finished copy always holds one committed state. Throws with the reason (a lock held longer than
    // the source connection waits: "database is locked").
    bool step(int pages = -1);
    // Pages still to copy and pages in all, as of the last step.
    int remaining() const;
    int page_count() const;

    // After the last step: puts the copy into the rollback-journal mode, checks it (integrity "ok"),
    // gives it the permission bits (and modification time) of `attributes_from` and flushes it to disk.
    // Returns the temporary file's path.
    QString seal();
    // Gives the sealed copy the target's name in one step (a file of that name is replaced).
    void install();
    // step(-1), seal() and install().
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A whole copy of the store's database to `target`, on a connection of the store's own (so under its
// wait for a locked file). Throws std::runtime_error with the reason.
// A checked copy of a server's database (the store's when it works on one) into a file of the program's
// layout at `target`, made and named as every copy; only the owner may read it. Throws with the reason.
// Returns the server's tables with rows that the program and its modules do not describe and the copy
// therefore could not carry (also written to the log); empty when the copy is whole.
QStringList copy_server_database(const QString& server_uri, const QString& target);

// The copy of the store's database (the server's through copy_server_database); returns what it left behind.
QStringList copy_store_database(const DatabaseManager& db, const QString& target);

// The sentence that names the tables a copy left behind, for a report.
QString left_behind_text(const QStringList& tables);

} // namespace database_copy
