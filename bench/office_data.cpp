// The benchmarks' office database: vehicles, drivers and their assignment periods, the four ledgers,
// the service logs, the purchase list and calendar notes, spread over the years up to today.
#include "bench/office_data.h"

#include "modules/waybills/fuel_norm.h"
#include "modules/waybills/waybill_store.h"
#include "store/connection.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Fills an existing database with invented but mutually consistent office records whose volume is
// set by an OfficeSize. The generating function first commits the waybill tables and staff names
// through a Connection, then inserts the other rows through a Writer in one transaction. Drivers
// come first, then vehicles with their assignment periods, because later sections pick from the
// vehicle ids, odometer figures and periods collected there. Dates are handled as day offsets from
// the first day and turned into text only when a row is written. The waybills come last and
// combine the odometers, assignment periods and fuel norms into trips that follow on from one
// another.
OfficeSize OfficeSize::quick()
{
    OfficeSize s;
    s.years = 2;
    s.vehicles = 12;
    s.active_vehicles = 8;
    s.drivers = 30;
    // At least as many active drivers as active vehicles, so the v % active_drivers choice below
    // gives each active vehicle a current driver of its own.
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

// Multiplies the years together with the record counts, so the number of records per year stays
// the same: quick() has 3000 incomes over 2 years, and scaled(3) gives 9000 over 6. Vehicles,
// drivers and equipment keep their numbers, so the longer history falls on the same fleet.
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
    // The seed must not be zero: shifts and exclusive-ors of zero give zero, and every draw would
    // then be 0.
    explicit Random(uint64_t seed)
        : state_(seed)
    {
    }
    // Each draw changes the state, so adding, removing or reordering a draw changes the values
    // that follow from the same generator.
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
        // Picks one of a million even steps across the range before rounding to kopecks: for 500
        // to 20000 a draw of 500000 gives 10250.00.
        const double x = low + (high - low) * (static_cast<double>(next() % 1000000) / 1000000.0);
        return std::round(x * 100.0) / 100.0;
    }

private:
    uint64_t state_;
};

