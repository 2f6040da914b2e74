// The analytics' two charts, built with Qt Charts: each vehicle's profit for a period (losses in red)
// and twelve months of income, costs and profit. Axis labels and tooltips in Russian, money in the
// program's form.
#pragma once

#include "modules/analytics/fleet_figures.h"

#include <QString>

namespace QtCharts {
class QChart;
}

namespace analytics {

// "янв 2025", or "янв 25" under a bar.
QString month_label(const QDate& month, bool short_year = false);

// The height a profit chart of this many vehicles needs for a readable row per plate.
int profit_chart_height(int vehicles);
// A new chart: one horizontal bar per vehicle, labelled with its plate, the first vehicle at the top;
// green for a profit and red for a loss.
QtCharts::QChart* make_profit_chart(const QList<VehicleFigures>& vehicles);
// A new chart: for each month a bar of income, of costs and of profit; title names whose figures they are.
QtCharts::QChart* make_monthly_chart(const QList<MonthFigures>& months, const QString& whose);

} // namespace analytics
