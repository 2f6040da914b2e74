// What the backups module keeps while the program runs: the store and the main window it works on,
// the outcome of this start's automatic copy, and the checks already made, each valid for as long as
// its file keeps the size and modification time it was checked with.
#pragma once

#include "modules/backups/backup_files.h"
#include "modules/backups/backup_store.h"

#include <QFileInfo>
#include <QHash>
#include <QString>

#include <optional>

class DatabaseManager;
class MainWindow;

namespace backups {

class AutomaticCopy;

struct BackupsContext
{
    DatabaseManager* db = nullptr;
    MainWindow* main_window = nullptr;
    // The line about this start's automatic copy, shown at the top of the window.
    QString automatic_status;
    bool automatic_failed = false;
    // The day's copy, running or done; a restore or a copy made now waits for it.
    AutomaticCopy* automatic = nullptr;

    struct CachedCheck
    {
        qint64 size;
        QDateTime modified;
        CheckResult result;
    };
    QHash<QString, CachedCheck> checks;

    std::optional<CheckResult> cached_check(const CopyFile& copy) const
    {
        const auto it = checks.constFind(copy.path);
        if (it == checks.constEnd() || it->size != copy.size || it->modified != copy.modified)
            return std::nullopt;
        return it->result;
    }
    void remember_check(const QString& path, const CheckResult& result)
    {
        const QFileInfo info(path);
        checks.insert(info.absoluteFilePath(), {info.size(), info.lastModified(), result});
    }
};

} // namespace backups
