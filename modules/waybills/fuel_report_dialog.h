// FuelReportDialog: the fuel report for a period, per vehicle with the fleet's total and month by month,
// a bar chart of the norm against the actual litres per vehicle, and its export as a workbook.
#pragma once

#include "app/base_dialog.h"
#include "modules/waybills/fuel_report.h"

class DatabaseManager;
class QComboBox;
class QDateEdit;
class QTableWidget;

namespace QtCharts {
class QChartView;
}

namespace waybills {

class FuelReportDialog : public BaseDialog
{
    Q_OBJECT
public:
    FuelReportDialog(const DatabaseManager& db, QWidget* parent = nullptr);

    void refresh();
    // Asks for a file and writes the two tables as two sheets.
    void export_report();
    const FuelReport& report() const { return report_; }

    // The rows of the two tables as the workbook takes them (texts and numbers), headers first.
    static QList<QVariantList> vehicle_rows(const FuelReport& report);
    static QList<QVariantList> month_rows(const FuelReport& report);

private:
    const DatabaseManager& db_;
    FuelReport report_;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QComboBox* vehicle_ = nullptr;
    QTableWidget* vehicles_table_ = nullptr;
    QTableWidget* months_table_ = nullptr;
    QtCharts::QChartView* chart_ = nullptr;
};

} // namespace waybills
