// Online copies of the database file into files made for them alone.
#include "store/database_copy.h"

#include "store/database_transfer.h"
#include "store/server_session.h"

#include "store/connection.h"
#include "store/database_manager.h"
#include "store/system_reason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(copy_log, "korvella.store")

namespace database_copy {

namespace {

[[noreturn]] void fail(const QString& reason)
{
    throw std::runtime_error(reason.toUtf8().toStdString());
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// "{what} {path}: {the system's reason}"; the system's own text goes to the log.
[[noreturn]] void fail_system(const QString& what, const QString& path, int error_number)
{
    qCWarning(copy_log).noquote() << what << path << ":" << QString::fromLocal8Bit(std::strerror(error_number));
    fail(QStringLiteral("%1 %2: %3").arg(what, path, system_reason(error_number)));
}

// A connection to the copy, closed when it goes out of scope; links are refused.
class CopyConnection
{
public:
    CopyConnection(const QString& path, int flags)
    {
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (rc != SQLITE_OK) {
            const QString reason = db_ ? sqlite_reason(db_, rc) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(db_);
            db_ = nullptr;
            fail(QStringLiteral("не удалось открыть %1: %2").arg(path, reason));
        }
    }
    ~CopyConnection() { close(); }
    CopyConnection(const CopyConnection&) = delete;
    CopyConnection& operator=(const CopyConnection&) = delete;

    sqlite3* handle() const { return db_; }
    void close()
    {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    void exec(const char* sql, const QString& path) const
    {
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            fail(QStringLiteral("не удалось записать %1: %2").arg(path, sqlite_reason(db_, rc)));
    }
    // The first column of the first rows of a query, as text.
    QStringList column(const char* sql, int max_rows) const
    {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
        QStringList rows;
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                if (rows.size() < max_rows)
                    rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            }
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            fail(sqlite_reason(db_, rc));
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
};

} // namespace

QString sqlite_reason(sqlite3* db, int result_code)
{
    const int primary = result_code & 0xFF;
    // A failed backup step leaves its code on no connection: then SQLite's text for the code itself.
    const QString library_text = db && sqlite3_errcode(db) != SQLITE_OK
        ? QString::fromUtf8(sqlite3_errmsg(db))
        : QString::fromUtf8(sqlite3_errstr(result_code));
    if (primary == SQLITE_FULL) {
        qCWarning(copy_log).noquote() << library_text;
        return system_reason(ENOSPC);
    }
    if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) {
        const int error_number = db ? sqlite3_system_errno(db) : 0;
        if (error_number != 0) {
            qCWarning(copy_log).noquote() << library_text << ":" << QString::fromLocal8Bit(std::strerror(error_number));
            return system_reason(error_number);
        }
    }
    return library_text;
}

struct DatabaseCopy::Impl
{
    sqlite3* source = nullptr;
    QString source_path;
    QString target;
    QString temporary;
    int fd = -1;
    std::unique_ptr<CopyConnection> dest;
    sqlite3_backup* backup = nullptr;
    bool keep_time = true;
    bool failed = false; // a step failed: the file holds part of the database, never to be sealed
    bool sealed = false;
    bool installed = false;
    int remaining = 0;
    int page_count = 0;

    void close_backup()
    {
        if (backup)
            sqlite3_backup_finish(backup);
        backup = nullptr;
    }