// Owns one SQLite connection and the statements prepared on it. An SQLite error in exec, prepare
// or a statement's step becomes an exception, so the generator needs no checks of its own.
class Writer
{
public:
    explicit Writer(const QString& path)
    {
        // Without SQLITE_OPEN_CREATE a missing file is an error and no empty database is created
        // in its place.
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail();
        exec("PRAGMA foreign_keys = ON");
        // One transaction for all the rows spares a disk sync per insert. The generator commits it
        // as its last step.
        exec("BEGIN");
    }
    ~Writer()
    {
        // Statements go before the connection, because sqlite3_close refuses to close while any
        // are left. If an exception brought us here before COMMIT, closing rolls the unfinished
        // transaction back.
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
        // The Writer keeps ownership: callers use the pointer while the Writer lives and must not
        // finalize it.
        statements_.push_back(s);
        return s;
    }
    // Binds the values in order (std::string: text, double, int, nullptr: NULL) and runs the statement.
    template<typename... Values> void run(sqlite3_stmt* s, const Values&... values)
    {
        // SQLite numbers parameters from 1, and the comma fold runs left to right, so the first
        // value goes to parameter 1. Bindings survive sqlite3_reset, so pass a value for each
        // placeholder, or the rest keep those of the previous row.
        int index = 0;
        (bind(s, ++index, values), ...);
        // Only SQLITE_DONE counts as success, so run suits statements that return no rows.
        if (sqlite3_step(s) != SQLITE_DONE)
            fail();
        sqlite3_reset(s);
    }
    // Holds the id of the latest insert on this connection, so read it before the next insert.
    int64_t last_id() const { return sqlite3_last_insert_rowid(db_); }

private:
    // SQLITE_TRANSIENT makes SQLite copy the text at once, which lets callers pass temporaries
    // such as the result of day().
    void bind(sqlite3_stmt* s, int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    void bind(sqlite3_stmt* s, int i, const char* v) { sqlite3_bind_text(s, i, v, -1, SQLITE_TRANSIENT); }
    void bind(sqlite3_stmt* s, int i, double v) { sqlite3_bind_double(s, i, v); }
    // An int argument would convert equally well to double and int64_t, so without this overload
    // such calls would be ambiguous.
    void bind(sqlite3_stmt* s, int i, int v) { sqlite3_bind_int64(s, i, v); }
    void bind(sqlite3_stmt* s, int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
    void bind(sqlite3_stmt* s, int i, std::nullptr_t) { sqlite3_bind_null(s, i); }
    // sqlite3_errmsg describes the latest failed call on the connection, so call this straight
    // after the failure, before any other SQLite call.
    [[noreturn]] void fail() { throw std::runtime_error(std::string("generating the database: ") + sqlite3_errmsg(db_)); }

    sqlite3* db_ = nullptr;
    std::vector<sqlite3_stmt*> statements_;
};

std::string text(const QString& s)
{
    return s.toStdString();
}

} // namespace

// The file must already hold the tables that the statements below write to, other than the waybill
// ones. Drivers are referred to by ids counted from 1 and never read back, so the drivers table
// must start empty. The size needs at least one vehicle, and at least one active driver if any
// vehicle is active, because both counts are used as divisors.
void generate_office_database(const QString& db_path, const OfficeSize& size, const QDate& today)
{
    {
        // The waybills module's tables, as the module creates them at its first start.
        Connection c(db_path);
        // The tables and the three names are committed together, and before the Writer opens its
        // own connection to the same file and starts writing.
        c.begin();
        waybills::create_missing_tables(c);
        for (const auto& [key, value] : {std::make_pair("medic_name", "Сидорова Анна Викторовна"),
                                         std::make_pair("mechanic_name", "Кузьмин Олег Петрович"),
                                         std::make_pair("dispatcher_name", "Орлова Елена Николаевна")})
            c.exec(QStringLiteral("UPDATE waybill_settings SET value = ? WHERE key = ?"),
                   {QString::fromUtf8(value), QString::fromLatin1(key)});
        c.commit();
    }
    Random rnd(20261221);
    Writer w(db_path);
    const QDate first = today.addYears(-size.years);
    // Offsets run from 0 to span with both ends included, hence the span + 1 in the random draws.
    // For 1 March 2023 to 1 March 2025 span is 731, as a leap day lies between.
    const int span = static_cast<int>(first.daysTo(today));
    const auto day = [&](int offset) { return text(first.addDays(offset).toString(QStringLiteral("yyyy-MM-dd"))); };
    const auto random_day = [&] { return day(rnd.below(span + 1)); };
    // The days of a ledger's records in the order they are entered: an office enters them as they come,
    // so mostly day by day, with one record in twenty entered up to a week late.
    const auto entry_days = [&](int count) {
        std::vector<int> days(static_cast<size_t>(count));
        for (int& d : days)
            d = rnd.below(span + 1);
        // Sorting comes before the late entries are moved; sorting afterwards would put them back
        // in date order and lose the effect.
        std::sort(days.begin(), days.end());
        // A late record gets a date 1 to 7 days earlier but keeps its place in the entry order.
        // Offset 3 with a draw of 5 would give -3, and the max keeps it at the first day.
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
    // Takes the vehicle's index in vehicle_ids, not its row id, and works only once that vehicle's
    // start and daily distance have been pushed. With a start of 150000 and 300 km a day, offset
    // 10 reads 153000.
    const auto odometer = [&](size_t v, int offset) { return odometer_start[v] + int64_t(km_per_day[v]) * offset; };
    const auto stamp = [&](const std::string& date) {
        char buffer[16];
        // Gives working hours from 07 to 18. The text is always nine characters and a terminator,
        // so it fits the buffer.
        std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", 7 + rnd.below(12), rnd.below(60), rnd.below(60));
        return date + buffer;
    };
    // Gives today up to within - 1 days ahead, so the expiry dates made with it are never in the
    // past.
    const auto soon = [&](int within) { return text(today.addDays(rnd.below(within)).toString(QStringLiteral("yyyy-MM-dd"))); };

    // Drivers: the first active_drivers are active.
    sqlite3_stmt* driver = w.prepare(
        "INSERT INTO drivers (full_name, phone, driver_license, license_category, license_expiry_date, "
        "medical_certificate_expiry, employment_date, is_active) VALUES (?, ?, ?, 'C, CE', ?, ?, ?, ?)");
    const QStringList surnames = {"Иванов", "Петров", "Сидоров", "Кузнецов", "Смирнов", "Попов", "Васильев",
                                  "Соколов", "Михайлов", "Новиков", "Фёдоров", "Морозов", "Волков", "Алексеев"};
    const QStringList names = {"Иван", "Пётр", "Сергей", "Алексей", "Дмитрий", "Николай", "Андрей", "Михаил"};
    for (int d = 0; d < size.drivers; ++d) {
        // The running number keeps full names distinct once the lists repeat: d = 16 takes surname
        // 2, first name 5 and the suffix 17.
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
    // The vehicle is inserted without a driver, and this sets one when its open assignment period
    // is written.
    sqlite3_stmt* set_driver = w.prepare("UPDATE vehicles SET driver_id = ? WHERE id = ?");
    const char* const brands[][2] = {{"КАМАЗ", "5490"}, {"MAN", "TGX"}, {"Volvo", "FH"}, {"Scania", "R450"}};
    const char letters[] = {'A', 'B', 'E', 'K', 'M', 'H', 'O', 'P', 'C', 'T', 'Y', 'X'};
    std::vector<int64_t> vehicle_ids;
    // Each vehicle's assignment periods as (first day, driver), in order: the waybills name their driver.
    std::vector<std::vector<std::pair<int, int>>> periods_of;
    int assignments_left = size.assignments;
    for (int v = 0; v < size.vehicles; ++v) {
        const bool active = v < size.active_vehicles;
        const auto& model = brands[v % 4];
        // The number 100 + v alone keeps plates distinct, and the letters only vary the look. For
        // v = 13 the plate is B113BM77.
        const std::string plate = std::string(1, letters[v % 12]) + std::to_string(100 + v) + letters[(v / 12) % 12]
            + letters[(v / 3) % 12] + "77";
        odometer_start.push_back(100000 + rnd.below(300000));
        km_per_day.push_back(250 + rnd.below(250));
        // The reading at offset span is today's. It needs the two pushes above, as odometer looks
        // the vehicle up by index.
        const int64_t km = odometer(size_t(v), span);
        w.run(vehicle, plate, "XTC" + std::to_string(10000000000000LL + v), model[0], model[1], 2012 + v % 12,
              soon(300), soon(200), soon(365), soon(500), km, active ? 1 : 0);
        // Read now, because the assignment inserts below replace the connection's last row id.
        const int64_t id = w.last_id();
        vehicle_ids.push_back(id);

        // Shares what is left among the vehicles still to come, so the remainder goes to the later
        // ones: 62 periods over 12 vehicles give ten times 5 and then twice 6. With fewer periods
        // than vehicles each vehicle still gets one.
        const int periods = std::max(1, assignments_left / (size.vehicles - v));
        assignments_left -= periods;
        // The division rounds down, and an open last period takes up the leftover days. With 731
        // days and 5 periods the starts are 0, 146, 292, 438 and 584.
        const int length = std::max(1, span / periods);
        periods_of.emplace_back();
        for (int p = 0; p < periods; ++p) {
            const bool last = p == periods - 1;
            // Driver ids 1 to active_drivers are the active ones, so only the last period of an
            // active vehicle is limited to them. Earlier periods, and those of inactive vehicles,
            // may name any driver.
            const int drv = (last && active) ? 1 + (v % size.active_drivers) : 1 + rnd.below(size.drivers);
            const std::string start = day(p * length);
            periods_of.back().emplace_back(p * length, drv);
            if (last && active) {
                w.run(assignment, drv, id, start, nullptr);
                w.run(set_driver, drv, id);
            } else {
                // A period ends on the day the next one starts, so that day belongs to both; the
                // waybills below give it to the later driver.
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
        // Seven in ten records are trip income, two are rent and one is other income, which has no
        // vehicle.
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
    // The bound of 9 in the draws below is the length of this list, so the two must change
    // together. The same holds for the other name lists and their draws.
    const char* const categories[] = {"Автошины", "Масла и жидкости", "Запчасти", "Шиномонтаж", "Навигация",
                                      "Моторист", "Автоэлектрик", "Прочие расходы", "Техобслуживание"};
    const std::vector<int> expense_days = entry_days(size.expenses);
    for (int i = 0; i < size.expenses; ++i) {
        const std::string date = day(expense_days[size_t(i)]);
        const std::string created = stamp(date);
        // The second test makes a fresh draw, so the shares are 50 percent fuel, 40 percent other
        // costs of a vehicle and 10 percent without one.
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
        // The last value is the OFFSET, 0 to 80, which picks a category by its place in id order.
        // If the table had fewer rows, the SELECT would find nothing and the insert would add no
        // row without reporting an error.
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
        // The date and the mileage come from the same offset, which keeps the reading on the
        // vehicle's own line.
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
            // The first change falls on day 0 and the last on last: five changes with last = 700
            // fall on 0, 175, 350, 525 and 700. A single change is handled apart, as the formula
            // would divide by zero.
            const int offset = per_vehicle == 1 ? last : last * k / (per_vehicle - 1);
            const std::string date = day(offset);
            const std::string created = stamp(date);
            // 38000 is a distance to the next change, not a reading, as the odometers start at
            // 100000 or more. At 400 km a day it is used up after 95 days, and the last change
            // lies up to 149 days back.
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

    // Waybills of the active lorries: one for each working day, out on the morning of that day and back
    // by the next working day's morning, so the readings chain (the return reading is the next departure's)
    // and agree with the maintenance and oil-change readings and the current mileage. A Friday's trip runs
    // over the weekend. Today's trip is still out for every second lorry; the others are in the yard.
    struct Trip
    {
        int out_day;
        // -1 marks a trip that is still out.
        int back_day; // the day of the return reading
        size_t v;
        int minute; // of the departure after 07:00
    };
    std::vector<Trip> trips;
    // A separate generator, so the number of draws made for the ledgers above does not shift the
    // draws made for trips.
    Random trip_rnd(20261222);
    const auto working = [&](int offset) { return first.addDays(offset).dayOfWeek() <= 5; };
    for (size_t v = 0; v < vehicle_ids.size() && int(v) < size.active_vehicles; ++v) {
        int previous = -1;
        for (int d = 0; d <= span; ++d) {
            if (!working(d))
                continue;
            // Each trip runs from one working day to the next, and the first working day has none
            // before it to start from. A Friday departure gets Monday as its back_day.
            if (previous >= 0)
                trips.push_back({previous, d, v, trip_rnd.below(60)});
            previous = d;
        }
        // previous equals span only if today is a working day, so a weekend leaves no trip open.
        if (previous == span && v % 2 == 0)
            trips.push_back({span, -1, v, trip_rnd.below(60)}); // out today, not back yet
    }
    // Waybill numbers are given out in this order, and the tank levels need each vehicle's trips
    // in time order. A vehicle departs at most once a day, so no two trips compare equal.
    std::sort(trips.begin(), trips.end(), [](const Trip& a, const Trip& b) {
        return a.out_day != b.out_day ? a.out_day < b.out_day : a.v < b.v;
    });
    sqlite3_stmt* norm_row = w.prepare("INSERT INTO fuel_norms (vehicle_id, valid_from, base_l_100km, tkm_l_100, "
                                       "winter_pct, city_pct) VALUES (?, ?, ?, 1.3, 10, 35)");
    // Filled only for active vehicles, which are also the only ones with trips, so the lookup
    // below always finds an entry.
    std::vector<std::vector<std::pair<int, waybills::FuelNorm>>> norms_of(vehicle_ids.size());
    for (size_t v = 0; v < vehicle_ids.size() && int(v) < size.active_vehicles; ++v) {
        // A norm from the first day and a higher one from the middle of the years (an older engine).
        const double base = 29.0 + double(v % 8);
        for (const auto& [from, add] : {std::make_pair(0, 0.0), std::make_pair(span / 2, 1.5)}) {
            waybills::FuelNorm n;
            n.base_l_100km = base + add;
            // This and the two percentages repeat the literals in the fuel_norms insert. Change
            // them together, or the stored litres will not match the stored norms.
            n.tkm_l_100 = 1.3;
            n.winter_pct = 10;
            n.city_pct = 35;
            w.run(norm_row, vehicle_ids[v], day(from), n.base_l_100km);
            norms_of[v].emplace_back(from, n);
        }
    }
    sqlite3_stmt* waybill = w.prepare(
        "INSERT INTO waybills (year, number, date, vehicle_id, driver_id, departure_at, return_at, odometer_out, "
        "odometer_in, fuel_out, fuel_issued, fuel_in, cargo_tkm, city_share, extra_pct, norm_litres, actual_litres, "
        "med_pre_at, med_pre_by, med_post_at, med_post_by, tech_at, tech_by, route, status, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const char* const routes[] = {"Москва — Тверь — Москва", "Москва — Рязань — Москва", "Москва — Тула — Москва",
                                  "Москва — Владимир — Нижний Новгород — Москва", "Москва — Ярославль — Москва",
                                  "Москва — Калуга — Брянск — Москва", "по Москве и области"};
    // The same medic and mechanic names as written to waybill_settings at the start, so change
    // them in both places.
    const std::string medic = "Сидорова Анна Викторовна";
    const std::string mechanic = "Кузьмин Олег Петрович";
    const QList<int> winter = {11, 12, 1, 2, 3};
    // Litres in each vehicle's tank, carried from one trip to the next.
    std::vector<double> tank(vehicle_ids.size(), 300.0);
    int year = 0;
    int number = 0;
    const QTime seven(7, 0);
    // Minutes count from 07:00 on the given day and may be negative or run past midnight: -20 is
    // 06:40, and 1440 is 07:00 the next day.
    const auto at = [&](int offset, int minutes) {
        return text(QDateTime(first.addDays(offset), seven).addSecs(60LL * minutes).toString(waybills::time_format));
    };
    for (const Trip& t : trips) {
        const QDate out_date = first.addDays(t.out_day);
        // Numbering starts again at 1 with each calendar year of departure, which relies on the
        // trips being sorted by day.
        if (out_date.year() != year) {
            year = out_date.year();
            number = 0;
        }
        ++number;
        int driver_id = periods_of[t.v].front().second;
        // Periods are in order of their first day, so the last one that has begun by the departure
        // day wins.
        for (const auto& period : periods_of[t.v]) {
            if (period.first <= t.out_day)
                driver_id = period.second;
        }
        const std::string date = day(t.out_day);
        const std::string departure = at(t.out_day, t.minute);
        const std::string created = at(t.out_day, t.minute - 30);
        const int64_t out_km = odometer(t.v, t.out_day);
        const double fuel_out = std::round(tank[t.v] * 100.0) / 100.0;
        const char* route = routes[trip_rnd.below(7)];
        // An open waybill leaves the return reading, remaining fuel and litres NULL. The tank is
        // not updated, which is harmless as a trip out today is the vehicle's last.
        if (t.back_day < 0) {
            w.run(waybill, year, number, date, vehicle_ids[t.v], driver_id, departure, nullptr, out_km, nullptr,
                  fuel_out, 0.0, nullptr, 0.0, 0.0, 0.0, nullptr, nullptr, at(t.out_day, t.minute - 20), medic,
                  nullptr, nullptr, at(t.out_day, t.minute - 10), mechanic, route, "open", created, created);
            continue;
        }
        // The vehicle's next trip departs on back_day, so its departure reading is this same
        // number. At 300 km a day a trip from Friday to Monday covers 900 km.
        const int64_t in_km = odometer(t.v, t.back_day);
        waybills::FuelNorm norm = norms_of[t.v].front().second;
        // Chosen by the departure day, so a trip that spans the change of norm keeps the earlier
        // one.
        for (const auto& n : norms_of[t.v]) {
            if (n.first <= t.out_day)
                norm = n.second;
        }
        waybills::Trip trip;
        trip.distance_km = double(in_km - out_km);
        // Distance times a load of 8 to 20 times a loaded share of 50 to 89 percent: 600 km with
        // 15 and 60 percent gives 5400.
        trip.cargo_tkm = std::round(trip.distance_km * (8 + trip_rnd.below(13)) * (50 + trip_rnd.below(40)) / 100.0);
        // Compares pointers, not text, which works because route was taken from this array. Only
        // the last route, around the city, gets the high share.
        trip.city_share = route == routes[6] ? 60.0 : double(trip_rnd.below(15));
        trip.extra_pct = trip_rnd.below(10) == 0 ? 5.0 : 0.0;
        trip.winter = waybills::in_months(out_date, winter);
        const double norm_l = waybills::norm_litres(norm, trip);
        // Actual use is 94 to 108 percent of the norm, so there are both savings and overruns: a
        // norm of 200 gives 188 to 216 litres.
        const double actual = waybills::litres(norm_l * (94 + trip_rnd.below(15)) / 100.0);
        // Fuelled on the way whenever the tank would fall below 80 litres, in whole tens of litres.
        const double issued = fuel_out - actual < 80 ? std::ceil((actual + 80 - fuel_out) / 10.0) * 10.0 : 0.0;
        // With 150 litres at the start and 203.4 used, 133.4 are needed to end on 80, so 140 are
        // issued and 86.6 remain.
        const double fuel_in = waybills::litres(fuel_out + issued - actual);
        tank[t.v] = fuel_in;
        // Minutes from 07:00 on the departure day to between 17:00 and 19:59 on the day before
        // back_day. Friday to Monday gives 2 * 1440 + 600 = 3480 at the least, which is Sunday at
        // 17:00.
        const int back_minutes = (t.back_day - 1 - t.out_day) * 24 * 60 + 10 * 60 + trip_rnd.below(180);
        const std::string back = at(t.out_day, back_minutes);
        // The values are bound by position, so their order must follow the column list of the
        // insert, here and in the open case above.
        w.run(waybill, year, number, date, vehicle_ids[t.v], driver_id, departure, back, out_km, in_km, fuel_out,
              issued, fuel_in, trip.cargo_tkm, trip.city_share, trip.extra_pct, norm_l, actual,
              at(t.out_day, t.minute - 20), medic, at(t.out_day, back_minutes + 10), medic,
              at(t.out_day, t.minute - 10), mechanic, route, "closed", created, back + ":00");
    }

    // Nothing written through the Writer is kept until this succeeds, so a failure on the way
    // leaves only the waybill tables and names committed at the start.
    w.exec("COMMIT");
}
