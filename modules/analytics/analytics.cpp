// The per-vehicle analytics plug-in: one menu entry that opens the window of which vehicle earns and
// which one costs, with cost per kilometre and the last twelve months as charts.
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "module_manager/plugin_api.h"
#include "modules/analytics/analytics_dialog.h"

namespace analytics {

class VehicleAnalytics : public korvella::Plugin
{
public:
    static constexpr const char* display_name = "📈 Аналитика по ТС";

    VehicleAnalytics(DatabaseManager* db, MainWindow* main_window)
        : db_(db)
        , main_window_(main_window)
    {
    }

    void run() override
    {
        AnalyticsDialog dialog(*db_, main_window_);
        ui::exec_dialog(dialog);
    }

private:
    DatabaseManager* db_;
    MainWindow* main_window_;
};

} // namespace analytics

using analytics::VehicleAnalytics;
KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(VehicleAnalytics))
