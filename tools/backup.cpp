// Backup copies of the database file, and the main window's create_backup.
#include "tools/backup.h"

#include "app/main_window.h"
#include "app/ui_seams.h"
#include "store/clock.h"
#include "store/database_copy.h"
#include "store/database_manager.h"
#include "store/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace backup {

QString file_name(const QDateTime& when)
{
    return QStringLiteral("korvella_backup_%1.db").arg(when.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

QString copy_database(const DatabaseManager& db, const QString& folder, const QDateTime& when, QStringList* left_behind)
{
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        const QFileInfo info(folder);
        const QString reason = info.exists() && !info.isDir()
            ? QStringLiteral("%1 — это файл, а не папка").arg(folder)
            : QStringLiteral("не удалось создать папку %1").arg(folder);
        throw std::runtime_error(reason.toUtf8().toStdString());
    }
    const QString target = QDir(folder).filePath(file_name(when));
    // Replaces a copy made earlier in the same second.
    const QStringList missing = database_copy::copy_store_database(db, target);
    if (left_behind)
        *left_behind = missing;
    return target;
}

} // namespace backup

void MainWindow::create_backup()
{
    // SQLite's online backup on a connection of the store: the copy holds what was committed, also
    // while another program writes, and it is checked before it takes its name.
    QString path;
    QStringList left_behind;
    try {
        path = backup::copy_database(*db, user_subfolder(QStringLiteral("backups")), clock_seam::now(), &left_behind);
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось создать бэкап: %1").arg(error_text(e)));
        return;
    }
    QString text = QStringLiteral("Резервная копия создана:\n%1").arg(path);
    if (!left_behind.isEmpty())
        text += QStringLiteral("\n\n⚠️ ") + database_copy::left_behind_text(left_behind);
    ui::information(this, QStringLiteral("Успех"), text);
}
