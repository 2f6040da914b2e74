// The overview's figures, the upcoming events, the period's operations and the driver salaries,
// computed from small ledgers built in each test.
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cstring>

namespace {

// The literal dates in the expected lists hang on this day: "2025-03-13" is day(3) and
// "2025-03-17" is day(7). Moving it means rewriting those lists. The salary rule tests name their
// March dates outright and do not go through day().
const QDate kToday(2025, 3, 10);

// Dates are handled as ISO text, where text order equals date order. A date without a time also
// sorts before the same date with one, and several cases below rest on that.
QString day(int offset)
{
    return kToday.addDays(offset).toString("yyyy-MM-dd");
}

// Adds a vehicle with the fields the tests do not care about filled in and returns its id.
// Document dates are absent unless given in extra, so a plain call produces no document event.
qint64 vehicle(DatabaseManager& db, const QString& plate, qint64 mileage = 0, FieldMap extra = {})
{
    FieldMap f {{"license_plate", plate}, {"brand", "KAMAZ"}, {"model", "5490"}, {"current_mileage", mileage}};
    for (const auto& e : extra.entries())
        f.set(e.first, e.second);
    return db.add_record("vehicles", f);
}

qint64 driver(DatabaseManager& db, const QString& name, FieldMap extra = {})
{
    FieldMap f {{"full_name", name}};
    for (const auto& e : extra.entries())
        f.set(e.first, e.second);
    return db.add_record("drivers", f);
}

// Switches a row off by writing is_active directly. The table name is joined into the statement
// because SQL cannot bind a table name as a parameter, so pass only a literal; the id is bound.
void deactivate(DatabaseManager& db, const QString& table, qint64 id)
{
    db.with_connection([&](Connection& c) {
        c.exec("UPDATE " + table + " SET is_active = 0 WHERE id = ?", {id});
        c.commit();
    });
}

// Flattens events to one line each, so that a single comparison checks content and order together.
// A missing extra_info shows as an empty tail after the last bar, which looks the same as an empty
// text; a test that cares about the difference must ask is_null itself.
QStringList event_lines(const QList<Record>& events)
{
    QStringList out;
    for (const Record& e : events) {
        const QString subject = e.contains("vehicle") ? e.text("vehicle") : e.text("driver");
        out << e.text("date") + " | " + e.text("description") + " | " + subject + " | " + e.text("extra_info");
    }
    return out;
}

} // namespace

// Each test builds its own TestHome, so ledgers are not shared between tests or between data rows.
// Slots ending in _data fill the table for the slot of the same name, and Qt Test pairs them by
// that name alone, so the two must be renamed together.
class StoreDashboardTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so a test that moves the
    // clock itself, as the recent operations test does, leaves nothing behind for the next one.
    void init() { clock_seam::set_fixed_now(QDateTime(kToday, QTime(9, 30))); }
    void cleanup() { clock_seam::use_real_clock(); }

    void dashboard_figures_data();
    void dashboard_figures();
    void dashboard_period_bounds_and_counts();
    void upcoming_documents_window();
    void oil_events_and_group_order();
    void recent_operations_sources_and_order();
    void compact_operations_match_records();
    void salary_counting_rule_data();
    void salary_counting_rule();
    void salary_percentage_setting();
    void one_pass_results_match_queries_data();
    void one_pass_results_match_queries();
};

void StoreDashboardTest::dashboard_figures_data()
{
    QTest::addColumn<double>("income");
    QTest::addColumn<double>("expense");
    QTest::addColumn<double>("diesel");
    QTest::addColumn<double>("taxes");
    QTest::addColumn<double>("infrastructure");
    QTest::addColumn<double>("profit");
    QTest::addColumn<double>("rentability");
    // Profit is 100000 - 15000 - 25000 - 10000 - 5000 = 45000, and rentability is that as a
    // percentage of income: 45000 / 100000 = 45 %.
    QTest::newRow("worked example") << 100000.0 << 15000.0 << 25000.0 << 10000.0 << 5000.0 << 45000.0 << 45.0;
    // With no income there is nothing to divide by: rentability is expected to be 0 while the
    // profit still shows the loss.
    QTest::newRow("no income") << 0.0 << 1000.0 << 0.0 << 0.0 << 0.0 << -1000.0 << 0.0;
    // A loss keeps its sign in the percentage: -500 / 1000 = -50 %.
    QTest::newRow("loss") << 1000.0 << 1500.0 << 0.0 << 0.0 << 0.0 << -500.0 << -50.0;
}

