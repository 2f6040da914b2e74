// The export of the per-vehicle table: one sheet through the program's workbook writer, the rows in
// the order the table shows them, figures as numbers.
#include "modules/analytics/analytics_dialog.h"

#include "app/features.h"
#include "app/ui_seams.h"
#include "export/xlsx_workbook.h"
#include "modules/analytics/vehicle_table_model.h"
#include "store/clock.h"
#include "store/user_folders.h"

#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QSortFilterProxyModel>

namespace analytics {

// Gathers the sheet from what the window already holds and recomputes no figures: the period comes
// from the two date fields, the rows from the model by way of the proxy, the closing notes from
// labels. The check for the writer and the choice of file come first, so either can end the export
// before a workbook exists.
void AnalyticsDialog::export_table()
{
    if (!EXCEL_AVAILABLE) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Библиотека libxlsxwriter не установлена"));
        return;
    }
    // On 5 March 2025 the proposed name is аналитика_ТС_20250305.xlsx.
    const QString proposed
        = QDir(user_subfolder(QStringLiteral("exports")))
              .filePath(
                  QStringLiteral("аналитика_ТС_%1.xlsx").arg(clock_seam::today().toString(QStringLiteral("yyyyMMdd"))));
    const QString path = ui::get_save_file_name(this, QStringLiteral("Сохранить таблицу"), proposed,
                                                QStringLiteral("Excel файлы (*.xlsx)"));
    // An empty path means the dialog was cancelled, so the export ends without a message.
    if (path.isEmpty())
        return;
    const QString format = QStringLiteral("yyyy-MM-dd");
    XlsxWorkbook workbook(QStringLiteral("Аналитика по ТС"));
    workbook.append_row({QStringLiteral("Аналитика по ТС за период с %1 по %2")
                             .arg(start_date_->date().toString(format), end_date_->date().toString(format))});
    workbook.append_row({});
    QVariantList headers;
    for (const QString& header : VehicleTableModel::headers())
        headers << header;
    workbook.append_row(headers);
    // export_row takes a row of the model, not of the screen: if sorting puts model row 7 on top,
    // row 0 maps to 7.
    for (int row = 0; row < proxy_->rowCount(); ++row)
        workbook.append_row(model_->export_row(proxy_->mapToSource(proxy_->index(row, 0)).row()));
    workbook.append_row({});
    // The labels are found by object name, so renaming one where it is created must be matched
    // here.
    for (const char* note : {"analytics_km_rule", "analytics_totals_note"})
        workbook.append_row({findChild<QLabel*>(QString::fromLatin1(note))->text()});
    try {
        workbook.save(path);
    } catch (const std::exception& e) {
        ui::warning(this, QStringLiteral("Ошибка"), QStringLiteral("Ошибка при экспорте: %1").arg(error_text(e)));
        return;
    }
    ui::information(this, QStringLiteral("Успех"), QStringLiteral("Данные экспортированы в %1").arg(path));
}

} // namespace analytics
