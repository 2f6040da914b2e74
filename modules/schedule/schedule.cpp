// The service schedule plug-in: one menu entry that opens the window of every periodic job of every
// vehicle, due by date or kilometres with a forecast date, and once a day at start-up a box of what is
// overdue or urgent. Its tables are created when missing, when the program starts.
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "module_manager/plugin_api.h"
#include "modules/schedule/schedule_dialog.h"
#include "modules/schedule/schedule_notice.h"
#include "modules/schedule/schedule_store.h"
#include "store/clock.h"

#include <cstdio>

namespace schedule {

class ServiceSchedule : public korvella::Plugin
{
public:
    static constexpr const char* display_name = "🗓️ Регламент ТО";

    ServiceSchedule(DatabaseManager* db, MainWindow* main_window)
        : db_(db)
        , main_window_(main_window)
    {
        declare_tables();
    }

    void run() override
    {
        ensure_schema(*db_);
        ScheduleDialog dialog(*db_, main_window_, main_window_);
        ui::exec_dialog(dialog);
    }

    // After the program's notice. A failure here must not stop the start: it is printed, and the window
    // shows it again with its reason when opened.
    void on_started() override
    {
        try {
            ensure_schema(*db_);
            show_daily_notice(*db_, main_window_, clock_seam::today());
        } catch (const std::exception& e) {
            std::fprintf(stdout, "Регламент ТО: %s\n", e.what());
            std::fflush(stdout);
        }
    }

private:
    DatabaseManager* db_;
    MainWindow* main_window_;
};

} // namespace schedule

using schedule::ServiceSchedule;
KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(ServiceSchedule))