void StoreDashboardTest::dashboard_figures()
{
    QFETCH(double, income);
    QFETCH(double, expense);
    QFETCH(double, diesel);
    QFETCH(double, taxes);
    QFETCH(double, infrastructure);
    QFETCH(double, profit);
    QFETCH(double, rentability);
    TestHome home;
    DatabaseManager& db = home.db();
    const QString d = day(-3);
    // A zero amount adds no row at all, so the zero columns of the table also check the sums over
    // an empty selection.
    if (income > 0)
        db.add_record("incomes", {{"date", d}, {"income_type", "Наработка ТС"}, {"amount", income}});
    if (expense > 0)
        db.add_record("expenses", {{"date", d}, {"category", "Запчасти"}, {"amount", expense}});
    // Diesel is an ordinary expense told apart by its category, not a table of its own.
    if (diesel > 0)
        db.add_record("expenses", {{"date", d}, {"category", "Дизельное топливо"}, {"amount", diesel}});
    if (taxes > 0)
        db.add_record("taxes", {{"date", d}, {"tax_type", "НДС"}, {"amount", taxes}});
    if (infrastructure > 0)
        db.add_record("infrastructure_expenses", {{"date", d}, {"category_id", 1}, {"amount", infrastructure}});
    // Maintenance is no part of any figure.
    db.add_record("maintenance",
                  {{"date", d}, {"vehicle_id", vehicle(db, "А001АА77")}, {"work_type", "ТО"}, {"work_cost", 20000.0}});

    const Record s = db.get_dashboard_stats(day(-30), day(0));
    // The keys are compared as a list, so their order is part of the contract as well as their
    // names.
    QCOMPARE(s.keys(),
             (QStringList {"total_income", "total_expense", "total_taxes", "total_infrastructure", "diesel_expense",
                           "total_profit", "rentability", "active_vehicles", "events_today"}));
    QCOMPARE(s.number("total_income"), income);
    // Diesel is inside the total expense and is also reported alone. In the worked example the
    // total is 15000 + 25000 = 40000, so profit must not subtract the 25000 a second time.
    QCOMPARE(s.number("total_expense"), expense + diesel);
    QCOMPARE(s.number("diesel_expense"), diesel);
    QCOMPARE(s.number("total_taxes"), taxes);
    QCOMPARE(s.number("total_infrastructure"), infrastructure);
    QCOMPARE(s.number("total_profit"), profit);
    QCOMPARE(s.number("rentability"), rentability);
}

void StoreDashboardTest::dashboard_period_bounds_and_counts()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // Both ends of the period belong to it. The rows in pairs lie just inside and just outside:
    // 100 today counts and 1 tomorrow does not, 7 thirty days back counts and 1000 one day earlier
    // does not. The amounts differ so that a wrong sum shows which row slipped in.
    db.add_record("infrastructure_expenses", {{"date", day(0)}, {"category_id", 40}, {"amount", 100.0}});
    db.add_record("infrastructure_expenses", {{"date", day(1)}, {"category_id", 40}, {"amount", 1.0}});
    db.add_record("incomes", {{"date", day(-30)}, {"income_type", "Аренда ТС"}, {"amount", 7.0}});
    db.add_record("incomes", {{"date", day(-31)}, {"income_type", "Аренда ТС"}, {"amount", 1000.0}});

    // Two documents of one vehicle due today count once; a driver with both documents today once;
    // a deactivated vehicle not at all.
    vehicle(db, "А001АА77", 0, {{"osago_date", day(0)}, {"inspection_date", day(0)}});
    // Due tomorrow, so it counts among the active vehicles but not among today's events.
    vehicle(db, "В002ВВ77", 0, {{"platon_device_date", day(1)}});
    deactivate(db, "vehicles", vehicle(db, "С003СС77", 0, {{"tachograph_date", day(0)}}));
    driver(db, "Иванов И. И.", {{"license_expiry_date", day(0)}, {"medical_certificate_expiry", day(0)}});

    const Record s = db.get_dashboard_stats(day(-30), day(0));
    QCOMPARE(s.number("total_infrastructure"), 100.0);
    QCOMPARE(s.number("total_income"), 7.0);
    // А001АА77 and В002ВВ77; the third vehicle was deactivated.
    QCOMPARE(s.integer("active_vehicles"), 2);
    // One vehicle plus one driver. Counting documents instead would give 4, or 5 with the
    // deactivated vehicle.
    QCOMPARE(s.integer("events_today"), 2);

    // A start after the end: every period figure is 0, the fleet figures stay.
    const Record empty = db.get_dashboard_stats(day(0), day(-1));
    QCOMPARE(empty.number("total_income"), 0.0);
    QCOMPARE(empty.number("rentability"), 0.0);
    QCOMPARE(empty.integer("active_vehicles"), 2);
}

void StoreDashboardTest::upcoming_documents_window()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // Four ways for a date to meet the window of seven days: the last day is still in, the eighth
    // is out, a date already past is out, and an empty text is no date and gives no event.
    vehicle(db, "В002ВВ77", 0,
            {{"osago_date", day(7)},
             {"inspection_date", day(8)},
             {"platon_device_date", day(-1)},
             {"tachograph_date", ""}});
    // Created second but due earlier, so it must be listed before В002ВВ77. Its four equal dates
    // fix the order of the documents within one day.
    vehicle(db, "А001АА77", 0,
            {{"osago_date", day(3)},
             {"inspection_date", day(3)},
             {"platon_device_date", day(3)},
             {"tachograph_date", day(3)}});
    deactivate(db, "vehicles", vehicle(db, "С003СС77", 0, {{"osago_date", day(0)}}));
    // The licence runs out today, the earliest date of all, and still comes last in the expected
    // list: vehicle events form one group and driver events follow it, with dates ordered inside a
    // group only. The certificate, nine days away, is outside the window.
    driver(db, "Петров П. П.", {{"license_expiry_date", day(0)}, {"medical_certificate_expiry", day(9)}});
    deactivate(db, "drivers", driver(db, "Сидоров С. С.", {{"license_expiry_date", day(1)}}));

    const QList<Record> events = db.get_upcoming_events(7);
    QCOMPARE(event_lines(events),
             (QStringList {
                 "2025-03-13 | ТС: ОСАГО | А001АА77 | ",
                 "2025-03-13 | ТС: Техосмотр | А001АА77 | ",
                 "2025-03-13 | ТС: Платон | А001АА77 | ",
                 "2025-03-13 | ТС: Калибровка тахографа | А001АА77 | ",
                 "2025-03-17 | ТС: ОСАГО | В002ВВ77 | ",
                 "2025-03-10 | Водитель: ВУ | Петров П. П. | ",
             }));
    // Field order, and no value in extra_info for documents; a vehicle record has no driver key.
    QCOMPARE(events.first().keys(), (QStringList {"description", "date", "vehicle", "extra_info"}));
    // The line above compares texts and cannot tell a null from an empty one, so the null is
    // checked here.
    QVERIFY(events.first().is_null("extra_info"));
    QCOMPARE(events.last().keys(), (QStringList {"description", "date", "driver", "extra_info"}));
}

