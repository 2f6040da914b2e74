// The module's own database work: online copies, checks and the restore.
#include "modules/backups/backup_store.h"

#include "modules/backups/backup_files.h"
#include "store/database_copy.h"
#include "store/database_manager.h"
#include "store/database_transfer.h"
#include "store/schema.h"
#include "store/server_session.h"
#include "store/user_folders.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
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
        : path_(path)
    {
        // Reading a copy in WAL mode makes SQLite put "-wal" and "-shm" files beside it; those this
        // connection made, empty, go again when it closes.
        for (const char* suffix : {"-wal", "-shm"})
            had_before_ << QFileInfo::exists(path + QLatin1String(suffix));
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString reason = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(db_);
            db_ = nullptr;
            fail(reason);
        }
        sqlite3_busy_timeout(db_, 5000);
    }
    ~FileConnection()
    {
        sqlite3_close_v2(db_);
        if (!had_before_.value(0) && QFileInfo(path_ + QStringLiteral("-wal")).size() == 0) {
            QFile::remove(path_ + QStringLiteral("-wal"));
            if (!had_before_.value(1))
                QFile::remove(path_ + QStringLiteral("-shm"));
        }
    }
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
    QString path_;
    QList<bool> had_before_;
    sqlite3* db_ = nullptr;
};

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

// One row of a query as texts (NULL as a null QString).
using Row = QStringList;

QList<Row> rows_of(sqlite3* db, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    QList<Row> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            row << (text ? QString::fromUtf8(text) : QString());
        }
        rows << row;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    return rows;
}

// A statement's text with its white space made uniform: what SQLite keeps of a CREATE statement, compared
// without regard to line breaks, indentation and the case of key words.
QString normalized_sql(QString sql)
{
    sql = sql.simplified();
    static const QRegularExpression around_punctuation(QStringLiteral("\\s*([(),])\\s*"));
    sql.replace(around_punctuation, QStringLiteral("\\1"));
    QString out;
    out.reserve(sql.size());
    for (const QChar c : sql)
        out += c.unicode() < 128 ? c.toLower() : c;
    return out;
}

// A table's columns, foreign keys and implied indexes, one text each, from SQLite's own descriptions.
struct TableShape
{
    QList<Row> columns; // name, type, notnull, default, pk, hidden
    QStringList foreign_keys;
    QStringList key_indexes;
    QString sql;
};

TableShape shape_of(sqlite3* db, const QString& table, const QString& sql)
{
    // The names are the program's own tables, never text from the file.
    TableShape shape;
    shape.sql = normalized_sql(sql);
    for (const Row& r : rows_of(db,
                                QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk, hidden "
                                               "FROM pragma_table_xinfo('%1') ORDER BY cid")
                                    .arg(table)))
        shape.columns << r;
    for (const Row& r : rows_of(db,
                                QStringLiteral("SELECT \"table\", \"from\", \"to\", on_update, on_delete, \"match\" "
                                               "FROM pragma_foreign_key_list('%1') ORDER BY id, seq")
                                    .arg(table)))
        shape.foreign_keys << r.join(QLatin1Char(' '));
    for (const Row& r : rows_of(db,
                                QStringLiteral("SELECT l.\"unique\", l.origin, l.partial, "
                                               "(SELECT group_concat(name) FROM pragma_index_info(l.name)) "
                                               "FROM pragma_index_list('%1') AS l WHERE l.origin <> 'c'")
                                    .arg(table)))
        shape.key_indexes << r.join(QLatin1Char(' '));
    shape.foreign_keys.sort();
    shape.key_indexes.sort();
    return shape;
}

QString column_text(const Row& c)
{
    QStringList parts {c.at(1).isEmpty() ? QStringLiteral("без типа") : c.at(1)};
    if (c.at(2) == QLatin1String("1"))
        parts << QStringLiteral("NOT NULL");
    if (!c.at(3).isNull())
        parts << QStringLiteral("DEFAULT ") + c.at(3);
    if (c.at(4) != QLatin1String("0"))
        parts << QStringLiteral("PRIMARY KEY");
    if (c.at(5) != QLatin1String("0"))
        parts << QStringLiteral("вычисляемый");
    return parts.join(QLatin1Char(' '));
}

