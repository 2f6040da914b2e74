// Driver salaries: a percentage of the vehicle-work income that each driver's vehicles earned while
// he was assigned to them.
#include "store/database_manager.h"

#include <cmath>

namespace {

// An income counts once for every assignment row of the driver on the income's vehicle that covers
// its date. Dates compare as text, so a start that carries a time sorts after its bare day (the income
// of that day does not count) and an end with a time sorts after it (the income of that day counts).
// An assignment still running (no end, or an end left as empty text, which the registry also treats
// as running) covers every later day.
const char* const kIncomesOfAssignments = "FROM incomes i "
                                          "JOIN driver_vehicle_assignment a ON a.vehicle_id = i.vehicle_id ";
const char* const kCountedIncomes = "WHERE i.income_type = 'Наработка ТС' "
                                    "AND i.date >= ? AND i.date <= ? "
                                    "AND i.date >= a.assignment_date "
                                    "AND i.date <= COALESCE(NULLIF(a.unassignment_date, ''), '9999-12-31') ";

} // namespace

double DatabaseManager::salary_percentage() const
{
    const auto stored = get_setting(QStringLiteral("salary_percentage"));
    if (!stored)
        return 15.0;
    bool ok = false;
    const double value = stored->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw StoreError(QStringLiteral("Процент зарплаты в настройках не является числом: «%1». "
                                        "Исправьте его в настройках.")
                             .arg(*stored));
    return value;
}

Record DatabaseManager::calculate_driver_salary(qint64 driver_id, const QString& start_date,
                                                const QString& end_date) const
{
    const double percentage = salary_percentage();
    const QList<Record> details = with_connection([&](Connection& c) {
        return c.query(QStringLiteral("SELECT i.amount AS amount, i.date AS date, v.license_plate AS license_plate ")
                           + QString::fromUtf8(kIncomesOfAssignments)
                           + QStringLiteral("LEFT JOIN vehicles v ON v.id = i.vehicle_id ")
                           + QString::fromUtf8(kCountedIncomes) + QStringLiteral("AND a.driver_id = ? ORDER BY i.date"),
                       {start_date, end_date, driver_id});
    });
    double total = 0.0;
    for (const Record& d : details)
        total += d.number(QStringLiteral("amount"));
    return Record {{QStringLiteral("driver_id"), driver_id},
                   {QStringLiteral("total_income"), total},
                   {QStringLiteral("salary_percentage"), percentage},
                   {QStringLiteral("salary"), total * percentage / 100.0},
                   {QStringLiteral("details"), QVariant::fromValue(details)}};
}

Record DatabaseManager::calculate_all_drivers_salary(const QString& start_date, const QString& end_date) const
{
    const double percentage = salary_percentage();
    const QList<Record> drivers = with_connection([&](Connection& c) {
        return c.query(QStringLiteral("SELECT d.id AS driver_id, d.full_name AS driver_name, "
                                      "COALESCE((SELECT SUM(i.amount) ")
                           + QString::fromUtf8(kIncomesOfAssignments) + QString::fromUtf8(kCountedIncomes)
                           + QStringLiteral("AND a.driver_id = d.id), 0) AS total_income "
                                            "FROM drivers d WHERE d.is_active = 1 ORDER BY d.full_name"),
                       {start_date, end_date});
    });
    QList<Record> records;
    double total_income_all = 0.0;
    double total_salary_all = 0.0;
    for (const Record& d : drivers) {
        const double income = d.number(QStringLiteral("total_income"));
        const double salary = income * percentage / 100.0;
        total_income_all += income;
        total_salary_all += salary;
        records.append(Record {{QStringLiteral("driver_id"), d.value(QStringLiteral("driver_id"))},
                               {QStringLiteral("driver_name"), d.text(QStringLiteral("driver_name"))},
                               {QStringLiteral("total_income"), income},
                               {QStringLiteral("salary_percentage"), percentage},
                               {QStringLiteral("salary"), salary},
                               {QStringLiteral("details"), QVariant::fromValue(QList<Record>())}});
    }
    const Record summary {{QStringLiteral("total_income_all"), total_income_all},
                          {QStringLiteral("total_salary_all"), total_salary_all},
                          {QStringLiteral("salary_percentage"), percentage},
                          {QStringLiteral("drivers_count"), static_cast<qlonglong>(records.size())}};
    return Record {{QStringLiteral("drivers"), QVariant::fromValue(records)},
                   {QStringLiteral("summary"), QVariant::fromValue(summary)}};
}