void StoreDashboardTest::oil_events_and_group_order()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // Records a change; the next one is planned at mileage + interval. What is left is that plan
    // minus the vehicle's current mileage.
    const auto oil = [&](qint64 v, const QString& date, int mileage, int interval) {
        db.add_record("oil_changes",
                      {{"date", date}, {"vehicle_id", v}, {"mileage", mileage}, {"next_change_km", interval}});
    };
    // Exactly at the plan: 100000 + 38000 - 138000 = 0 km left. Zero already counts as due, with
    // an overrun of 0.
    const qint64 due = vehicle(db, "А001АА77", 138000);
    oil(due, "2024-01-01", 100000, 38000);
    // 138000 - 133000 = 5000 km left, the largest remainder still reported as soon.
    const qint64 soon = vehicle(db, "В002ВВ77", 133000);
    oil(soon, "2024-01-01", 100000, 38000);
    // One kilometre less driven than the vehicle before, so 5001 km are left and the state is
    // normal. Together the two pin the threshold.
    const qint64 normal = vehicle(db, "Е003ЕЕ77", 132999);
    // Only the latest change counts: the older one has long been passed.
    oil(normal, "2023-01-01", 10000, 38000);
    oil(normal, "2024-06-01", 100000, 38000);
    // 200000 - 138000 = 62000 km over the plan.
    const qint64 far_overrun = vehicle(db, "К004КК77", 200000);
    oil(far_overrun, "2024-01-01", 100000, 38000);
    const qint64 soonest = vehicle(db, "М005ММ77", 137000);
    oil(soonest, "2024-01-01", 100000, 38000);
    // 40000 + 38000 - 50000 = 28000 km left.
    const qint64 more_left = vehicle(db, "Н006НН77", 50000);
    oil(more_left, "2024-01-01", 40000, 38000);
    vehicle(db, "Р007РР77", 50000); // no change on record: no oil event
    deactivate(db, "vehicles", vehicle(db, "С008СС77", 500000));
    // Id 8 is the vehicle deactivated on the line above, the eighth created in this ledger, so
    // this counts on ids running from 1. Its change would be overrun by far (plan 1001, driven
    // 500000) and must still not be listed. Adding a vehicle earlier in the test shifts the id.
    oil(3 + 5, "2024-01-01", 1, 1000);
    // Two changes on one day: the one recorded last counts.
    const qint64 same_day = vehicle(db, "Т009ТТ77", 100000);
    // The order of these two calls matters. The later one gives 99000 + 38000 - 100000 = 37000 km
    // left; if the earlier one were taken, the vehicle would be 89000 km over its plan of 11000.
    oil(same_day, "2024-05-05", 10000, 1000);
    oil(same_day, "2024-05-05", 99000, 38000);
    // A document event still comes first.
    vehicle(db, "У010УУ77", 0, {{"osago_date", day(2)}});

    // Groups come as documents, urgent, soon, normal. Within them the overrun of 62000 km stands
    // before the one of 0, 1000 km left before 5000, and among the normal ones 37000 before 28000
    // before 5001. The oil events carry a word in place of a date, so the date field cannot be
    // parsed or sorted as one for them.
    QCOMPARE(event_lines(db.get_upcoming_events(7)),
             (QStringList {
                 "2025-03-12 | ТС: ОСАГО | У010УУ77 | ",
                 "СРОЧНО | ⚠️ ТС: Требуется замена масла | К004КК77 | Пробег: 200000 "
                 "км, "
                 "план: "
                 "138000 "
                 "км, "
                 "перепробег: 62000 км",
                 "СРОЧНО | ⚠️ ТС: Требуется замена масла | А001АА77 | Пробег: 138000 "
                 "км, "
                 "план: "
                 "138000 "
                 "км, "
                 "перепробег: 0 км",
                 "Скоро | 🔧 ТС: Скоро замена масла | М005ММ77 | Осталось 1000 км",
                 "Скоро | 🔧 ТС: Скоро замена масла | В002ВВ77 | Осталось 5000 км",
                 "В норме | ✅ ТС: Масло в норме | Т009ТТ77 | До замены 37000 км",
                 "В норме | ✅ ТС: Масло в норме | Н006НН77 | До замены 28000 км",
                 "В норме | ✅ ТС: Масло в норме | Е003ЕЕ77 | До замены 5001 км",
             }));
}

