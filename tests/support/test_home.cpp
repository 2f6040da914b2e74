// A fresh HOME for each test.
#include "support/test_home.h"

#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

TestHome::TestHome()
    : old_home_(qgetenv("HOME"))
{
    DatabaseManager::reset_instance();
    qputenv("HOME", dir_.path().toUtf8());
}

TestHome::~TestHome()
{
    DatabaseManager::reset_instance();
    clock_seam::use_real_clock();
    qputenv("HOME", old_home_);
}

QString TestHome::user_folder() const
{
    return QDir(dir_.path()).filePath(QStringLiteral("Documents/Корвелла"));
}

QString TestHome::db_path() const
{
    return QDir(user_folder()).filePath(QStringLiteral("data/korvella_data.db"));
}

DatabaseManager& TestHome::db()
{
    return DatabaseManager::instance();
}

void TestHome::restart_store()
{
    DatabaseManager::reset_instance();
}

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void run_sql(const QString& db_path, const QString& sql, const QVariantList& params)
{
    Connection c(db_path);
    c.exec(sql, params);
}

QVariant scalar(const QString& db_path, const QString& sql, const QVariantList& params)
{
    Connection c(db_path);
    return c.scalar(sql, params);
}

qint64 count_rows(const QString& db_path, const QString& table)
{
    return scalar(db_path, QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

void open_for_others(const QString& top)
{
#ifdef Q_OS_UNIX
    chmod(QFile::encodeName(top).constData(), 0755);
    QDirIterator it(top, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        chmod(QFile::encodeName(it.next()).constData(), 0755);
#else
    Q_UNUSED(top);
#endif
}

QMap<QString, QString> all_settings(DatabaseManager& db)
{
    Connection c(db.db_path());
    QMap<QString, QString> out;
    for (const Record& r : c.query(QStringLiteral("SELECT key, value FROM settings")))
        out.insert(r.text(QStringLiteral("key")), r.text(QStringLiteral("value")));
    return out;
}

ProgramRun run_program(const QString& program, const QString& home, const QStringList& arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("timed out")};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()),
            p.exitStatus() == QProcess::CrashExit};
}
