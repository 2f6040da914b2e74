// The per-user folder tree.
#include "store/user_folders.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

QString user_folder()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral("Documents/Корвелла"));
}

QString user_subfolder(const QString& name)
{
    return QDir(user_folder()).filePath(name);
}

void make_folder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return;
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw std::runtime_error(
            QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(path)).toStdString());
}

QStringList ensure_directories()
{
    // The order matters: the store takes the fourth entry as the folder of its database file.
    QStringList paths;
    for (const char* name : {"backups", "exports", "logs", "data"}) {
        const QString path = user_subfolder(QString::fromLatin1(name));
        make_folder(path);
        paths << path;
    }
    return paths;
}

QString server_config_path()
{
    return QDir(user_folder()).filePath(QStringLiteral("server.conf"));
}
