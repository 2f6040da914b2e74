// The benchmarks' office database: vehicles, drivers and their assignment periods, the four ledgers,
// the service logs, the purchase list and calendar notes, spread over the years up to today.
#include "bench/office_data.h"

#include <sqlite3.h>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

OfficeSize OfficeSize::quick()
{
    OfficeSize s;
    s.years = 2;
    s.vehicles = 12;
    s.active_vehicles = 8;
    s.drivers = 30;
    s.active_drivers = 10;
    s.assignments = 60;
    s.incomes = 3000;
    s.expenses = 5000;
    s.taxes = 100;
    s.infrastructure = 600;
    s.maintenance = 400;
    s.oil_changes = 60;
    s.equipment = 100;
    s.notes = 100;
    return s;
}

OfficeSize OfficeSize::scaled(int times) const
{
    OfficeSize s = *this;
    for (int* count : {&s.years, &s.assignments, &s.incomes, &s.expenses, &s.taxes, &s.infrastructure,
                       &s.maintenance, &s.oil_changes, &s.notes})
        *count *= times;
    return s;
}

namespace {

// A small generator of our own, so the same seed gives the same file with every standard library.
class Random
{
public:
    explicit Random(uint64_t seed)
        : state_(seed)
    {
    }
    uint64_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // 0 .. n-1
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // A sum of money with kopecks between low and high.
    double money(double low, double high)
    {
        const double x = low + (high - low) * (static_cast<double>(next() % 1000000) / 1000000.0);
        return std::round(x * 100.0) / 100.0;
    }

private:
    uint64_t state_;
};

class Writer
{
public:
    explicit Writer(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail();
        exec("PRAGMA foreign_keys = ON");
        exec("BEGIN");
    }
    ~Writer()
    {
        for (sqlite3_stmt* s : statements_)
            sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    void exec(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
            fail();
        statements_.push_back(s);
        return s;
    }
    // Binds the values in order (std::string: text, double, int, nullptr: NULL) and runs the statement.
    template<typename... Values> void run(sqlite3_stmt* s, const Values&... values)
    {
        int index = 0;
        (bind(s, ++index, values), ...);
        if (sqlite3_step(s) != SQLITE_DONE)
            fail();
        sqlite3_reset(s);
    }
    int64_t last_id() const { return sqlite3_last_insert_rowid(db_); }

private:
    void bind(sqlite3_stmt* s, int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    void bind(sqlite3_stmt* s, int i, const char* v) { sqlite3_bind_text(s, i, v, -1, SQLITE_TRANSIENT); }
    void bind(sqlite3_stmt* s, int i, double v) { sqlite3_bind_double(s, i, v); }
    void bind(sqlite3_stmt* s, int i, int v) { sqlite3_bind_int64(s, i, v); }
    void bind(sqlite3_stmt* s, int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
    void bind(sqlite3_stmt* s, int i, std::nullptr_t) { sqlite3_bind_null(s, i); }
    [[noreturn]] void fail() { throw std::runtime_error(std::string("generating the database: ") + sqlite3_errmsg(db_)); }

    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

void generate_office_database(const QString& db_path, const OfficeSize& size, const QDate& today)
{
    Random rnd(20261221);
    Writer w(db_path);
    const QDate first = today.addYears(-size.years);
    const int span = static_cast<int>(first.daysTo(today));
    const auto day = [&](int offset) { return text(first.addDays(offset).toString(QStringLiteral("yyyy-MM-dd"))); };
    const auto random_day = [&] { return day(rnd.below(span + 1)); };
    // The days of a ledger's records in the order they are entered: an office enters them as they come,
    // so mostly day by day, with one record in twenty entered up to a week late.
    const auto entry_days = [&](int count) {
        std::vector<int> days(static_cast<size_t>(count));
        for (int& d : days)
            d = rnd.below(span + 1);
        std::sort(days.begin(), days.end());
        for (int& d : days) {
            if (rnd.below(20) == 0)
                d = std::max(0, d - 1 - rnd.below(7));
        }
        return days;
    };
    // Each vehicle's odometer grows by its own daily distance from its reading on the first day, so the
    // maintenance, oil-change and current readings of a vehicle always agree with each other.
    std::vector<int64_t> odometer_start;
    std::vector<int> km_per_day;
    const auto odometer = [&](size_t v, int offset) { return odometer_start[v] + int64_t(km_per_day[v]) * offset; };
    const auto stamp = [&](const std::string& date) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", 7 + rnd.below(12), rnd.below(60), rnd.below(60));
        return date + buffer;
    };
    const auto soon = [&](int within) { return text(today.addDays(rnd.below(within)).toString(QStringLiteral("yyyy-MM-dd"))); };

    // Drivers: the first active_drivers are active.
    sqlite3_stmt* driver = w.prepare(
        "INSERT INTO drivers (full_name, phone, driver_license, license_category, license_expiry_date, "
        "medical_certificate_expiry, employment_date, is_active) VALUES (?, ?, ?, 'C, CE', ?, ?, ?, ?)");
    const QStringList surnames = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Васильев",
                                  "Соколов", "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев"};
    const QStringList names = {"Иван", "Пётр", "Сергей", "Алексей", "Дмитрий", "Николай", "Андрей", "Михаил"};
    for (int d = 0; d < size.drivers; ++d) {
        const QString name = QStringLiteral("%1 %2 %3").arg(surnames[d % surnames.size()], names[(d / 3) % names.size()]).arg(d + 1);
        w.run(driver, text(name), text(QStringLiteral("+7 (9%1) 123-45-67").arg(d % 100, 2, 10, QChar('0'))),
              text(QStringLiteral("77 %1").arg(100000 + d)), soon(400), soon(300), random_day(),
              d < size.active_drivers ? 1 : 0);
    }

    // Vehicles, each with a run of assignment periods from the first day to today; an active vehicle's
    // last period is still open with an active driver, who is its current driver.
    sqlite3_stmt* vehicle = w.prepare(
        "INSERT INTO vehicles (license_plate, vin, brand, model, year, category, tachograph_date, osago_date, "
        "inspection_date, platon_device_date, current_mileage, is_active) VALUES (?, ?, ?, ?, ?, 'C', ?, ?, ?, ?, ?, ?)");
    sqlite3_stmt* assignment = w.prepare("INSERT INTO driver_vehicle_assignment (driver_id, vehicle_id, "
                                         "assignment_date, unassignment_date) VALUES (?, ?, ?, ?)");
    sqlite3_stmt* set_driver = w.prepare("UPDATE vehicles SET driver_id = ? WHERE id = ?");
    const char* const brands[][2] = {{"КАМАЗ", "5490"}, {"MAN", "TGX"}, {"Volvo", "FH"}, {"Scania", "R450"}};
    const char letters[] = {'A', 'B', 'E', 'K', 'M', 'H', 'O', 'P', 'C', 'T', 'Y', 'X'};
    std::vector<int64_t> vehicle_ids;
    int assignments_left = size.assignments;
    for (int v = 0; v < size.vehicles; ++v) {
        const bool active = v < size.active_vehicles;
        const auto& model = brands[v % 4];
        const std::string plate = std::string(1, letters[v % 12]) + std::to_string(100 + v) + letters[(v / 12) % 12]
            + letters[(v / 3) % 12] + "77";
        odometer_start.push_back(100000 + rnd.below(300000));
        km_per_day.push_back(250 + rnd.below(250));
        const int64_t km = odometer(size_t(v), span);
        w.run(vehicle, plate, "XTC" + std::to_string(10000000000000LL + v), model[0], model[1], 2012 + v % 12,
              soon(300), soon(200), soon(365), soon(500), km, active ? 1 : 0);
        const int64_t id = w.last_id();
        vehicle_ids.push_back(id);

        const int periods = std::max(1, assignments_left / (size.vehicles - v));
        assignments_left -= periods;
        const int length = std::max(1, span / periods);
        for (int p = 0; p < periods; ++p) {
            const bool last = p == periods - 1;
            const int drv = (last && active) ? 1 + (v % size.active_drivers) : 1 + rnd.below(size.drivers);
            const std::string start = day(p * length);
            if (last && active) {
                w.run(assignment, drv, id, start, nullptr);
                w.run(set_driver, drv, id);
            } else {
                w.run(assignment, drv, id, start, day(std::min(span, (p + 1) * length)));
            }
        }
    }
    const auto some_vehicle = [&] { return vehicle_ids[static_cast<size_t>(rnd.below(int(vehicle_ids.size())))]; };
    const auto some_vehicle_index = [&] { return static_cast<size_t>(rnd.below(int(vehicle_ids.size()))); };

    sqlite3_stmt* income = w.prepare("INSERT INTO incomes (date, income_type, vehicle_id, amount, description, "
                                     "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    const std::vector<int> income_days = entry_days(size.incomes);
    for (int i = 0; i < size.incomes; ++i) {
        const std::string date = day(income_days[size_t(i)]);
        const std::string created = stamp(date);
        const int kind = rnd.below(10);
        if (kind < 7)
            w.run(income, date, "Наработка ТС", some_vehicle(), rnd.money(5000, 150000), "Рейс", created, created);
        else if (kind < 9)
            w.run(income, date, "Аренда ТС", some_vehicle(), rnd.money(20000, 90000), "", created, created);
        else
            w.run(income, date, "Прочие доходы", nullptr, rnd.money(1000, 30000), "Прочее", created, created);
    }

    sqlite3_stmt* expense = w.prepare("INSERT INTO expenses (date, category, vehicle_id, amount, description, "
                                      "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    const char* const categories[] = {"Автошины", "Масла и жидкости", "Запчасти", "Шиномонтаж", "Навигация",
                                      "Моторист", "Автоэлектрик", "Прочие расходы", "Техобслуживание"};
    const std::vector<int> expense_days = entry_days(size.expenses);
    for (int i = 0; i < size.expenses; ++i) {
        const std::string date = day(expense_days[size_t(i)]);
        const std::string created = stamp(date);
        if (rnd.below(10) < 5)
            w.run(expense, date, "Дизельное топливо", some_vehicle(), rnd.money(3000, 60000), "АЗС", created, created);
        else if (rnd.below(10) < 8)
            w.run(expense, date, categories[rnd.below(9)], some_vehicle(), rnd.money(500, 40000), "", created, created);
        else
            w.run(expense, date, categories[rnd.below(9)], nullptr, rnd.money(500, 20000), "", created, created);
    }

    sqlite3_stmt* tax = w.prepare("INSERT INTO taxes (date, tax_type, amount, description, created_at, updated_at) "
                                  "VALUES (?, ?, ?, ?, ?, ?)");
    const char* const taxes[] = {"Транспортный налог", "Налог на прибыль", "НДС", "Налог на имущество", "Земельный налог"};
    const std::vector<int> tax_days = entry_days(size.taxes);
    for (int i = 0; i < size.taxes; ++i) {
        const std::string date = day(tax_days[size_t(i)]);
        const std::string created = stamp(date);
        w.run(tax, date, taxes[rnd.below(5)], rnd.money(1000, 200000), "", created, created);
    }

    // Infrastructure expenses over the default articles (ids 1..81 are the built-in ones).
    sqlite3_stmt* infra = w.prepare("INSERT INTO infrastructure_expenses (date, category_id, amount, description, "
                                    "created_at, updated_at) SELECT ?, id, ?, ?, ?, ? FROM infrastructure_categories "
                                    "ORDER BY id LIMIT 1 OFFSET ?");
    const std::vector<int> infra_days = entry_days(size.infrastructure);
    for (int i = 0; i < size.infrastructure; ++i) {
        const std::string date = day(infra_days[size_t(i)]);
        const std::string created = stamp(date);
        w.run(infra, date, rnd.money(300, 80000), "", created, created, rnd.below(81));
    }

    sqlite3_stmt* maintenance = w.prepare(
        "INSERT INTO maintenance (date, vehicle_id, mileage, work_type, executor, work_cost, parts_cost, notes, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const char* const works[] = {"ТО-1", "ТО-2", "Замена колодок", "Ремонт подвески", "Диагностика", "Ремонт КПП"};
    const std::vector<int> maintenance_days = entry_days(size.maintenance);
    for (int i = 0; i < size.maintenance; ++i) {
        const int offset = maintenance_days[size_t(i)];
        const std::string date = day(offset);
        const std::string created = stamp(date);
        const size_t v = some_vehicle_index();
        w.run(maintenance, date, vehicle_ids[v], odometer(v, offset), works[rnd.below(6)], "Сервис",
              rnd.money(1000, 50000), rnd.money(0, 80000), "", created, created);
    }

    // Oil changes: each vehicle's changes at even steps up to a last one some days before today, so that
    // against its current mileage a vehicle is due, soon or normal.
    sqlite3_stmt* oil = w.prepare("INSERT INTO oil_changes (date, vehicle_id, mileage, next_change_km, executor, "
                                  "created_at, updated_at) VALUES (?, ?, ?, ?, 'Сервис', ?, ?)");
    const int per_vehicle = std::max(1, size.oil_changes / size.vehicles);
    for (size_t v = 0; v < vehicle_ids.size(); ++v) {
        const int last = std::max(0, span - rnd.below(150));
        for (int k = 0; k < per_vehicle; ++k) {
            const int offset = per_vehicle == 1 ? last : last * k / (per_vehicle - 1);
            const std::string date = day(offset);
            const std::string created = stamp(date);
            w.run(oil, date, vehicle_ids[v], odometer(v, offset), 38000, created, created);
        }
    }

    sqlite3_stmt* item = w.prepare("INSERT INTO equipment (item_name, vehicle_id, status, priority, price, notes) "
                                   "VALUES (?, ?, ?, ?, ?, '')");
    const char* const items[] = {"Огнетушитель ОП-4", "Аптечка автомобильная", "Знак аварийной остановки",
                                 "Домкрат 20 т", "Компрессор", "Набор ключей", "Цепи противоскольжения"};
    const char* const statuses[] = {"Требуется", "В процессе", "Закуплено"};
    for (int i = 0; i < size.equipment; ++i) {
        if (rnd.below(4) == 0)
            w.run(item, items[rnd.below(7)], nullptr, statuses[rnd.below(3)], 1 + rnd.below(3), rnd.money(500, 30000));
        else
            w.run(item, items[rnd.below(7)], some_vehicle(), statuses[rnd.below(3)], 1 + rnd.below(3),
                  rnd.money(500, 30000));
    }

    sqlite3_stmt* note = w.prepare("INSERT INTO calendar_notes (date, note) VALUES (?, ?)");
    for (int i = 0; i < size.notes; ++i)
        w.run(note, random_day(), "Позвонить заказчику по рейсу " + std::to_string(i + 1));

    w.exec("COMMIT");
}
