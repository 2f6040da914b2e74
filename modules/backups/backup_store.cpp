// The module's own database work: online copies, checks and the restore.
#include "modules/backups/backup_store.h"

#include "modules/backups/backup_files.h"
#include "store/database_copy.h"
#include "store/database_manager.h"
#include "store/schema.h"
#include "store/user_folders.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace backups {

namespace {

QString g_replace_failure;

[[noreturn]] void fail(const QString& reason)
{
    throw std::runtime_error(reason.toStdString());
}

// A connection to a copy (not the store's file), closed when it goes out of scope.
class FileConnection
{
public:
    FileConnection(const QString& path, int flags)
    {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString reason = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(db_);
            db_ = nullptr;
            fail(reason);
        }
        sqlite3_busy_timeout(db_, 5000);
    }
    ~FileConnection() { sqlite3_close_v2(db_); }
    FileConnection(const FileConnection&) = delete;
    FileConnection& operator=(const FileConnection&) = delete;

    sqlite3* handle() const { return db_; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }

    // The first column of every row of the statement, as text; throws SQLite's message.
    QStringList column(const char* sql, int max_rows = -1) const
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(error());
        QStringList rows;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (max_rows < 0 || rows.size() < max_rows)
                rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail(error());
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

// Copies the whole source database into the file at dest_path (created or overwritten) in one backup step.
void backup_into(sqlite3* source, const QString& dest_path)
{
    FileConnection dest(dest_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_backup* backup = sqlite3_backup_init(dest.handle(), "main", source, "main");
    if (!backup)
        fail(dest.error());
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        fail(rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? QString::fromUtf8(sqlite3_errstr(rc)) : dest.error());
}

// Puts `from` in the place of `to` in one step: a reader sees the old file or the new one, never a mix.
void atomic_replace(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(QStringLiteral("не удалось заменить файл %1 (код %2)").arg(to).arg(GetLastError()));
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(QStringLiteral("не удалось заменить файл %1: %2").arg(to, QString::fromLocal8Bit(std::strerror(errno))));
#endif
}

// Writes through `write(part)` to a temporary name beside `target`, then gives the file its name.
template<typename Write> void write_then_rename(const QString& target, Write write)
{
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    try {
        write(part);
        atomic_replace(part, target);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
}

} // namespace

CheckResult check_database_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("файл не открывается: %1").arg(file.errorString())};
    if (file.size() == 0)
        return {false, QStringLiteral("файл пуст")};
    if (file.read(16) != QByteArray("SQLite format 3\0", 16))
        return {false, QStringLiteral("это не файл базы данных SQLite")};
    file.close();
    try {
        FileConnection copy(path, SQLITE_OPEN_READONLY);
        const QStringList integrity = copy.column("PRAGMA integrity_check", 3);
        if (integrity != QStringList {QStringLiteral("ok")})
            return {false, integrity.join(QStringLiteral("; "))};
        // The store opens only a file that has every table and column of the program: a copy without
        // them would take the place of a good database and leave the program unable to start.
        const QStringList present = copy.column("SELECT name FROM sqlite_master WHERE type = 'table'");
        const QSet<QString> have(present.begin(), present.end());
        QStringList missing_tables;
        QStringList missing_columns;
        for (const schema::Table& table : schema::tables()) {
            const QString name = QLatin1String(table.name);
            if (!have.contains(name)) {
                missing_tables << name;
                continue;
            }
            // The table names are the program's own, never text from the file.
            const QStringList columns = copy.column(
                QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(name).toUtf8().constData());
            for (const schema::Column& column : table.columns) {
                if (!columns.contains(QLatin1String(column.name)))
                    missing_columns << name + QLatin1Char('.') + QLatin1String(column.name);
            }
        }
        if (!missing_tables.isEmpty())
            return {false, QStringLiteral("нет таблиц программы: %1").arg(missing_tables.join(QStringLiteral(", ")))};
        if (!missing_columns.isEmpty())
            return {false,
                    QStringLiteral("нет столбцов программы: %1").arg(missing_columns.join(QStringLiteral(", ")))};
    } catch (const std::exception& e) {
        return {false, QString::fromUtf8(e.what())};
    }
    return {true, QString()};
}

