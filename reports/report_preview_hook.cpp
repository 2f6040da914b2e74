// The preview of a report, opened by the report dialog.
#include "reports/report_preview_hook.h"

#include "app/ui_seams.h"
#include "reports/pdf_preview_dialog.h"

#include <QApplication>

namespace pdf_reports {

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}

void run_preview(const Record& data, const DatabaseManager& db, QWidget* parent)
{
    PDFPreviewDialog dialog(data, &db, parent);
    ui::exec_dialog(dialog);
}

} // namespace pdf_reports
