// The waybills plug-in: the office's daily document for every trip of every lorry, with the fuel written
// off by the norm. Its tables live in the program's database beside the program's own; a file without
// them is still a sound file of the program, and they are created at the first start with the module.
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "module_manager/plugin_api.h"
#include "modules/waybills/journal_dialog.h"
#include "modules/waybills/waybill_store.h"

namespace waybills {

class Waybills : public korvella::Plugin
{
public:
    static constexpr const char* display_name = "🧾 Путевые листы";

    Waybills(DatabaseManager* db, MainWindow* main_window)
        : db_(db)
        , main_window_(main_window)
    {
        declare_tables();
    }

    void run() override
    {
        // A file restored from a copy made before the module was installed has no tables yet.
        ensure_tables(*db_);
        JournalDialog dialog(*db_, main_window_, main_window_);
        ui::exec_dialog(dialog);
    }

    void on_install() override { ensure_tables(*db_); }

private:
    DatabaseManager* db_;
    MainWindow* main_window_;
};

} // namespace waybills

using waybills::Waybills;
KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(Waybills))
