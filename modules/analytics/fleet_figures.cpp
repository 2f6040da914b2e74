// The analytics' queries: per-vehicle sums, odometer readings at the period's bounds, monthly sums.
// The database groups and sums; C++ only joins the handful of grouped rows to the vehicles.
#include "modules/analytics/fleet_figures.h"

#include "store/connection.h"
#include "store/database_manager.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace analytics {

namespace {

const QString date_format = QStringLiteral("yyyy-MM-dd");

// Income, expenses and maintenance of each vehicle in the period, one row per vehicle_id (NULL for the
// ledger rows of no vehicle). Each ledger is grouped on its own, so the outer sum adds one figure per
// ledger and the per-vehicle sums are the database's own. The period's totals are the sums of these
// groups: the same rows as the overview's sums, added in another order, so they can differ from the
// overview's only in the last bits of the double, far below a kopeck (a scan of its own for each total
// would cost a fifth of the whole table on a ten-year file).
const char* const money_by_vehicle_sql = R"(
SELECT vehicle_id, SUM(income) AS income, SUM(expense) AS expense, SUM(maintenance) AS maintenance FROM (
    SELECT vehicle_id, SUM(amount) AS income, 0.0 AS expense, 0.0 AS maintenance
      FROM incomes WHERE date >= ?1 AND date <= ?2 GROUP BY vehicle_id
    UNION ALL
    SELECT vehicle_id, 0.0, SUM(amount), 0.0
      FROM expenses WHERE date >= ?1 AND date <= ?2 GROUP BY vehicle_id
    UNION ALL
    SELECT vehicle_id, 0.0, 0.0, SUM(COALESCE(work_cost, 0) + COALESCE(parts_cost, 0))
      FROM maintenance WHERE date >= ?1 AND date <= ?2 GROUP BY vehicle_id
) GROUP BY vehicle_id)";

// The last odometer reading in or before each bound. A reading is a maintenance or oil-change mileage
// on its date, or a vehicle's current mileage dated today. The latest date wins; of several readings on
// one date, the highest. Date and reading are joined into one sortable text (the reading zero-padded to
// 12 digits at the end) so one pass finds both bounds.
const char* const readings_sql = R"(
SELECT vehicle_id,
       CAST(substr(MAX(CASE WHEN date <= ?1 THEN date || printf('%012d', km) END), -12) AS INTEGER) AS at_start,
       CAST(substr(MAX(date || printf('%012d', km)), -12) AS INTEGER) AS at_end
FROM (
    SELECT vehicle_id, date, mileage AS km FROM maintenance WHERE mileage > 0
    UNION ALL
    SELECT vehicle_id, date, mileage FROM oil_changes WHERE mileage > 0
    UNION ALL
    SELECT id, ?3, current_mileage FROM vehicles WHERE current_mileage > 0
) WHERE date <= ?2
GROUP BY vehicle_id)";

const char* const monthly_sql = R"(
SELECT month, SUM(income) AS income, SUM(expense) AS expense FROM (
    SELECT substr(date, 1, 7) AS month, SUM(amount) AS income, 0.0 AS expense
      FROM incomes WHERE date >= ?1 AND date <= ?2 AND (?3 IS NULL OR vehicle_id = ?3) GROUP BY month
    UNION ALL
    SELECT substr(date, 1, 7), 0.0, SUM(amount)
      FROM expenses WHERE date >= ?1 AND date <= ?2 AND (?3 IS NULL OR vehicle_id = ?3) GROUP BY 1
) GROUP BY month)";

std::optional<double> per_km(double amount, const std::optional<qint64>& km)
{
    if (!km || *km <= 0)
        return std::nullopt;
    return amount / static_cast<double>(*km);
}

} // namespace

std::optional<double> VehicleFigures::cost_per_km() const
{
    return per_km(expense, km);
}

std::optional<double> VehicleFigures::income_per_km() const
{
    return per_km(income, km);
}