    // Also when the constructor fails half-way: the temporary file never outlives an unfinished copy.
    ~Impl()
    {
        close_backup();
        dest.reset();
        if (fd >= 0)
            ::close(fd);
        if (!installed && !temporary.isEmpty())
            ::unlink(native(temporary).constData());
    }
};

DatabaseCopy::DatabaseCopy(sqlite3* source, const QString& attributes_from, const QString& target, bool keep_time)
    : d(std::make_unique<Impl>())
{
    d->source = source;
    d->source_path = attributes_from;
    d->keep_time = keep_time;
    d->target = target;
    // A name nobody can have prepared: created here, never an existing file, never followed as a link.
    for (int attempt = 0; attempt < 100 && d->fd < 0; ++attempt) {
        const QString name = QStringLiteral("%1.%2.part")
                                 .arg(target)
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        d->fd = ::open(native(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (d->fd >= 0)
            d->temporary = name;
        else if (errno != EEXIST)
            fail_system(QStringLiteral("не удалось создать файл"), name, errno);
    }
    if (d->fd < 0)
        fail(QStringLiteral("не удалось создать временный файл рядом с %1").arg(target));
    // Without a journal of its own: the copy is thrown away when it fails, and no second file is made.
    d->dest = std::make_unique<CopyConnection>(d->temporary, SQLITE_OPEN_READWRITE);
    d->dest->exec("PRAGMA journal_mode = OFF", d->temporary);
    d->backup = sqlite3_backup_init(d->dest->handle(), "main", source, "main");
    if (!d->backup)
        fail(QStringLiteral("не удалось начать копию %1: %2")
                 .arg(target, sqlite_reason(d->dest->handle(), sqlite3_errcode(d->dest->handle()))));
}

DatabaseCopy::~DatabaseCopy() = default;

bool DatabaseCopy::step(int pages)
{
    if (d->failed)
        fail(QStringLiteral("копия %1 не удалась").arg(d->target));
    if (!d->backup)
        return true;
    const int rc = sqlite3_backup_step(d->backup, pages);
    d->remaining = sqlite3_backup_remaining(d->backup);
    d->page_count = sqlite3_backup_pagecount(d->backup);
    if (rc == SQLITE_OK)
        return false;
    if (rc == SQLITE_DONE) {
        d->close_backup();
        return true;
    }
    // A busy or locked source is the source's failure; any other is the copy's (a full disk).
    const int primary = rc & 0xFF;
    QString reason;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        reason = QString::fromUtf8(sqlite3_errstr(rc));
    else
        reason = sqlite_reason(d->dest->handle(), rc);
    d->close_backup();
    d->failed = true;
    fail(QStringLiteral("не удалось записать %1: %2").arg(d->target, reason));
}

int DatabaseCopy::remaining() const
{
    return d->remaining;
}

int DatabaseCopy::page_count() const
{
    return d->page_count;
}

QString DatabaseCopy::seal()
{
    if (d->backup || d->failed)
        fail(QStringLiteral("копия %1 ещё не дописана").arg(d->target));
    d->dest->close();

    // The file sqlite wrote must be the one this copy created.
    struct stat mine
    {
    };
    struct stat named
    {
    };
    if (::fstat(d->fd, &mine) != 0)
        fail_system(QStringLiteral("не удалось прочитать"), d->temporary, errno);
    if (::lstat(native(d->temporary).constData(), &named) != 0 || named.st_dev != mine.st_dev
        || named.st_ino != mine.st_ino)
        fail(QStringLiteral("временный файл %1 подменён во время копирования").arg(d->temporary));

    // The rollback-journal mode the program works in: a source in WAL mode gives a copy whose header
    // would switch every connection to WAL (a "-wal" and "-shm" file beside it for good).
    unsigned char versions[2] = {0, 0};
    if (::pread(d->fd, versions, 2, 18) != 2)
        fail(QStringLiteral("копия %1 пуста").arg(d->target));
    if (versions[0] != 1 || versions[1] != 1) {
        const unsigned char rollback[2] = {1, 1};
        if (::pwrite(d->fd, rollback, 2, 18) != 2)
            fail_system(QStringLiteral("не удалось записать"), d->temporary, errno);
    }

    {
        CopyConnection check(d->temporary, SQLITE_OPEN_READONLY);
        const QStringList integrity = check.column("PRAGMA integrity_check", 3);
        if (integrity != QStringList {QStringLiteral("ok")})
            fail(
                QStringLiteral("копия %1 не прошла проверку: %2").arg(d->target, integrity.join(QStringLiteral("; "))));
    }

    // The source's permission bits and modification time, set on this file's descriptor (a path could
    // have been swapped for a link in between).
    struct stat from
    {
    };
    if (::stat(native(d->source_path).constData(), &from) != 0)
        fail_system(QStringLiteral("не удалось прочитать"), d->source_path, errno);
    if (::fchmod(d->fd, from.st_mode & 07777) != 0)
        fail_system(QStringLiteral("не удалось задать права файла"), d->temporary, errno);
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    if (d->keep_time && ::futimens(d->fd, times) != 0)
        fail_system(QStringLiteral("не удалось задать время файла"), d->temporary, errno);
    if (::fsync(d->fd) != 0)
        fail_system(QStringLiteral("не удалось записать"), d->temporary, errno);
    d->sealed = true;
    return d->temporary;
}

void DatabaseCopy::install()
{
    if (!d->sealed)
        fail(QStringLiteral("копия %1 не проверена").arg(d->target));
    if (::rename(native(d->temporary).constData(), native(d->target).constData()) != 0)
        fail_system(QStringLiteral("не удалось записать"), d->target, errno);
    d->installed = true;
    // The new name itself on disk, so a power cut right after leaves the copy, not the old entry.
    const int folder
        = ::open(native(QFileInfo(d->target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void DatabaseCopy::finish()
{
    while (!step(-1)) { }
    seal();
    install();
}

QStringList copy_server_database(const QString& server_uri, const QString& target)
{
    // The server's database through the checked copy routine into a file of a private folder first, then
    // from there as every copy is made: a temporary file of its own beside the target, then its name.
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("не удалось создать временную папку для копии: %1").arg(work.errorString()));
    const QString staged = work.filePath(QStringLiteral("server.db"));
    QStringList left_behind;
    transfer::copy_server_to_file(server_uri, staged, &left_behind);
    if (!left_behind.isEmpty())
        qCWarning(copy_log).noquote() << left_behind_text(left_behind);
    QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner);
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(staged.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        fail(QStringLiteral("не удалось открыть копию базы сервера"));
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> staged_db(raw, &sqlite3_close);
    DatabaseCopy copy(raw, staged, target);
    copy.finish();
    return left_behind;
}

QString left_behind_text(const QStringList& tables)
{
    return QStringLiteral("в копию не вошли таблицы, которые программа и её модули не описывают: %1")
        .arg(tables.join(QStringLiteral(", ")));
}

QStringList copy_store_database(const DatabaseManager& db, const QString& target)
{
    if (db.is_server())
        return copy_server_database(db.server_session()->uri(), target);
    // A connection would make an empty database where the file went missing.
    if (!QFileInfo(db.db_path()).isFile())
        fail(QStringLiteral("нет файла базы данных %1").arg(db.db_path()));
    db.with_connection([&](Connection& c) {
        DatabaseCopy copy(c.handle().getHandle(), db.db_path(), target);
        copy.finish();
        c.commit();
    });
    return {}; // a file's copy is the whole file
}

} // namespace database_copy
