// Backup copies of the database file, and the main window's create_backup.
#include "tools/backup.h"

#include "app/main_window.h"
#include "app/ui_seams.h"
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path native_path(const QString& path)
{
#ifdef _WIN32
    return fs::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

[[noreturn]] void fail(const QString& what, const std::error_code& ec)
{
    throw std::runtime_error(
        (what + QStringLiteral(": ") + QString::fromLocal8Bit(ec.message().c_str())).toUtf8().toStdString());
}

} // namespace

namespace backup {

QString file_name(const QDateTime& when)
{
    return QStringLiteral("korvella_backup_%1.db").arg(when.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

QString copy_database(const QString& source, const QString& folder, const QDateTime& when)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        const QFileInfo info(folder);
        const QString reason = info.exists() && !info.isDir()
            ? QStringLiteral("%1 — это файл, а не папка").arg(folder)
            : QStringLiteral("не удалось создать папку %1").arg(folder);
        throw std::runtime_error(reason.toUtf8().toStdString());
    }

    const QString target = QDir(folder).filePath(file_name(when));
    const QString partial = target + QStringLiteral(".part");
    const fs::path from = native_path(source);
    const fs::path to = native_path(target);
    const fs::path temporary = native_path(partial);

    std::error_code ec;
    const auto remove_partial = [&] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    };
    // The permission bits and the modification time are set on the temporary file, so the copy
    // appears under its final name complete, with both already right.
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        remove_partial();
        fail(QStringLiteral("не удалось скопировать %1").arg(source), ec);
    }
    const fs::perms permissions = fs::status(from, ec).permissions();
    if (!ec)
        fs::permissions(temporary, permissions, fs::perm_options::replace, ec);
    if (!ec) {
        const auto modified = fs::last_write_time(from, ec);
        if (!ec)
            fs::last_write_time(temporary, modified, ec);
    }
    if (ec) {
        remove_partial();
        fail(QStringLiteral("не удалось перенести атрибуты файла на копию %1").arg(target), ec);
    }
    // Replaces a copy made earlier in the same second.
    fs::rename(temporary, to, ec);
    if (ec) {
        remove_partial();
        fail(QStringLiteral("не удалось записать %1").arg(target), ec);
    }
    return target;
}

} // namespace backup

void MainWindow::create_backup()
{
    // Every store operation closes its connection before it returns, so at this point no transaction
    // is open and the file is a consistent database.
    QString path;
    try {
        path = backup::copy_database(db->db_path(), user_subfolder(QStringLiteral("backups")), clock_seam::now());
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось создать бэкап: %1").arg(error_text(e)));
        return;
    }
    ui::information(this, QStringLiteral("Успех"), QStringLiteral("Резервная копия создана:\n%1").arg(path));
}
