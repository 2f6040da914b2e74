// The benchmarks' ten-year fleet. A fixed linear congruential sequence makes every run write the same rows.
#include "ten_year_fleet.h"

#include "store/connection.h"
#include "store/database_manager.h"

#include <QVector>

#include <sqlite3.h>

namespace bench {

namespace {

// Knuth's MMIX constants; the upper bits are the well-mixed ones.
class Sequence
{
public:
    // Gives a number from 0 to bound - 1; bound must not be 0. The shift leaves 31 bits, so larger
    // bounds could not be reached in full. Each call moves the one shared state on, so adding,
    // removing or reordering a draw changes every value after it.
    quint32 next(quint32 bound)
    {
        // Unsigned overflow is intended: it is the sequence's modulus of 2^64.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<quint32>((state_ >> 33) % bound);
    }

private:
    quint64 state_ = 20150101;
};

constexpr int vehicle_count = 60;
constexpr int in_service = 40;
constexpr int days = 3652;

// Entry 0, the fuel, is written for each vehicle on each day in service; the other seven are drawn
// by index 1 to 7, so the list's length and that draw must change together.
const char* const expense_categories[] = {"Дизельное топливо", "Автошины",  "Масла и жидкости", "Запчасти",
                                          "Шиномонтаж",        "Навигация", "Прочие расходы",   "Техобслуживание"};

} // namespace

// Writes the vehicles, then walks the days in order, carrying each vehicle's odometer and distance
// since its last oil change from one day to the next, and finally stores the closing mileage and
// state. It needs empty tables, as vehicle numbers 1 to 60 serve as row ids. Statements are
// prepared once on the raw SQLite handle and reused for every row. The result is the first and
// last day that have records.
TenYearFleet generate_ten_year_fleet(DatabaseManager& db)
{
    const QDate first(2015, 1, 1);
    Sequence random;
    db.with_connection([&](Connection& c) {
        sqlite3* handle = c.handle().getHandle();
        const auto prepare = [&](const char* sql) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr);
            return statement;
        };
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because many callers pass
        // a temporary such as date + " 10:00:00".
        const auto text = [](sqlite3_stmt* s, int i, const QByteArray& value) {
            sqlite3_bind_text(s, i, value.constData(), value.size(), SQLITE_TRANSIENT);
        };
        // The reset readies the statement for its next row but keeps the bound values, so callers
        // bind every parameter again, the nulls included.
        const auto run = [](sqlite3_stmt* s) {
            sqlite3_step(s);
            sqlite3_reset(s);
        };
        sqlite3_stmt* vehicle = prepare("INSERT INTO vehicles (license_plate, brand, model) VALUES (?, ?, ?)");
        sqlite3_stmt* finish = prepare("UPDATE vehicles SET current_mileage = ?, is_active = ? WHERE id = ?");
        sqlite3_stmt* income = prepare("INSERT INTO incomes (date, income_type, vehicle_id, amount, created_at) VALUES "
                                       "(?, 'Наработка ТС', ?, ?, ?)");
        sqlite3_stmt* expense
            = prepare("INSERT INTO expenses (date, category, vehicle_id, amount, created_at) VALUES (?, ?, ?, ?, ?)");
        sqlite3_stmt* maintenance = prepare("INSERT INTO maintenance (date, vehicle_id, mileage, work_type, "
                                            "work_cost, parts_cost) VALUES (?, ?, ?, 'Плановое ТО', ?, ?)");
        sqlite3_stmt* oil = prepare("INSERT INTO oil_changes (date, vehicle_id, mileage, next_change_km) "
                                    "VALUES (?, ?, ?, 38000)");
        sqlite3_stmt* tax = prepare("INSERT INTO taxes (date, tax_type, amount) VALUES (?, 'НДС', ?)");

        // Vehicle v (1-based) is in service from day start[v] to day end[v] (exclusive).
        QVector<int> start(vehicle_count + 1, 0);
        QVector<int> end(vehicle_count + 1, days);
        // 20 vehicles are replaced, one every 3652 / 21 = 173 days. Vehicle 1 leaves on day 173 as
        // vehicle 41 arrives, and vehicle 20 gives way to 60 on day 3460. Vehicles 21 to 40 stay
        // throughout, so 40 are in service on any day.
        const int replaced = vehicle_count - in_service;
        const int step = days / (replaced + 1);
        for (int k = 1; k <= replaced; ++k) {
            end[k] = k * step;
            start[in_service + k] = k * step;
        }
        // The vehicles first (ids 1 to 60 in a new file); their mileage and state once the years are written.
        const QString letters = QStringLiteral("АВЕКМНОРСТУХ");
        for (int v = 1; v <= vehicle_count; ++v) {
            // The padded number keeps plates distinct; the letters only vary them. Vehicle 1
            // becomes В001АР77.
            const QString plate = letters.at(v % 12) + QString("%1").arg(v, 3, 10, QChar('0'))
                + letters.at((v / 12) % 12) + letters.at((v * 7) % 12) + QStringLiteral("77");
            text(vehicle, 1, plate.toUtf8());
            text(vehicle, 2, v % 3 ? "КАМАЗ" : "МАЗ");
            text(vehicle, 3, v % 3 ? "5490" : "6430");
            run(vehicle);
        }
        QVector<qint64> odometer(vehicle_count + 1, 0);
        QVector<int> since_oil(vehicle_count + 1, 0);
        for (int v = 1; v <= vehicle_count; ++v)
            odometer[v] = 20000 + random.next(200000);

        for (int d = 0; d < days; ++d) {
            const QByteArray date = first.addDays(d).toString("yyyy-MM-dd").toUtf8();
            for (int v = 1; v <= vehicle_count; ++v) {
                if (d < start[v] || d >= end[v])
                    continue;
                // 150 to 449 km a day, added before any record is written, so the day's
                // maintenance and oil rows carry the mileage at its end.
                const int km = 150 + static_cast<int>(random.next(300));
                odometer[v] += km;
                since_oil[v] += km;
                text(income, 1, date);
                sqlite3_bind_int(income, 2, v);
                // Drawn in hundredths, giving 15000.00 to 44999.99.
                sqlite3_bind_double(income, 3, 15000 + random.next(3000000) / 100.0);
                text(income, 4, date + " 10:00:00");
                run(income);
                // Seven days in ten have a second expense, about 1.7 a day for each vehicle.
                const int expenses = 1 + (random.next(10) < 7 ? 1 : 0);
                for (int e = 0; e < expenses; ++e) {
                    text(expense, 1, date);
                    // The category is drawn only for the second expense; fuel uses no random
                    // number.
                    text(expense, 2, expense_categories[e == 0 ? 0 : 1 + random.next(7)]);
                    sqlite3_bind_int(expense, 3, v);
                    sqlite3_bind_double(expense, 4, 3000 + random.next(1200000) / 100.0);
                    text(expense, 5, date + " 11:00:00");
                    run(expense);
                }
                // With 40 vehicles over 3652 days, 137 in 1000 comes to about 20 000 records.
                if (random.next(1000) < 137) {
                    text(maintenance, 1, date);
                    sqlite3_bind_int(maintenance, 2, v);
                    // One record in ten has no mileage written down.
                    if (random.next(10) == 0)
                        sqlite3_bind_null(maintenance, 3);
                    else
                        sqlite3_bind_int64(maintenance, 3, odometer[v]);
                    sqlite3_bind_double(maintenance, 4, random.next(2000000) / 100.0);
                    sqlite3_bind_double(maintenance, 5, random.next(4000000) / 100.0);
                    run(maintenance);
                }
                // The limit, 14000 to 15999 km, is drawn anew each day. At 14300 km the chance of
                // a change is 300 in 2000, or 15%; from 16000 km it is certain.
                if (since_oil[v] > 14000 + static_cast<int>(random.next(2000))) {
                    since_oil[v] = 0;
                    text(oil, 1, date);
                    sqlite3_bind_int(oil, 2, v);
                    sqlite3_bind_int64(oil, 3, odometer[v]);
                    run(oil);
                }
            }
            // The office's own incomes and costs, of no vehicle.
            if (random.next(3) == 0) {
                text(income, 1, date);
                sqlite3_bind_null(income, 2);
                sqlite3_bind_double(income, 3, 1000 + random.next(500000) / 100.0);
                text(income, 4, date + " 12:00:00");
                run(income);
                text(expense, 1, date);
                text(expense, 2, "Прочие расходы");
                sqlite3_bind_null(expense, 3);
                sqlite3_bind_double(expense, 4, 500 + random.next(200000) / 100.0);
                text(expense, 5, date + " 12:00:00");
                run(expense);
            }
            // Once a month, which makes 120 tax rows over the period.
            if (first.addDays(d).day() == 25) {
                text(tax, 1, date);
                sqlite3_bind_double(tax, 2, 50000 + random.next(5000000) / 100.0);
                run(tax);
            }
        }
        for (int v = 1; v <= vehicle_count; ++v) {
            sqlite3_bind_int64(finish, 1, odometer[v]);
            // Vehicles 1 to 20 ended early and become inactive; the other 40 keep end at days and
            // stay active.
            sqlite3_bind_int(finish, 2, end[v] >= days ? 1 : 0);
            sqlite3_bind_int(finish, 3, v);
            run(finish);
        }
        // SQLite will not fully close a connection while it has unfinalized statements.
        for (sqlite3_stmt* s : {vehicle, finish, income, expense, maintenance, oil, tax})
            sqlite3_finalize(s);
        c.commit();
    });
    // The day count is exclusive, so the last day with records is day 3651, 30 December 2024.
    return {first, first.addDays(days - 1)};
}

} // namespace bench