// What differs between a table of the copy and the program's table of the same name.
QStringList table_differences(const QString& table, const TableShape& copy, const TableShape& program,
                              QStringList& missing_columns)
{
    QStringList differences;
    QHash<QString, Row> copy_columns;
    for (const Row& c : copy.columns)
        copy_columns.insert(c.at(0).toLower(), c);
    QSet<QString> program_names;
    for (const Row& c : program.columns) {
        program_names.insert(c.at(0).toLower());
        const auto it = copy_columns.constFind(c.at(0).toLower());
        if (it == copy_columns.constEnd()) {
            missing_columns << table + QLatin1Char('.') + c.at(0);
            continue;
        }
        if (column_text(*it) != column_text(c))
            differences
                << QStringLiteral("столбец %1.%2: %3 вместо %4").arg(table, c.at(0), column_text(*it), column_text(c));
    }
    for (const Row& c : copy.columns) {
        if (!program_names.contains(c.at(0).toLower()))
            differences << QStringLiteral("лишний столбец %1.%2").arg(table, c.at(0));
    }
    if (copy.foreign_keys != program.foreign_keys)
        differences << QStringLiteral("внешние ключи таблицы %1 не те, что у программы").arg(table);
    if (copy.key_indexes != program.key_indexes)
        differences << QStringLiteral("ключи и ограничения UNIQUE таблицы %1 не те, что у программы").arg(table);
    if (differences.isEmpty() && missing_columns.isEmpty() && copy.sql != program.sql)
        differences
            << QStringLiteral("определение таблицы %1 не то, что у программы (ограничения, AUTOINCREMENT)").arg(table);
    return differences;
}

// The program's schema as the program creates it, in a database in memory.
struct ProgramSchema
{
    sqlite3* db = nullptr;
    ProgramSchema()
    {
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        for (const schema::Table& table : schema::tables()) {
            if (sqlite3_exec(db, table.create_statement().toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                fail(QString::fromUtf8(sqlite3_errmsg(db)));
        }
    }
    ~ProgramSchema() { sqlite3_close(db); }
    ProgramSchema(const ProgramSchema&) = delete;
    ProgramSchema& operator=(const ProgramSchema&) = delete;
};

// Why the copy's schema is not the program's own, or an empty text when it is. Every object of the
// copy's sqlite_schema must be one the program makes, with the same columns, types, keys and
// constraints. A table the program does not make is a plug-in module's: it is taken when it is a plain
// table (no virtual table, no internal name); indexes are taken on such tables only. Triggers and
// views are never taken: they would run their own code on the office's data after the restore.
QString schema_difference(sqlite3* copy)
{
    ProgramSchema program;
    QHash<QString, Row> program_objects; // lower-case name: type, name, tbl_name, sql
    for (const Row& r : rows_of(program.db, QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema")))
        program_objects.insert(r.at(1).toLower(), r);
    QSet<QString> program_tables;
    for (const schema::Table& table : schema::tables())
        program_tables.insert(QString::fromLatin1(table.name));

    QStringList missing_tables;
    QStringList missing_columns;
    QStringList differences;
    const QList<Row> objects = rows_of(copy,
                                       QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema "
                                                      "ORDER BY type, name"));
    QSet<QString> copy_tables;
    for (const Row& o : objects) {
        if (o.at(0) == QLatin1String("table"))
            copy_tables.insert(o.at(1).toLower());
    }
    for (const schema::Table& table : schema::tables()) {
        if (!copy_tables.contains(QString::fromLatin1(table.name)))
            missing_tables << QString::fromLatin1(table.name);
    }
    for (const Row& o : objects) {
        const QString& type = o.at(0);
        const QString& name = o.at(1);
        const QString table = o.at(2).toLower();
        const auto known = program_objects.constFind(name.toLower());
        if (type == QLatin1String("trigger")) {
            differences << QStringLiteral("в копии есть триггер %1 (таблица %2)").arg(name, o.at(2));
        } else if (type == QLatin1String("view")) {
            differences << QStringLiteral("в копии есть представление %1").arg(name);
        } else if (type == QLatin1String("index")) {
            const bool program_index = known != program_objects.constEnd() && known->at(0) == type
                && known->at(2).toLower() == table && known->at(3).isNull() && o.at(3).isNull();
            if (program_tables.contains(table) && !program_index)
                differences << QStringLiteral("в копии есть индекс %1 (таблица %2)").arg(name, o.at(2));
        } else if (type == QLatin1String("table")) {
            if (program_tables.contains(name.toLower())) {
                const QStringList found
                    = table_differences(name.toLower(), shape_of(copy, name.toLower(), o.at(3)),
                                        shape_of(program.db, name.toLower(), known->at(3)), missing_columns);
                differences << found;
            } else if (name.toLower() == QLatin1String("sqlite_sequence")
                       || name.toLower().startsWith(QLatin1String("sqlite_stat"))) {
                // SQLite's own: the last ids, the planner's figures
            } else if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
                       || !normalized_sql(o.at(3)).startsWith(QLatin1String("create table "))) {
                differences << QStringLiteral("в копии есть таблица %1 не того вида, что таблицы программы и модулей")
                                   .arg(name);
            }
        } else {
            differences << QStringLiteral("в копии есть объект %1 вида %2").arg(name, type);
        }
    }
    QStringList reasons;
    if (!missing_tables.isEmpty())
        reasons << QStringLiteral("нет таблиц программы: %1").arg(missing_tables.join(QStringLiteral(", ")));
    if (!missing_columns.isEmpty())
        reasons << QStringLiteral("нет столбцов программы: %1").arg(missing_columns.join(QStringLiteral(", ")));
    reasons << differences;
    return reasons.join(QStringLiteral("; "));
}

} // namespace

CheckResult check_database_file(const QString& path, bool integrity_checked)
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
        if (!integrity_checked) {
            const QStringList integrity = copy.column("PRAGMA integrity_check", 3);
            if (integrity != QStringList {QStringLiteral("ok")})
                return {false, integrity.join(QStringLiteral("; "))};
        }
        // The program's own schema and nothing of another program's: a copy without the program's
        // tables would leave the program unable to start, and a trigger, a view, an index or a changed
        // key would act on the office's data after the restore.
        const QString difference = schema_difference(copy.handle());
        if (!difference.isEmpty())
            return {false, difference};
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
    const CheckResult check = check_database_file(target, true); // the copy's integrity was checked as it was sealed
    if (!check.ok) {
        QFile::remove(target);
        fail(QStringLiteral("копия не прошла проверку: %1").arg(check.reason));
    }
}

