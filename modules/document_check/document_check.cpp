// The fleet document check plug-in: one menu entry that lists every vehicle and driver document that
// is expired or falls due within the next 30 days, and every vehicle whose oil change is due or soon by
// mileage. A worked example of a plug-in: it reads the store through the operations the screens use
// and shows its dialog through the program's dialog seam.
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "module_manager/plugin_api.h"
#include "modules/document_check/document_check_dialog.h"
#include "modules/document_check/due_documents.h"
#include "store/clock.h"

namespace document_check {

class DocumentCheck : public korvella::Plugin
{
public:
    static constexpr const char* display_name = "📋 Проверка сроков документов";

    DocumentCheck(DatabaseManager* db, MainWindow* main_window)
        : db_(db)
        , main_window_(main_window)
    {
    }

    void run() override
    {
        const QDate today = clock_seam::today();
        DocumentCheckDialog dialog(collect_due_items(*db_, today), today, main_window_);
        ui::exec_dialog(dialog);
    }

private:
    DatabaseManager* db_;
    MainWindow* main_window_;
};

} // namespace document_check

using document_check::DocumentCheck;
KORVELLA_MODULE(KORVELLA_PLUGIN_CLASS(DocumentCheck))
