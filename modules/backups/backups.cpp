// The backups plug-in: an automatic copy of the database at start-up (at most one a day, the ten newest
// kept), a check of every copy, and the window "Резервные копии" from which a copy is made, checked or
// restored. The copies lie in the user's "backups" folder beside those made from the "Файл" menu.
//
// Start-up cost: the automatic copy and its integrity check run on the window's thread while the
// program starts, once a day. On a ten-year database of a 40-vehicle fleet (about 450 000 ledger rows,
// 54 MB) they add about 0.35 s to the start; bench/backup_bench measures it.
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "module_manager/plugin_api.h"
#include "modules/backups/backup_files.h"
#include "modules/backups/backup_store.h"
#include "modules/backups/backups_context.h"
#include "modules/backups/backups_dialog.h"
#include "store/clock.h"
#include "store/user_folders.h"

#include <QDir>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(backups_log, "korvella.backups")

namespace backups {

class Backups : public korvella::Plugin
{
public:
    static constexpr const char* display_name = "💾 Резервные копии";

    Backups(DatabaseManager* db, MainWindow* main_window)
    {
        context_.db = db;
        context_.main_window = main_window;
    }

    void run() override
    {
        BackupsDialog dialog(context_, context_.main_window);
        ui::exec_dialog(dialog);
    }

    // The day's automatic copy. Nothing here may stop the start or show a box: a failure is written to
    // the log and shown at the top of the module's window.
    void on_install() override
    {
        try {
            const QString folder = user_subfolder(QStringLiteral("backups"));
            make_folder(folder);
            const QDateTime now = clock_seam::now();
            const QList<CopyFile> copies = list_copies(folder);
            if (!automatic_copy_due(copies, now)) {
                context_.automatic_status = QStringLiteral("Последняя автоматическая копия: %1")
                                                .arg(newest_automatic(copies)->toString("yyyy-MM-dd HH:mm:ss"));
                return;
            }
            const QString path = QDir(folder).filePath(copy_file_name(CopyKind::Automatic, now));
            write_checked_copy(*context_.db, path);
            context_.remember_check(path, {true, QString()});
            context_.automatic_status = QStringLiteral("Автоматическая копия создана при запуске: %1")
                                            .arg(now.toString("yyyy-MM-dd HH:mm:ss"));
            // Only after a good copy: a database gone bad must not push the good copies out. The day's
            // copy is made even when an old one cannot be removed; the window says both.
            try {
                rotate_automatic(folder, now);
            } catch (const std::exception& e) {
                context_.automatic_failed = true;
                context_.automatic_status += QStringLiteral("; ❌ старые копии не удалены: %1").arg(error_text(e));
                qCWarning(backups_log).noquote() << context_.automatic_status;
            }
        } catch (const std::exception& e) {
            context_.automatic_failed = true;
            context_.automatic_status
                = QStringLiteral("❌ Автоматическая копия при запуске не создана: %1").arg(error_text(e));
            qCWarning(backups_log).noquote() << context_.automatic_status;
        }
    }

private:
    BackupsContext context_;
};

} // namespace backups

// Tests only: makes the next restores fail at the replacement step with this reason (UTF-8; empty or
// null: no failure).
extern "C" Q_DECL_EXPORT void korvella_backups_fail_replacement(const char* reason)
{
    backups::testing::set_replace_failure(QString::fromUtf8(reason ? reason : ""));
}

using backups::Backups;
KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(Backups))