void StoreDashboardTest::recent_operations_sources_and_order()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 v = vehicle(db, "А001АА77");
    // The income and the maintenance below share a date, so the five minutes between their
    // creation are there to tell them apart: the later one is expected first.
    clock_seam::set_fixed_now(QDateTime(kToday, QTime(8, 0)));
    db.add_record("incomes",
                  {{"date", day(-1)},
                   {"income_type", "Наработка ТС"},
                   {"vehicle_id", v},
                   {"amount", 500.0},
                   {"description", "рейс"}});
    clock_seam::set_fixed_now(QDateTime(kToday, QTime(8, 5)));
    // The amount listed is work plus parts, 1000 + 2500.5 = 3500.5, and the notes take the place
    // of the description.
    db.add_record("maintenance",
                  {{"date", day(-1)},
                   {"vehicle_id", v},
                   {"work_type", "Замена тормозов"},
                   {"work_cost", 1000.0},
                   {"parts_cost", 2500.5},
                   {"notes", "колодки"}});
    db.add_record("taxes", {{"date", day(-2)}, {"tax_type", "НДС"}, {"amount", 300.0}});
    // Category 31 is "Инженер", a salary article: listed under its type, not its own name.
    db.add_record("infrastructure_expenses", {{"date", day(-3)}, {"category_id", 31}, {"amount", 40000.0}});
    db.add_record("expenses", {{"date", day(-4)}, {"category", "Запчасти"}, {"amount", 10.0}});
    // Older than the period asked for below; it appears only in the count of the call without
    // bounds.
    db.add_record("expenses", {{"date", day(-40)}, {"category", "Запчасти"}, {"amount", 99.0}});

    // The licence plate is printed as NULL when it has no value, because the sources differ here:
    // an expense without a vehicle gives a null, while taxes and infrastructure give an empty
    // text.
    const QList<Record> ops = db.get_recent_operations(day(-30), day(0));
    QStringList lines;
    for (const Record& r : ops)
        lines << QStringList {r.text("type"),
                              r.text("date"),
                              r.text("category"),
                              QString::number(r.number("amount")),
                              r.is_null("license_plate") ? "NULL" : r.text("license_plate"),
                              r.text("description")}
                     .join(" | ");
    QCOMPARE(lines,
             (QStringList {
                 "Техобслуживание | 2025-03-09 | Замена тормозов | 3500.5 | А001АА77 | колодки",
                 "Доход | 2025-03-09 | Наработка ТС | 500 | А001АА77 | рейс",
                 "Налог | 2025-03-08 | НДС | 300 |  | ",
                 "Инфраструктура | 2025-03-07 | Зарплата | 40000 |  | ",
                 "Расход | 2025-03-06 | Запчасти | 10 | NULL | ",
             }));
    QCOMPARE(ops.first().keys(),
             (QStringList {"type", "date", "category", "amount", "license_plate", "description", "created_at"}));
    // Without bounds all six operations come back, the one from 40 days ago included. A limit cuts
    // the list to 2, and a start after the end gives an empty list, not an error.
    QCOMPARE(db.get_recent_operations().size(), 6);
    QCOMPARE(db.get_recent_operations(QString(), QString(), 2).size(), 2);
    QCOMPARE(db.get_recent_operations(day(0), day(-30)).size(), 0);
}

// Reads the same period as full records and as the compact list and compares them position by
// position, so a difference in sorting fails as surely as a difference in content.
void StoreDashboardTest::compact_operations_match_records()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 v = vehicle(db, "А001АА77");
    for (int i = 0; i < 30; ++i) {
        db.add_record("incomes",
                      {{"date", day(-i)}, {"income_type", "Наработка ТС"}, {"vehicle_id", v}, {"amount", 10.0 + i}});
        db.add_record("expenses",
                      {{"date", day(-i)}, {"category", i % 2 ? "Запчасти" : "Дизельное топливо"}, {"amount", 1.5 * i}});
    }
    // Creation stamps of every kind the database may hold, on one day: the list is ordered in memory
    // and must order them as the database does (no value, numbers, other texts, usual stamps).
    db.with_connection([&](Connection& c) {
        // The counter walks the odd income ids: 1 + 2 * n gives 1, 3, 5 up to 29 for the fifteen
        // stamps. The 30 incomes created above are just enough, so a longer list of stamps needs
        // more incomes or its extra updates touch no row. The stamp "2025-03-01 10:00:00" stands
        // twice on purpose, as a full tie that the creation time cannot settle.
        int n = 0;
        for (const QVariant& stamp :
             QVariantList {QVariant(), 5, 7.5, "2025-03-01 9:00:00", "2025-03-01 10:00:00", "2025-03-01 10:00:00",
                           "2025-03-01 09:59:59", "zzz", "", QByteArray("\x01"), "2025-13-01 00:00:00",
                           "9999-12-31 23:59:59", "2025-02-30 10:00:00", "2025-03-01 24:00:00", "2025-03-01 09:60:00"})
            c.exec("UPDATE incomes SET created_at = ?, date = ? WHERE id = ?", {stamp, day(-2), 1 + 2 * n++});
        // Moves twelve expenses to the same day, so ties and odd stamps are met across two sources
        // and not among incomes alone.
        c.exec("UPDATE expenses SET date = ? WHERE id <= 12", {day(-2)});
        c.commit();
    });
    const QList<Record> records = db.get_recent_operations(day(-20), day(0));
    const OperationList list = db.get_recent_operation_list(day(-20), day(0));
    QCOMPARE(list.size(), records.size());
    for (int i = 0; i < list.size(); ++i) {
        // A row's texts are read through the list it belongs to, while the amount sits in the row
        // itself.
        const auto& row = list.row(i);
        QCOMPARE(list.text(row.date), records[i].text("date"));
        QCOMPARE(list.text(row.type), records[i].text("type"));
        QCOMPARE(list.text(row.category), records[i].text("category"));
        QCOMPARE(list.text(row.license_plate), records[i].text("license_plate"));
        QCOMPARE(row.amount, records[i].number("amount"));
    }
}

