// MainWindow::export_to_pdf: the "📄 Экспорт в PDF" entry opens the report dialog of the PDF component.
#include "app/features.h"
#include "app/main_window.h"
#include "app/ui_seams.h"

#ifdef KORVELLA_HAVE_PDF_REPORTS
#include "reports/report_dialog.h"

#include <memory>
#endif

// Stops with a warning when PDF_MODULE_AVAILABLE is false, and otherwise builds the dialog over
// the window's database and runs it, so control reaches ui::exec_dialog only after construction
// has succeeded.
void MainWindow::export_to_pdf()
{
    if (!PDF_MODULE_AVAILABLE) {
        ui::warning(this, QStringLiteral("Модуль не найден"),
                    QStringLiteral("Модуль PDF-отчетов не установлен.\n\n"
                                   "Пожалуйста, убедитесь, что папка 'modules/pdf_reports' существует и содержит "
                                   "все необходимые файлы."));
        return;
    }
#ifdef KORVELLA_HAVE_PDF_REPORTS
    std::unique_ptr<ReportDialog> dialog;
    // Only the constructor is covered here; an exception thrown while the dialog runs leaves this
    // method. The pointer is declared before the try so the dialog outlives it.
    try {
        dialog = std::make_unique<ReportDialog>(*db, this);
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"),
                    QStringLiteral("Не удалось открыть диалог PDF: %1").arg(error_text(e)));
        return;
    }
    ui::exec_dialog(*dialog);
#endif
}
