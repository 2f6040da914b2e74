// Driver salaries: a percentage of the vehicle-work income that each driver's vehicles earned while
// he was assigned to them.
#include "store/database_manager.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

// The bytes of a text (or blob) column; empty for no value. The database compares dates this way.
std::string column_bytes(const RowReader& row, int column)
{
    const char* data = row.text(column);
    return data ? std::string(data, static_cast<size_t>(row.bytes(column))) : std::string();
}

// A date text of the usual form "yyyy-MM-dd" as the number yyyyMMdd, which orders as the text does;
// false for anything else (another text, a blob, a shorter text).
bool usual_day(const RowReader& row, int column, quint32& day)
{
    if (row.type(column) != RowReader::Type::Text || row.bytes(column) < 10)
        return false;
    const char* text = row.text(column);
    quint32 value = 0;
    for (int i = 0; i < 10; ++i) {
        const char c = text[i];
        if (i == 4 || i == 7) {
            if (c != '-')
                return false;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + quint32(c - '0');
        } else {
            return false;
        }
    }
    day = value;
    return true;
}

// One income of a vehicle and one assignment period, with their days as Key: the date's number
// yyyyMMdd on the usual path, the date's text otherwise. Both order as the database compares the texts.
template<class Key> struct DatedIncome
{
    Key day;
    double amount;
    qint64 id;
};

template<class Key> struct Period
{
    qint64 driver_id;
    qint64 vehicle_id;
    Key first; // the first day counted
    Key last; // the last day counted
};

// Each driver's sum of the incomes his periods cover. Every vehicle's incomes are ordered by day, amount
// and id, the periods by driver, vehicle and start, so each sum is added up in the order in which the
// database would visit the rows and is exactly the sum it would give.
template<class Key>
std::unordered_map<qint64, double>
sums_of_periods(std::unordered_map<qint64, std::vector<DatedIncome<Key>>>& incomes_by_vehicle,
                std::vector<Period<Key>>& periods)
{
    for (auto& entry : incomes_by_vehicle) {
        std::sort(entry.second.begin(), entry.second.end(), [](const DatedIncome<Key>& a, const DatedIncome<Key>& b) {
            if (a.day != b.day)
                return a.day < b.day;
            if (a.amount != b.amount)
                return a.amount < b.amount;
            return a.id < b.id;
        });
    }
    std::sort(periods.begin(), periods.end(), [](const Period<Key>& a, const Period<Key>& b) {
        if (a.driver_id != b.driver_id)
            return a.driver_id < b.driver_id;
        if (a.vehicle_id != b.vehicle_id)
            return a.vehicle_id < b.vehicle_id;
        return a.first < b.first;
    });
    std::unordered_map<qint64, double> income_of_driver;
    for (const Period<Key>& p : periods) {
        const auto found = incomes_by_vehicle.find(p.vehicle_id);
        if (found == incomes_by_vehicle.end())
            continue;
        const std::vector<DatedIncome<Key>>& incomes = found->second;
        auto it = std::lower_bound(incomes.begin(), incomes.end(), p.first,
                                   [](const DatedIncome<Key>& i, const Key& day) { return i.day < day; });
        double& sum = income_of_driver[p.driver_id];
        for (; it != incomes.end() && it->day <= p.last; ++it)
            sum += it->amount;
    }
    return income_of_driver;
}

