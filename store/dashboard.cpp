// The overview's figures for a period: income, costs, profit and profitability, the fleet size and
// today's document deadlines.
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/period_totals.h"

// Takes the period's sums ready made and uses the connection only for the counts, which describe
// today and do not depend on the period.
Record dashboard_record(const PeriodTotals& t, Connection& c)
{
    // Diesel is reported as its own figure but not subtracted here. Income 1000, expense 500,
    // taxes 100 and infrastructure 150 give a profit of 250 and a rentability of 25.0.
    const double total_profit = t.income - (t.expense + t.taxes + t.infrastructure);
    // A percentage of income, negative for a loss; without income it is 0, which avoids dividing
    // by zero.
    const double rentability = t.income > 0 ? total_profit / t.income * 100.0 : 0.0;

    // Read once, so that both deadline counts compare with the same day even when midnight passes
    // between them.
    const QString today = clock_seam::today_text();
    const qint64 active = c.scalar(QStringLiteral("SELECT COUNT(*) FROM vehicles WHERE is_active = 1")).toLongLong();
    // Each vehicle or driver counts once, however many of its documents fall due today.
    const qint64 vehicles_due
        = c.scalar(QStringLiteral("SELECT COUNT(*) FROM vehicles WHERE is_active = 1 AND (osago_date = ?1 OR "
                                  "inspection_date = ?1 OR platon_device_date = ?1 OR tachograph_date = ?1)"),
                   {today})
              .toLongLong();
    // The numbered ?1 lets the single bound value serve both comparisons.
    const qint64 drivers_due = c.scalar(QStringLiteral("SELECT COUNT(*) FROM drivers WHERE is_active = 1 AND "
                                                       "(license_expiry_date = ?1 OR medical_certificate_expiry = ?1)"),
                                        {today})
                                   .toLongLong();

    // One vehicle with two documents due today and one driver with one make events_today 2, not 3.
    return Record{{QStringLiteral("total_income"), t.income},
                  {QStringLiteral("total_expense"), t.expense},
                  {QStringLiteral("total_taxes"), t.taxes},
                  {QStringLiteral("total_infrastructure"), t.infrastructure},
                  {QStringLiteral("diesel_expense"), t.diesel},
                  {QStringLiteral("total_profit"), total_profit},
                  {QStringLiteral("rentability"), rentability},
                  {QStringLiteral("active_vehicles"), active},
                  {QStringLiteral("events_today"), vehicles_due + drivers_due}};
}

Record DatabaseManager::get_dashboard_stats(const QString& start_date, const QString& end_date) const
{
    // A table name cannot be a bound parameter, so it goes into the SQL text: pass only fixed
    // names. Both end dates are included, and COALESCE turns the NULL sum of an empty period into
    // 0.
    const auto period_sum = [&](const char* table) {
        return with_connection([&](Connection& c) {
            return c
                .scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM %1 WHERE date >= ? AND date <= ?")
                            .arg(QLatin1String(table)),
                        {start_date, end_date})
                .toDouble();
        });
    };
    PeriodTotals totals;
    totals.income = period_sum("incomes");
    totals.expense = period_sum("expenses");
    totals.taxes = get_taxes_sum(start_date, end_date);
    totals.infrastructure = get_infrastructure_total(start_date, end_date);
    totals.diesel = get_diesel_expense(start_date, end_date);
    return with_connection([&](Connection& c) { return dashboard_record(totals, c); });
}