RestoreOutcome restore_database(DatabaseManager& db, const QString& copy_path, const QString& backups_folder,
                                const QDateTime& now)
{
    // The file itself when the database's name is a link (to a shared folder, say): the new content
    // must replace that file, not the link, or the link's target would keep the old rows.
    const QString db_path = QFileInfo(db.db_path()).canonicalFilePath();
    if (db_path.isEmpty())
        fail(QStringLiteral("нет файла базы данных %1").arg(db.db_path()));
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
    // The file is in the program's rollback-journal mode whatever the copy's: a copy in WAL mode would
    // switch the database to WAL for good and leave "-wal" and "-shm" files beside it.
    std::optional<database_copy::DatabaseCopy> install;
    QString temp_path;
    {
        FileConnection source(copy_path, SQLITE_OPEN_READONLY);
        install.emplace(source.handle(), db_path, db_path, false);
        install->step(-1);
        temp_path = install->seal();
    }
    const CheckResult check = check_database_file(temp_path, true); // sealed: its integrity is checked
    if (!check.ok)
        fail(QStringLiteral("копия не прошла проверку: %1").arg(check.reason));

    // 3. The database locked for this connection alone while its file is replaced. Getting the lock
    // tells a connection writing right now (the lock is refused) from a journal a crash left behind:
    // SQLite rolls a hot journal (an interrupted write) back into the old file before it grants the
    // lock, and a journal still there after that (a zeroed header) is a leftover no one will read. It is
    // removed under the lock, so that it cannot be taken for the new file's journal.
    FileConnection live(db_path, SQLITE_OPEN_READWRITE);
    sqlite3_busy_timeout(live.handle(), 1000);
    const QString busy = QStringLiteral("база данных сейчас занята записью, попробуйте ещё раз");
    try {
        // A database left in WAL mode goes back to the program's mode first (its WAL checkpointed).
        if (live.column("PRAGMA journal_mode").value(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
            live.column("PRAGMA journal_mode = DELETE");
        live.column("BEGIN EXCLUSIVE");
    } catch (const std::exception&) {
        const int code = sqlite3_errcode(live.handle());
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            fail(busy);
        throw;
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString leftover = db_path + QLatin1String(suffix);
        if (QFileInfo::exists(leftover) && !QFile::remove(leftover))
            fail(QStringLiteral("не удалось удалить %1").arg(leftover));
    }
    if (!g_replace_failure.isEmpty())
        fail(g_replace_failure);
    install->install();
    return outcome;
}

RestoreOutcome restore_into_server(DatabaseManager& db, const QString& copy_path, const QString& backups_folder,
                                   const QDateTime& now)
{
    if (!db.is_server())
        fail(QStringLiteral("программа работает с локальным файлом, а не с сервером"));
    const QString uri = db.server_session()->uri();
    RestoreOutcome outcome;
    make_folder(backups_folder);
    outcome.safety_copy = QDir(backups_folder).filePath(copy_file_name(CopyKind::BeforeRestore, now));
    transfer::restore_file_into_server(copy_path, uri, [&] {
        // The server's tables are locked: this copy is what the restore replaces, to the last row.
        try {
            database_copy::copy_server_database(uri, outcome.safety_copy);
        } catch (const std::exception& e) {
            fail(QStringLiteral("не удалось сохранить текущие данные сервера: %1").arg(QString::fromUtf8(e.what())));
        }
        outcome.safety_check = check_database_file(outcome.safety_copy, true); // checked as it was sealed
        if (!outcome.safety_check.ok) {
            QFile::remove(outcome.safety_copy);
            fail(
                QStringLiteral("копия текущих данных сервера не прошла проверку: %1").arg(outcome.safety_check.reason));
        }
        if (!g_replace_failure.isEmpty())
            fail(g_replace_failure);
    });
    return outcome;
}

namespace testing {
void set_replace_failure(const QString& reason)
{
    g_replace_failure = reason;
}
} // namespace testing

} // namespace backups
