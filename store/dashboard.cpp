// The overview's figures for a period: income, costs, profit and profitability, the fleet size and
// today's document deadlines.
#include "store/clock.h"
#include "store/database_manager.h"

Record DatabaseManager::get_dashboard_stats(const QString& start_date, const QString& end_date) const
{
    const auto period_sum = [&](const char* table) {
        return with_connection([&](Connection& c) {
            return c
                .scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM %1 WHERE date >= ? AND date <= ?")
                            .arg(QLatin1String(table)),
                        {start_date, end_date})
                .toDouble();
        });
    };
    const double total_income = period_sum("incomes");
    const double total_expense = period_sum("expenses");
    const double total_taxes = get_taxes_sum(start_date, end_date);
    const double total_infrastructure = get_infrastructure_total(start_date, end_date);
    const double diesel_expense = get_diesel_expense(start_date, end_date);
    const double total_profit = total_income - (total_expense + total_taxes + total_infrastructure);
    const double rentability = total_income > 0 ? total_profit / total_income * 100.0 : 0.0;

    const QString today = clock_seam::today_text();
    const auto counts = with_connection([&](Connection& c) {
        const qint64 active = c.scalar(QStringLiteral("SELECT COUNT(*) FROM vehicles WHERE is_active = 1")).toLongLong();
        // Each vehicle or driver counts once, however many of its documents fall due today.
        const qint64 vehicles_due
            = c.scalar(QStringLiteral("SELECT COUNT(*) FROM vehicles WHERE is_active = 1 AND (osago_date = ?1 OR "
                                      "inspection_date = ?1 OR platon_device_date = ?1 OR tachograph_date = ?1)"),
                       {today})
                  .toLongLong();
        const qint64 drivers_due = c.scalar(QStringLiteral("SELECT COUNT(*) FROM drivers WHERE is_active = 1 AND "
                                                           "(license_expiry_date = ?1 OR medical_certificate_expiry = ?1)"),
                                            {today})
                                       .toLongLong();
        return std::make_pair(active, vehicles_due + drivers_due);
    });

    return Record{{QStringLiteral("total_income"), total_income},
                  {QStringLiteral("total_expense"), total_expense},
                  {QStringLiteral("total_taxes"), total_taxes},
                  {QStringLiteral("total_infrastructure"), total_infrastructure},
                  {QStringLiteral("diesel_expense"), diesel_expense},
                  {QStringLiteral("total_profit"), total_profit},
                  {QStringLiteral("rentability"), rentability},
                  {QStringLiteral("active_vehicles"), counts.first},
                  {QStringLiteral("events_today"), counts.second}};
}
