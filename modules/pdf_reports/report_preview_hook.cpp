// The preview of a report, opened by the report dialog.
#include "modules/pdf_reports/report_preview_hook.h"

namespace pdf_reports {

void run_preview(const Record& data, const DatabaseManager& db, QWidget* parent)
{
    // The preview window is not part of this build yet: nothing is shown.
    Q_UNUSED(data);
    Q_UNUSED(db);
    Q_UNUSED(parent);
}

} // namespace pdf_reports