PeriodFigures period_figures(const DatabaseManager& db, const QDate& start, const QDate& end, const QDate& today)
{
    const QString from = start.toString(date_format);
    const QString to = end.toString(date_format);
    return db.with_connection([&](Connection& c) {
        PeriodFigures out;
        QHash<qint64, VehicleFigures> by_vehicle;
        for (const Record& v :
             c.query(QStringLiteral("SELECT id, license_plate, brand, model, is_active FROM vehicles"))) {
            VehicleFigures figures;
            figures.vehicle_id = v.integer(QStringLiteral("id"));
            figures.plate = v.text(QStringLiteral("license_plate"));
            figures.model
                = (v.text(QStringLiteral("brand")) + QLatin1Char(' ') + v.text(QStringLiteral("model"))).trimmed();
            figures.active = v.integer(QStringLiteral("is_active")) == 1;
            by_vehicle.insert(*figures.vehicle_id, figures);
        }

        QSet<qint64> listed;
        for (const Record& row : c.query(QString::fromLatin1(money_by_vehicle_sql), {from, to})) {
            const QVariant id = row.value(QStringLiteral("vehicle_id"));
            // A ledger row whose vehicle is unknown counts with the rows of no vehicle, so the sums still add up.
            auto known = is_no_value(id) ? by_vehicle.end() : by_vehicle.find(id.toLongLong());
            VehicleFigures& figures = known == by_vehicle.end() ? out.no_vehicle : *known;
            figures.income += row.number(QStringLiteral("income"));
            figures.expense += row.number(QStringLiteral("expense"));
            figures.maintenance += row.number(QStringLiteral("maintenance"));
            out.total_income += row.number(QStringLiteral("income"));
            out.total_expense += row.number(QStringLiteral("expense"));
            out.total_maintenance += row.number(QStringLiteral("maintenance"));
            if (known != by_vehicle.end())
                listed.insert(known.key());
        }

        for (const Record& row : c.query(QString::fromLatin1(readings_sql), {from, to, today.toString(date_format)})) {
            auto known = by_vehicle.find(row.integer(QStringLiteral("vehicle_id")));
            if (known == by_vehicle.end() || row.is_null(QStringLiteral("at_start")))
                continue;
            const qint64 driven = row.integer(QStringLiteral("at_end")) - row.integer(QStringLiteral("at_start"));
            // A later reading below an earlier one is a typing slip or a replaced odometer: no distance.
            if (driven >= 0)
                known->km = driven;
        }

        for (const VehicleFigures& figures : std::as_const(by_vehicle)) {
            if (figures.active || listed.contains(*figures.vehicle_id))
                out.vehicles.append(figures);
        }
        std::sort(out.vehicles.begin(), out.vehicles.end(),
                  [](const VehicleFigures& a, const VehicleFigures& b) { return a.plate < b.plate; });
        out.no_vehicle.plate = QStringLiteral("Без ТС");
        return out;
    });
}

QList<MonthFigures> monthly_figures(const DatabaseManager& db, const QDate& last_month, const QVariant& vehicle_id,
                                    int months_count)
{
    const QDate last_first(last_month.year(), last_month.month(), 1);
    const QDate first = last_first.addMonths(1 - months_count);
    const QDate end = last_first.addMonths(1).addDays(-1);
    QList<MonthFigures> months;
    QHash<QString, int> index;
    for (int i = 0; i < months_count; ++i) {
        MonthFigures month;
        month.month = first.addMonths(i);
        index.insert(month.month.toString(QStringLiteral("yyyy-MM")), i);
        months.append(month);
    }
    db.with_connection([&](Connection& c) {
        for (const Record& row : c.query(QString::fromLatin1(monthly_sql),
                                         {first.toString(date_format), end.toString(date_format), vehicle_id})) {
            const auto at = index.constFind(row.text(QStringLiteral("month")));
            if (at == index.constEnd())
                continue; // a date text not of the form yyyy-MM-dd
            months[*at].income = row.number(QStringLiteral("income"));
            months[*at].expense = row.number(QStringLiteral("expense"));
        }
    });
    return months;
}

std::optional<QDate> first_record_date(const DatabaseManager& db)
{
    const QVariant first = db.with_connection([](Connection& c) {
        return c.scalar(QStringLiteral("SELECT MIN(d) FROM (SELECT MIN(date) AS d FROM incomes UNION ALL "
                                       "SELECT MIN(date) FROM expenses UNION ALL SELECT MIN(date) FROM maintenance)"));
    });
    const QDate date = QDate::fromString(first.toString(), date_format);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace analytics
