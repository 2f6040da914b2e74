// A fresh HOME for each test.
#include "support/test_home.h"

#include "store/clock.h"
#include "store/database_manager.h"

#include <QDir>
#include <QFile>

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