// The sum of each driver's counted incomes when every income date is of the usual form and every
// assignment bound begins with one: dates as numbers, so the period's incomes of a vehicle are ordered
// without comparing texts. Gives nothing when a text of another form turns up; the caller then counts
// with the texts themselves.
std::optional<std::unordered_map<qint64, double>> sums_by_day(Connection& c, const QString& start_date,
                                                              const QString& end_date)
{
    std::unordered_map<qint64, std::vector<DatedIncome<quint32>>> incomes_by_vehicle;
    bool usual = true;
    c.each_row(QStringLiteral("SELECT vehicle_id, date, amount, id FROM incomes WHERE income_type = 'Наработка ТС' "
                              "AND date >= ? AND date <= ? AND vehicle_id IS NOT NULL"),
               {start_date, end_date}, [&](const RowReader& row) {
                   quint32 day = 0;
                   if (!usual || !usual_day(row, 1, day) || row.bytes(1) != 10) {
                       usual = false;
                       return;
                   }
                   incomes_by_vehicle[row.integer(0)].push_back({day, row.real(2), row.integer(3)});
               });
    if (!usual)
        return std::nullopt;

    // An income of day d counts from a start s when d >= s as text: a start with a time after its date
    // sorts after the bare date, so its own day is left out. Up to an end e when d <= e: an end with a
    // time keeps its own day in.
    std::vector<Period<quint32>> periods;
    c.each_row(QStringLiteral("SELECT driver_id, vehicle_id, assignment_date, unassignment_date "
                              "FROM driver_vehicle_assignment"),
               {}, [&](const RowReader& row) {
                   if (!usual || row.is_null(2))
                       return; // no start: covers nothing
                   Period<quint32> p {row.integer(0), row.integer(1), 0, 99991231};
                   if (!usual_day(row, 2, p.first)) {
                       usual = false;
                       return;
                   }
                   if (row.bytes(2) > 10)
                       ++p.first;
                   const bool open = row.is_null(3) || (row.type(3) == RowReader::Type::Text && row.bytes(3) == 0);
                   if (!open && !usual_day(row, 3, p.last)) {
                       usual = false;
                       return;
                   }
                   periods.push_back(p);
               });
    if (!usual)
        return std::nullopt;
    return sums_of_periods(incomes_by_vehicle, periods);
}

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
    // One read of the assignment periods and one of the period's vehicle-work incomes, matched here,
    // instead of the incomes searched again for every driver. The counting rule is the one above; each
    // driver's sum is added up in the order in which the database would visit the rows (his assignments
    // by vehicle and start, each vehicle's incomes by date, amount and id), so it is exactly the sum the
    // database would give.
    const double percentage = salary_percentage();
    const QList<Record> drivers = with_connection([&](Connection& c) {
        QList<Record> active = c.query(QStringLiteral("SELECT id AS driver_id, full_name AS driver_name FROM drivers "
                                                      "WHERE is_active = 1 ORDER BY full_name"));
        if (std::optional<std::unordered_map<qint64, double>> sums = sums_by_day(c, start_date, end_date)) {
            for (Record& d : active) {
                const auto found = sums->find(d.integer(QStringLiteral("driver_id")));
                d.set(QStringLiteral("total_income"), found == sums->end() ? 0.0 : found->second);
            }
            return active;
        }
        std::unordered_map<qint64, std::vector<DatedIncome<std::string>>> incomes_by_vehicle;
        c.each_row(
            QStringLiteral("SELECT vehicle_id, date, amount, id FROM incomes WHERE income_type = 'Наработка ТС' "
                           "AND date >= ? AND date <= ? AND vehicle_id IS NOT NULL"),
            {start_date, end_date}, [&](const RowReader& row) {
                incomes_by_vehicle[row.integer(0)].push_back({column_bytes(row, 1), row.real(2), row.integer(3)});
            });
        std::vector<Period<std::string>> periods;
        c.each_row(QStringLiteral("SELECT driver_id, vehicle_id, assignment_date, unassignment_date "
                                  "FROM driver_vehicle_assignment"),
                   {}, [&](const RowReader& row) {
                       if (row.is_null(2))
                           return; // no start: covers nothing
                       std::string end = column_bytes(row, 3);
                       if (end.empty())
                           end = "9999-12-31"; // a running assignment (no end, or empty text)
                       periods.push_back({row.integer(0), row.integer(1), column_bytes(row, 2), std::move(end)});
                   });
        const std::unordered_map<qint64, double> income_of_driver = sums_of_periods(incomes_by_vehicle, periods);
        for (Record& d : active) {
            const auto found = income_of_driver.find(d.integer(QStringLiteral("driver_id")));
            d.set(QStringLiteral("total_income"), found == income_of_driver.end() ? 0.0 : found->second);
        }
        return active;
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