void StoreDashboardTest::salary_counting_rule_data()
{
    // Assignments "driver:start..end" (end "-" = open, nothing after ".." = empty text); incomes "date:amount:type";
    // expected totals per driver.
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<QStringList>("incomes");
    QTest::addColumn<double>("first_total");
    QTest::addColumn<double>("second_total");

    // The first day of an assignment counts. The February income lies before both the assignment
    // and the period.
    QTest::newRow("open assignment from its first day")
        << QStringList {"1:2025-03-01..-"}
        << QStringList {"2025-03-01:10000:Наработка ТС", "2025-02-28:500:Наработка ТС"} << 10000.0 << 0.0;
    QTest::newRow("other income types count for nobody")
        << QStringList {"1:2025-03-01..-"} << QStringList {"2025-03-02:10000:Аренда ТС", "2025-03-02:7:Прочие доходы"}
        << 0.0 << 0.0;
    // The last day of one driver is the first of the next and both ends count, so the one income
    // of 1000 is credited twice, once to each.
    QTest::newRow("successor on the same day: both count it")
        << QStringList {"1:2025-03-01..2025-03-15", "2:2025-03-15..-"} << QStringList {"2025-03-15:1000:Наработка ТС"}
        << 1000.0 << 1000.0;
    QTest::newRow("two drivers at once: each the whole income")
        << QStringList {"1:2025-03-01..2025-03-31", "2:2025-03-01..2025-03-31"}
        << QStringList {"2025-03-10:2000:Наработка ТС"} << 2000.0 << 2000.0;
    // The two assignments of driver 1 overlap on 10 March, and the income is counted once per
    // matching assignment: 100 + 100 = 200.
    QTest::newRow("double assignment counts twice") << QStringList {"1:2025-03-01..-", "1:2025-03-05..2025-03-20"}
                                                    << QStringList {"2025-03-10:100:Наработка ТС"} << 200.0 << 0.0;
    // The comparison is one of texts: "2025-03-01" sorts before "2025-03-01 10:15:00", so the
    // income of that day lies before the start and only the 5 of the next day counts.
    QTest::newRow("a start with a time: that day does not count")
        << QStringList {"1:2025-03-01 10:15:00..-"}
        << QStringList {"2025-03-01:100:Наработка ТС", "2025-03-02:5:Наработка ТС"} << 5.0 << 0.0;
    // The same text order works the other way at the end: "2025-03-15" sorts before "2025-03-15
    // 18:00:00" and is still inside, "2025-03-16" is not.
    QTest::newRow("an end with a time: that day counts")
        << QStringList {"1:2025-03-01..2025-03-15 18:00:00"}
        << QStringList {"2025-03-15:100:Наработка ТС", "2025-03-16:5:Наработка ТС"} << 100.0 << 0.0;
    QTest::newRow("an end left as empty text: still running")
        << QStringList {"1:2025-03-01.."} << QStringList {"2025-03-20:100:Наработка ТС"} << 100.0 << 0.0;
    // The assignment covers both dates; they fall one day before and one day after March, the
    // period the test asks for.
    QTest::newRow("outside the period") << QStringList {"1:2025-01-01..-"}
                                        << QStringList {"2025-02-28:100:Наработка ТС", "2025-04-01:5:Наработка ТС"}
                                        << 0.0 << 0.0;
}

