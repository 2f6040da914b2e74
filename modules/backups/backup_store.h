// The module's own database work: consistent copies of the store's file through SQLite's online backup,
// the check of a copy (a SQLite file, integrity "ok", the program's tables and columns) and the restore of a copy
// over the store's file. The store's database is read only through its connection scope; a copy is
// opened on a connection of its own.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>

class DatabaseManager;

namespace backups {

// Whether a copy can be trusted, and if not, why.
struct CheckResult
{
    bool ok = false;
    QString reason; // empty when ok
};

// Checks a database file without changing it: opened read-only, it must be a SQLite file whose
// integrity check says "ok" (skipped when `integrity_checked`: a copy the program has just written and
// checked) and whose schema is the program's own (see schema_difference in the source).
CheckResult check_database_file(const QString& path, bool integrity_checked = false);

// Writes a copy of the store's database to `target` with SQLite's online backup on a connection of the
// store, so the copy is consistent even while another connection writes (it holds what was committed).
// The copy is written beside the target under a temporary name and takes the target's name only once
// complete; a file of that name is replaced. Throws std::runtime_error with the reason.
void write_store_copy(DatabaseManager& db, const QString& target);

// The same, then the check; a copy that fails its check is removed and the reason thrown.
void write_checked_copy(DatabaseManager& db, const QString& target);

// How the copy made while the program runs reads the database: this many pages per step of the online
// backup, with a pause between steps. A writer of the program waits at most for the step in progress
// (its commit claims the file first); a change committed between steps makes SQLite start the copy
// again, so it always holds one committed state of the whole file.
struct CopySteps
{
    int pages = 256; // 1 MB of 4 KB pages: about a millisecond
    int pause_ms = 1;
    // After this many new starts (the user keeps saving), the rest is copied in one step.
    int restarts_before_one_step = 8;
    // Tests only: called on the copying thread after each step, with the step's number from 1.
    void (*after_step)(int step) = nullptr;
};

// The copy of the database file at `db_path` to `target` in steps on a connection of its own (made for
// another thread than the window's), written beside the target under a temporary name that takes the
// target's name only once complete. `hurry` is looked at between steps: once it is true the rest is
// copied in one step (the program is closing). Throws std::runtime_error with the reason.
void write_copy_in_steps(const QString& db_path, const QString& target, const CopySteps& steps,
                         const std::atomic<bool>& hurry);

struct RestoreOutcome
{
    QString safety_copy; // the current database as it was, saved in the backups folder
    CheckResult safety_check;
};

// Replaces the store's database with the copy. First saves the current database as
// "korvella_before_restore_{stamp}.db" in `backups_folder`; then writes the copy's content to a
// temporary file beside the database, checks it, and renames it over the database in one step.
// Called between store operations, when no connection of the store is open. On any failure the
// current database stays as it was and std::runtime_error carries the reason.
RestoreOutcome restore_database(DatabaseManager& db, const QString& copy_path, const QString& backups_folder,
                                const QDateTime& now);

// On a server: puts the copy's data in place of the server database's for every seat, in one server
// transaction (transfer::restore_file_into_server). The server's current data is first saved as
// "korvella_before_restore_{stamp}.db" in `backups_folder`, read while the server's tables are locked
// against writes, so it holds exactly what the restore replaces and undoes it. A copy the server cannot
// take (an older layout, a module's column or table this program does not describe) is refused before
// the server is reached; on any failure the server keeps its data and std::runtime_error carries the reason.
RestoreOutcome restore_into_server(DatabaseManager& db, const QString& copy_path, const QString& backups_folder,
                                   const QDateTime& now);

namespace testing {
// Makes the next restores fail at the replacement step (the new file written and checked, the rename
// not yet done) with this reason; an empty text switches the failure off.
void set_replace_failure(const QString& reason);
} // namespace testing

} // namespace backups
