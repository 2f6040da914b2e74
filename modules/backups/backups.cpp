// The backups plug-in: an automatic copy of the database once a day (the ten newest kept), a check of
// every copy, and the window "Резервные копии" from which a copy is made, checked or restored. The copies
// lie in the user's "backups" folder beside those made from the "Файл" menu.
//
// The day's copy costs the start nothing: it is begun once the main window is complete and its start-up
// notice closed, and made on a thread of its own in small steps of SQLite's online backup, then checked, then the
// oldest automatic copies are removed (bench/backup_bench and korvella-bench measure the start with and without it).
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "module_manager/plugin_api.h"
#include "modules/backups/automatic_copy.h"
#include "modules/backups/backup_files.h"
#include "modules/backups/backup_store.h"
#include "modules/backups/backups_context.h"
#include "modules/backups/backups_dialog.h"
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/server_session.h"
#include "store/user_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <optional>

Q_LOGGING_CATEGORY(backups_log, "korvella.backups")

namespace backups {

class Backups;
Backups* g_running = nullptr; // the module's one instance, for the test entry points below

class Backups : public korvella::Plugin
{
public:
    static constexpr const char* display_name = "💾 Резервные копии";

    Backups(DatabaseManager* db, MainWindow* main_window)
    {
        context_.db = db;
        context_.main_window = main_window;
        context_.automatic = &automatic_;
        g_running = this;
    }
    ~Backups() override
    {
        if (g_running == this)
            g_running = nullptr;
    }

    void run() override
    {
        BackupsDialog dialog(context_, context_.main_window);
        open_dialog_ = &dialog;
        ui::exec_dialog(dialog);
        open_dialog_ = nullptr;
    }

    // Decides whether the day's automatic copy is due. Nothing here may stop the start or show a box: a
    // failure is written to the log and shown at the top of the module's window.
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
            due_ = Due {folder, QDir(folder).filePath(copy_file_name(CopyKind::Automatic, now)), now};
            context_.automatic_status = QStringLiteral("⏳ Создаётся автоматическая копия…");
        } catch (const std::exception& e) {
            fail_automatic(error_text(e));
        }
    }

    // The window is complete and its notice closed: the day's copy is made behind it, on its own thread.
    void on_started() override
    {
        if (!due_)
            return;
        const Due due = *due_;
        due_.reset();
        if (context_.db->is_server())
            automatic_.set_server(context_.db->server_session()->uri());
        automatic_.start(context_.db->db_path(), due.folder, due.path, due.now, &backups_log,
                         [this](const AutomaticCopy::Outcome& outcome) {
                             context_.automatic_status = outcome.status;
                             context_.automatic_failed = outcome.failed;
                             if (!outcome.made.isEmpty())
                                 context_.remember_check(outcome.made, {true, QString()});
                             // A window opened while the copy was made shows it now, not "⏳ Создаётся…".
                             if (open_dialog_)
                                 open_dialog_->reload();
                         });
    }

    // Tests only: runs the events until the day's copy (if one was begun) has been made.
    void wait_for_automatic() { automatic_.wait(); }

private:
    void fail_automatic(const QString& reason)
    {
        context_.automatic_failed = true;
        context_.automatic_status = QStringLiteral("❌ Автоматическая копия при запуске не создана: %1").arg(reason);
        qCWarning(backups_log).noquote() << context_.automatic_status;
    }

    struct Due
    {
        QString folder;
        QString path;
        QDateTime now;
    };
    BackupsContext context_;
    std::optional<Due> due_; // the day's copy, decided at install and begun once the window is up
    AutomaticCopy automatic_;
    BackupsDialog* open_dialog_ = nullptr; // the module's window while it is open
};

} // namespace backups

// Tests only: makes the next restores fail at the replacement step with this reason (UTF-8; empty or
// null: no failure).
extern "C" Q_DECL_EXPORT void korvella_backups_fail_replacement(const char* reason)
{
    backups::testing::set_replace_failure(QString::fromUtf8(reason ? reason : ""));
}

// Tests only: runs the events until the day's automatic copy has been made.
extern "C" Q_DECL_EXPORT void korvella_backups_wait_for_automatic_copy()
{
    if (backups::g_running)
        backups::g_running->wait_for_automatic();
}

// Tests only: the steps of the automatic copies begun afterwards (pages per step, pause in milliseconds,
// a function called on the copying thread after each step; pages 0: the usual steps).
extern "C" Q_DECL_EXPORT void korvella_backups_set_copy_steps(int pages, int pause_ms, void (*after_step)(int))
{
    backups::AutomaticCopy::steps() = backups::CopySteps {};
    if (pages > 0) {
        backups::AutomaticCopy::steps().pages = pages;
        backups::AutomaticCopy::steps().pause_ms = pause_ms;
    }
    backups::AutomaticCopy::steps().after_step = after_step;
}

using backups::Backups;
KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(Backups))