void StoreDashboardTest::salary_counting_rule()
{
    QFETCH(QStringList, assignments);
    QFETCH(QStringList, incomes);
    QFETCH(double, first_total);
    QFETCH(double, second_total);
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 v = vehicle(db, "А001АА77");
    const qint64 other_vehicle = vehicle(db, "В002ВВ77");
    // Created in the reverse of their name order, so the list of all drivers cannot pass by merely
    // following the ids.
    const qint64 drivers[] = {driver(db, "Борисов Б. Б."), driver(db, "Алексеев А. А.")};
    for (const QString& a : assignments) {
        // Splits off only the driver number at the first colon and keeps the rest whole, since a
        // start or end may hold a time with colons of its own. "1:2025-03-01 10:15:00..-" becomes
        // "1", "2025-03-01 10:15:00" and "-".
        const QStringList parts = a.split(':').mid(0, 1) + a.section(':', 1).split("..");
        // Keeps two kinds of open end apart: "-" is stored as null, nothing after the dots as an
        // empty text. Both must mean that the assignment is still running.
        const QVariant end = parts.at(2) == "-" ? QVariant() : QVariant(parts.at(2));
        db.add_record("driver_vehicle_assignment",
                      {{"driver_id", drivers[parts.at(0).toInt() - 1]},
                       {"vehicle_id", v},
                       {"assignment_date", parts.at(1)},
                       {"unassignment_date", end}});
    }
    for (const QString& i : incomes) {
        // Splitting at each colon works because the income dates in the table carry no time.
        const QStringList p = i.split(':');
        db.add_record("incomes",
                      {{"date", p.at(0)}, {"income_type", p.at(2)}, {"vehicle_id", v}, {"amount", p.at(1).toDouble()}});
    }
    // Incomes of another vehicle and without a vehicle count for nobody.
    db.add_record(
        "incomes",
        {{"date", "2025-03-10"}, {"income_type", "Наработка ТС"}, {"vehicle_id", other_vehicle}, {"amount", 1e6}});
    // A million is far above the other amounts, so a single income credited wrongly cannot go
    // unnoticed in a total.
    db.add_record("incomes", {{"date", "2025-03-10"}, {"income_type", "Наработка ТС"}, {"amount", 1e6}});

    const Record one = db.calculate_driver_salary(drivers[0], "2025-03-01", "2025-03-31");
    QCOMPARE(one.keys(), (QStringList {"driver_id", "total_income", "salary_percentage", "salary", "details"}));
    QCOMPARE(one.number("total_income"), first_total);
    // 15 % is the rate in a new ledger: a total of 10000 gives 1500.
    QCOMPARE(one.number("salary"), first_total * 15 / 100);
    double detail_sum = 0;
    QString last_date;
    // The details must explain the total: rising dates, the assigned vehicle's plate and amounts
    // that add up to it. With a double assignment the income therefore appears twice among them.
    for (const Record& d : one.value("details").value<QList<Record>>()) {
        QCOMPARE(d.text("license_plate"), QString("А001АА77"));
        QVERIFY(d.text("date") >= last_date);
        last_date = d.text("date");
        detail_sum += d.number("amount");
    }
    QCOMPARE(detail_sum, first_total);

    // All drivers by name; an inactive driver is absent, one without anything earned is listed with 0.
    deactivate(db, "drivers", driver(db, "Ветров В. В."));
    driver(db, "Яковлев Я. Я.");
    const Record all = db.calculate_all_drivers_salary("2025-03-01", "2025-03-31");
    const QList<Record> list = all.value("drivers").value<QList<Record>>();
    QStringList names;
    for (const Record& r : list)
        names << r.text("driver_name") + "=" + QString::number(r.number("total_income"));
    QCOMPARE(names,
             (QStringList {"Алексеев А. А.=" + QString::number(second_total),
                           "Борисов Б. Б.=" + QString::number(first_total), "Яковлев Я. Я.=0"}));
    const Record summary = all.value("summary").value<Record>();
    // The driver with nothing earned is counted too; the inactive one is not.
    QCOMPARE(summary.integer("drivers_count"), 3);
    // The sum over the drivers, not over the incomes: with two drivers at once an income of 2000
    // gives 4000 here.
    QCOMPARE(summary.number("total_income_all"), first_total + second_total);
    QCOMPARE(summary.number("total_salary_all"), (first_total + second_total) * 0.15);
    QCOMPARE(summary.number("salary_percentage"), 15.0);
}

void StoreDashboardTest::salary_percentage_setting()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 d = driver(db, "Иванов И. И.");
    db.set_setting("salary_percentage", "12.5");
    QCOMPARE(db.calculate_driver_salary(d, "2025-01-01", "2025-12-31").number("salary_percentage"), 12.5);
    db.with_connection([](Connection& c) {
        // With the setting's row gone altogether the rate falls back to 15.
        c.exec("DELETE FROM settings WHERE key = 'salary_percentage'");
        c.commit();
    });
    QCOMPARE(db.salary_percentage(), 15.0);
    // A text that is no number is refused with a clear reason instead of a wrong salary.
    for (const char* bad : {"пятнадцать", "", "15%", "nan"}) {
        db.set_setting("salary_percentage", bad);
        try {
            db.calculate_all_drivers_salary("2025-01-01", "2025-12-31");
            // Reached only if the call did not throw. It ends the test and names the value that
            // was let through.
            QFAIL(bad);
        } catch (const StoreError& e) {
            // Only the beginning of the message is fixed, so the rest of its wording may change.
            QVERIFY(QString::fromUtf8(e.what()).startsWith("Процент зарплаты в настройках не является числом"));
        }
    }
}

void StoreDashboardTest::one_pass_results_match_queries_data()
{
    QTest::addColumn<uint>("seed");
    // Incomes dated as the dialogs date them (the salary then counts by day numbers) or some with a time.
    QTest::addColumn<bool>("plain_income_dates");
    // The seed is part of the row name, so a failing fleet can be built again by running that row
    // alone.
    for (uint seed : {1u, 7u, 42u, 1234u, 99991u})
        QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed << false;
    for (uint seed : {1u, 42u, 99991u})
        QTest::newRow(qPrintable(QString("seed %1, plain income dates").arg(seed))) << seed << true;
}

