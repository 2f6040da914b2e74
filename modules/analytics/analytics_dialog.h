// The window of the per-vehicle analytics: the period, the per-vehicle table, the profit of each vehicle
// as bars and the last twelve months of the fleet or of one vehicle, and the table's export.
#pragma once

#include "app/base_dialog.h"
#include "modules/analytics/fleet_figures.h"

#include <functional>

class DatabaseManager;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;

namespace QtCharts {
class QChartView;
}

namespace analytics {

class VehicleTableModel;
class VehicleSortProxy;

class AnalyticsDialog : public BaseDialog
{
    Q_OBJECT
public:
    AnalyticsDialog(const DatabaseManager& db, QWidget* parent = nullptr);

    // The quick periods, relative to today.
    void set_current_month();
    void set_previous_month();
    void set_current_year();
    void set_all_time();

    // Recomputes the table and the profit chart for the chosen period.
    void refresh_period();
    // Recomputes the monthly chart for the chosen vehicle (or the whole fleet).
    void refresh_months();
    // Asks for a file and writes the table, in its current order, as one sheet.
    void export_table();

private:
    // Runs a user action; a failure is shown as "Ошибка" with its reason and the window stays open.
    void guarded(const std::function<void()>& action);
    void set_period(const QDate& start, const QDate& end);
    void fill_profit_chart(const PeriodFigures& figures);

    const DatabaseManager& db_;
    QDateEdit* start_date_ = nullptr;
    QDateEdit* end_date_ = nullptr;
    QComboBox* month_vehicle_ = nullptr;
    QTableView* table_ = nullptr;
    VehicleTableModel* model_ = nullptr;
    VehicleSortProxy* proxy_ = nullptr;
    QtCharts::QChartView* profit_chart_ = nullptr;
    QtCharts::QChartView* monthly_chart_ = nullptr;
};

} // namespace analytics