void write_store_copy(DatabaseManager& db, const QString& target)
{
    // The program's own copy routine: a temporary file made for this copy alone, checked, with the
    // database's mode and time (a copy of the office's data is no more open to others than the file).
    database_copy::copy_store_database(db, target);
}

void write_copy_in_steps(const QString& db_path, const QString& target, const CopySteps& steps,
                         const std::atomic<bool>& hurry)
{
    // A connection of this copy's own (the store's belong to the window's thread), waiting for a writer's
    // commit as the store's connections wait.
    FileConnection source(db_path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    database_copy::DatabaseCopy copy(source.handle(), db_path, target);
    int step = 0;
    int restarts = 0;
    int remaining = -1;
    for (;;) {
        const bool one_step = restarts >= steps.restarts_before_one_step || hurry.load();
        const bool done = copy.step(one_step ? -1 : std::max(1, steps.pages));
        // More pages left than before: a change was committed and the copy began again.
        if (remaining >= 0 && copy.remaining() > remaining)
            ++restarts;
        remaining = copy.remaining();
        if (steps.after_step)
            steps.after_step(++step);
        if (done)
            break;
        if (steps.pause_ms > 0 && !hurry.load())
            QThread::msleep(static_cast<unsigned long>(steps.pause_ms));
    }
    copy.seal();
    copy.install();
}

void write_checked_copy(DatabaseManager& db, const QString& target)
{
    write_store_copy(db, target);
    const CheckResult check = check_database_file(target);
    if (!check.ok) {
        QFile::remove(target);
        fail(QStringLiteral("копия не прошла проверку: %1").arg(check.reason));
    }
}

RestoreOutcome restore_database(DatabaseManager& db, const QString& copy_path, const QString& backups_folder,
                                const QDateTime& now)
{
    const QString db_path = db.db_path();
    RestoreOutcome outcome;

    // 1. The current database as it is, so that the restore can itself be undone. A database too damaged
    // for SQLite to read is still saved, byte for byte.
    make_folder(backups_folder);
    outcome.safety_copy = QDir(backups_folder).filePath(copy_file_name(CopyKind::BeforeRestore, now));
    try {
        write_store_copy(db, outcome.safety_copy);
    } catch (const std::exception& online) {
        try {
            write_then_rename(outcome.safety_copy, [&db_path, &online](const QString& part) {
                QFile source(db_path);
                if (!source.copy(part))
                    fail(QStringLiteral("%1; %2").arg(QString::fromUtf8(online.what()), source.errorString()));
            });
        } catch (const std::exception& e) {
            fail(QStringLiteral("не удалось сохранить текущую базу данных: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    outcome.safety_check = check_database_file(outcome.safety_copy);

    // 2. The copy's content, written in full to a file in the database's own folder (so that the rename
    // below stays within one file system) and checked there: what gets checked is what gets installed.
    QTemporaryFile temp(QFileInfo(db_path).absolutePath() + QStringLiteral("/.korvella_restore_XXXXXX.db"));
    if (!temp.open())
        fail(QStringLiteral("не удалось создать временный файл рядом с базой данных: %1").arg(temp.errorString()));
    temp.close();
    const QString temp_path = temp.fileName();
    {
        FileConnection source(copy_path, SQLITE_OPEN_READONLY);
        backup_into(source.handle(), temp_path);
    }
    const CheckResult check = check_database_file(temp_path);
    if (!check.ok)
        fail(QStringLiteral("копия не прошла проверку: %1").arg(check.reason));
    QFile::setPermissions(temp_path, QFile::permissions(db_path));

    // 3. A journal beside the database means a connection is writing right now (or a write was cut short
    // and SQLite has not rolled it back yet): replacing the file under it would mix two databases.
    for (const char* suffix : {"-journal", "-wal"}) {
        if (QFileInfo(db_path + QLatin1String(suffix)).size() > 0)
            fail(QStringLiteral("база данных сейчас занята записью, попробуйте ещё раз"));
    }
    if (!g_replace_failure.isEmpty())
        fail(g_replace_failure);
    atomic_replace(temp_path, db_path);
    temp.setAutoRemove(false); // it is the database now
    return outcome;
}

namespace testing {
void set_replace_failure(const QString& reason)
{
    g_replace_failure = reason;
}
} // namespace testing

} // namespace backups