// The overview's figures read with its list, the all-drivers salary matched in memory and the latest oil
// changes picked in one pass give exactly
// what the plain queries give, on a random fleet with ties, missing values, empty texts and dates that
// carry a time.
void StoreDashboardTest::one_pass_results_match_queries()
{
    QFETCH(uint, seed);
    QFETCH(bool, plain_income_dates);
    TestHome home;
    DatabaseManager& db = home.db();
    // All the data comes from this one generator, so the order of the draws is part of each case.
    // A draw added or removed anywhere below changes everything after it for every seed.
    QRandomGenerator rnd(seed);
    const auto pick = [&](const QVariantList& values) { return values.at(rnd.bounded(values.size())); };
    // A day among the last 60, offsets 0 to 59, with a time of noon added in about one case of
    // eight.
    const auto some_day = [&] {
        const QString d = day(-rnd.bounded(60));
        return rnd.bounded(8) == 0 ? d + " 12:00:00" : d;
    };
    // About a third are whole numbers and the rest sevenths. Such fractions have no exact binary
    // form, so a sum depends in its last bits on the order of adding, which is what the exact
    // comparison further down watches.
    const auto money
        = [&] { return rnd.bounded(3) == 0 ? QVariant(rnd.bounded(5000)) : QVariant(rnd.bounded(1e5) / 7.0); };
    QList<qint64> vehicles, drivers;
    for (int i = 0; i < 6; ++i)
        vehicles << vehicle(db, QString("А%1АА77").arg(100 + i));
    // Drivers 0, 3 and 6 get the same name, which makes sorting by name alone ambiguous.
    for (int i = 0; i < 8; ++i)
        drivers << driver(db, i % 3 == 0 ? QString("Тёзкин Т. Т.") : QString("Водитель %1").arg(i));
    deactivate(db, "drivers", drivers.at(7));
    // Written with plain statements inside one callback and committed once at the end.
    db.with_connection([&](Connection& c) {
        for (int i = 0; i < 40; ++i) {
            const QString start = some_day();
            // The ends cover null, empty text, the very start, and random days that may lie before
            // the start, in which case the assignment matches nothing. OR IGNORE skips a random
            // pair that would break a uniqueness rule instead of stopping the test.
            c.exec("INSERT OR IGNORE INTO driver_vehicle_assignment (driver_id, vehicle_id, assignment_date, "
                   "unassignment_date) VALUES (?, ?, ?, ?)",
                   {drivers.at(rnd.bounded(drivers.size())), vehicles.at(rnd.bounded(vehicles.size())), start,
                    pick({QVariant(), QString(), start, day(-rnd.bounded(30)), day(-rnd.bounded(30)) + " 18:00:00"})});
        }
        for (int i = 0; i < 400; ++i) {
            const QVariant v = rnd.bounded(6) == 0 ? QVariant() : QVariant(vehicles.at(rnd.bounded(vehicles.size())));
            const QString date = plain_income_dates ? day(-rnd.bounded(60)) : some_day();
            // Stamps are built from the date, so incomes of one day tie. Where the date already
            // carries a time, the stamp holds two times and is no regular one.
            c.exec("INSERT INTO incomes (date, income_type, vehicle_id, amount, created_at) VALUES (?, ?, ?, ?, ?)",
                   {date, pick({"Наработка ТС", "Наработка ТС", "Аренда ТС", ""}), v, money(), date + " 08:00:00"});
            // The last category differs from the first only in its capital letter; both ways of
            // reading must treat it alike.
            c.exec("INSERT INTO expenses (date, category, vehicle_id, amount) VALUES (?, ?, ?, ?)",
                   {some_day(), pick({"Дизельное топливо", "Запчасти", "", "дизельное топливо"}), v, money()});
            if (i % 4 == 0) {
                c.exec("INSERT INTO taxes (date, tax_type, amount) VALUES (?, 'НДС', ?)", {some_day(), money()});
                c.exec("INSERT INTO infrastructure_expenses (date, category_id, amount) VALUES (?, ?, ?)",
                       {some_day(), 1 + rnd.bounded(81), money()});
                // The work cost is sometimes null while the parts cost is set, so the two ways of
                // adding them must agree on a missing part.
                c.exec("INSERT INTO maintenance (date, vehicle_id, work_type, work_cost, parts_cost) "
                       "VALUES (?, ?, 'ТО', ?, ?)",
                       {some_day(), vehicles.at(0), pick({QVariant(), 100.5}), money()});
            }
        }
        // Oil changes: several on one day, some with a time, none for the last vehicle.
        for (int i = 0; i < 60; ++i)
            c.exec("INSERT INTO oil_changes (date, vehicle_id, mileage, next_change_km) VALUES (?, ?, ?, ?)",
                   {pick({some_day(), day(-3), day(-3) + " 12:00:00"}), vehicles.at(rnd.bounded(vehicles.size() - 1)),
                    rnd.bounded(300000), pick({8000, 10000, 15000})});
        for (const qint64 v : vehicles)
            c.exec("UPDATE vehicles SET current_mileage = ? WHERE id = ?", {rnd.bounded(300000), v});
        // An id beyond four bytes among rows alike in date and stamp (an imported ledger's numbering).
        for (const QVariant& id : {QVariant(qint64(5000000000)), QVariant()})
            c.exec("INSERT INTO incomes (id, date, income_type, amount, created_at) VALUES (?, ?, 'Аренда ТС', 1, ?)",
                   {id, day(-2), day(-2) + " 08:00:00"});
        c.commit();
    });
    // Its assignments and incomes stay and still count for the salary; it drops out of the oil
    // events and the count of active vehicles.
    deactivate(db, "vehicles", vehicles.at(1));
    // The file's sums come out bit for bit; a server adds the same rows in its own reading order, which
    // may move the last bits (far below a kopeck).
    const auto same = [](double a, double b) {
        return std::memcmp(&a, &b, sizeof a) == 0 || (testing_on_server() && std::abs(a - b) <= 1e-9 * std::abs(a));
    };

    // The oil events take each active vehicle's latest change as the lookup written per vehicle finds it.
    QMap<QString, QString> expected_oil, shown_oil;
    for (const Record& r : db.with_connection([](Connection& c) {
             return c.query(
                 "SELECT v.license_plate, v.current_mileage, o.mileage, o.next_change_km FROM vehicles v "
                 "JOIN oil_changes o ON o.id = (SELECT o2.id FROM oil_changes o2 WHERE o2.vehicle_id = v.id "
                 "ORDER BY o2.date DESC, o2.id DESC LIMIT 1) WHERE v.is_active = 1 ORDER BY v.license_plate");
         })) {
        // Plan minus driven, negative once overrun. Events show the overrun as a positive number,
        // hence the absolute value. The space before the number keeps an expected 2000 from
        // matching the end of a shown 62000.
        const qint64 left = r.integer("mileage") + r.integer("next_change_km") - r.integer("current_mileage");
        expected_oil.insert(r.text("license_plate"), QString(" %1 км").arg(qAbs(left)));
    }
    for (const Record& e : db.get_upcoming_events(7)) {
        if (e.text("description").contains("асл")) // "масла", "Масло"
            shown_oil.insert(e.text("vehicle"), e.text("extra_info"));
    }
    QCOMPARE(shown_oil.keys(), expected_oil.keys());
    // Two of the six are missing: the deactivated one and the last one, which was given no oil
    // change. This also makes sure the 60 random changes reached each of the other active
    // vehicles, so the comparison is not over a thinner fleet than meant.
    QCOMPARE(expected_oil.size(), vehicles.size() - 2);
    for (const QString& plate : expected_oil.keys())
        QVERIFY2(shown_oil.value(plate).endsWith(expected_oil.value(plate)),
                 qPrintable(plate + ": " + shown_oil.value(plate) + " vs" + expected_oil.value(plate)));

    // A period up to today, an older one, a single day, and one wholly in the future where there
    // are no operations.
    for (const auto& period : {std::make_pair(day(-30), day(0)), std::make_pair(day(-59), day(-10)),
                               std::make_pair(day(-5), day(-5)), std::make_pair(day(1), day(9))}) {
        const Record expected = db.get_dashboard_stats(period.first, period.second);
        // One call yields both the figures and the list; they are checked against the two separate
        // calls for the same period.
        const DatabaseManager::Overview overview = db.get_overview(period.first, period.second);
        QCOMPARE(overview.stats.keys(), expected.keys());
        for (const QString& key : expected.keys())
            QVERIFY2(same(overview.stats.number(key), expected.number(key)),
                     qPrintable(key
                                + QString(": %1 vs %2")
                                      .arg(overview.stats.number(key), 0, 'g', 17)
                                      .arg(expected.number(key), 0, 'g', 17)));
        // The list of the same pass against the operations read with the specified query.
        const QList<Record> listed = db.get_recent_operations(period.first, period.second);
        QCOMPARE(overview.operations.size(), listed.size());
        for (int i = 0; i < listed.size(); ++i) {
            const OperationList::Row& row = overview.operations.row(i);
            QCOMPARE(overview.operations.text(row.date), listed.at(i).text("date"));
            QCOMPARE(overview.operations.text(row.type), listed.at(i).text("type"));
            // Position by position, so rows that tie in date and stamp must also come in the same
            // order from both.
            QVERIFY(same(row.amount, listed.at(i).number("amount")));
        }

        // The salary against the counting rule written as one query per driver.
        const QList<Record> reference = db.with_connection([&](Connection& c) {
            // The join gives one row per income and matching assignment, which is why a double
            // assignment counts twice. NULLIF turns an empty end into null and COALESCE then
            // replaces it with a date later than any in use, so both kinds of open end run on. The
            // outer COALESCE gives 0 to a driver without incomes.
            return c.query("SELECT d.id AS driver_id, d.full_name AS driver_name, COALESCE((SELECT SUM(i.amount) "
                           "FROM incomes i JOIN driver_vehicle_assignment a ON a.vehicle_id = i.vehicle_id "
                           "WHERE i.income_type = 'Наработка ТС' AND i.date >= ? AND i.date <= ? "
                           "AND i.date >= a.assignment_date "
                           "AND i.date <= COALESCE(NULLIF(a.unassignment_date, ''), '9999-12-31') "
                           "AND a.driver_id = d.id), 0) AS total_income "
                           "FROM drivers d WHERE d.is_active = 1 ORDER BY d.full_name",
                           {period.first, period.second});
        });
        const QList<Record> salaries
            = db.calculate_all_drivers_salary(period.first, period.second).value("drivers").value<QList<Record>>();
        QCOMPARE(salaries.size(), reference.size());
        for (int i = 0; i < salaries.size(); ++i) {
            // Three drivers share one name, so comparing ids by position checks the order among
            // equal names as well.
            QCOMPARE(salaries[i].integer("driver_id"), reference[i].integer("driver_id"));
            QVERIFY2(same(salaries[i].number("total_income"), reference[i].number("total_income")),
                     qPrintable(QString("%1: %2 vs %3")
                                    .arg(salaries[i].text("driver_name"))
                                    .arg(salaries[i].number("total_income"), 0, 'g', 17)
                                    .arg(reference[i].number("total_income"), 0, 'g', 17)));
        }
    }
}

// Runs without a graphical application, so the tests need no display. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(StoreDashboardTest)
#include "store_dashboard_test.moc"
