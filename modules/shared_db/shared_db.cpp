// The shared-database plug-in: where the data lives (the local file or a server), a test of a server's
// connection URI, the choice of the server for the next start (server.conf), and the verified copies of the
// data from the file to an empty server database and from the server into a new file.
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "module_manager/plugin_api.h"
#include "modules/shared_db/shared_db_dialog.h"

namespace shared_db {

class SharedDb : public korvella::Plugin
{
public:
    static constexpr const char* display_name = "🌐 Общая база";

    SharedDb(DatabaseManager* db, MainWindow* main_window)
        : db_(db)
        , main_window_(main_window)
    {
    }

    void run() override
    {
        SharedDbDialog dialog(*db_, main_window_);
        ui::exec_dialog(dialog);
    }

private:
    DatabaseManager* db_;
    MainWindow* main_window_;
};

} // namespace shared_db

using shared_db::SharedDb;
KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(SharedDb))
