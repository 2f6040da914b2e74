// The finance ledgers in the store: filters of the listings ("Все", bounds, limits), the incomes summary,
// the category lists, the diesel figure, the taxes sum, and the infrastructure articles and expenses.
#include "store/categories.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/infra_category_type.h"
#include "support/test_home.h"

#include <QtTest>

namespace {

// Keeps the order of the rows, so one comparison against a list of texts checks both which rows
// came back and how they were sorted. Each fixture gives its rows distinct descriptions for this.
QStringList descriptions(const QList<Record>& rows)
{
    QStringList out;
    for (const Record& r : rows)
        out << r.text("description");
    return out;
}

// Counts from 2025-01-01: day(0) is that date, day(100) is 2025-04-11 and day(102) is 2025-04-13.
// The text has the form in which the tests store dates, and in that form text order is date order.
QString day(int offset)
{
    return QDate(2025, 1, 1).addDays(offset).toString("yyyy-MM-dd");
}

// The two vehicle ledgers differ only in their table and category column.
struct Ledger
{
    // Goes to add_record as the table to write, and also decides in list() and totals() which pair
    // of readers is called.
    const char* table;
    // Used as a field name when rows are added, so it must be the exact column of the table beside
    // it.
    const char* category_column;
};
// Tests that loop over this run their whole fixture once per ledger in the same database. The rows
// of the first pass do not disturb the second, because each pass writes and reads its own table.
const Ledger kVehicleLedgers[] = {{"incomes", "income_type"}, {"expenses", "category"}};

// Sends the same filters to the reader of the given ledger. The name is wrapped in a QString
// because == on two char pointers would compare addresses. Any table other than "incomes" goes to
// the expenses, so a third ledger would need a branch here and in totals().
QList<Record> list(DatabaseManager& db, const Ledger& ledger, const QString& start, const QString& end,
                   const QVariant& vehicle, const QString& category, int limit)
{
    if (QString(ledger.table) == "incomes")
        return db.get_incomes(start, end, vehicle, category, limit);
    return db.get_expenses(start, end, vehicle, category, limit);
}

// Takes the filters of list() without the limit, since totals cover all matching rows however many
// are listed.
Record totals(DatabaseManager& db, const Ledger& ledger, const QString& start, const QString& end,
              const QVariant& vehicle, const QString& category)
{
    if (QString(ledger.table) == "incomes")
        return db.get_incomes_totals(start, end, vehicle, category);
    return db.get_expenses_totals(start, end, vehicle, category);
}

} // namespace

// Qt Test calls a slot once for each row of its _data partner, and a TestHome made in the body
// lasts for that one call. Expected counts and sums therefore start from an empty ledger each
// time, and no test depends on the order of the slots.
class StoreFinanceTest : public QObject
{
    Q_OBJECT

private slots:
    void vehicle_ledger_filters_data();
    void vehicle_ledger_filters();
    void listings_keep_the_latest_rows();
    void search_data();
    void search();
    void search_in_every_record_kind();
    void incomes_summary_over_the_period();
    void taxes_period_and_sum();
    void category_parsing_data();
    void category_parsing();
    void category_lists_from_settings();
    void diesel_is_exact_text();
    void infra_category_type();
    void infrastructure_articles();
    void infrastructure_expenses_filters();
    void infrastructure_summary_and_total();
    void infrastructure_expense_needs_an_article();
};

// Vehicle ids do not exist yet when these rows are built, so the vehicle column carries words that
// the test turns into ids or filter values after it has added the vehicles.
void StoreFinanceTest::vehicle_ledger_filters_data()
{
    // Fixture (see the test): A on 03-01 "Первый", none on 03-15 "Второй", B on 03-31 "Третий",
    // A on 04-01 "Четвёртый"; categories X, Y, X, Z.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("vehicle"); // "A", "B", "Все", "" (no value) or "empty text"
    QTest::addColumn<QString>("category");
    QTest::addColumn<QStringList>("expected");
    // Latest date first, the reverse of the order in which the test inserts the rows.
    const QStringList all {"Четвёртый", "Третий", "Второй", "Первый"};
    QTest::newRow("no filters") << ""
                                << ""
                                << ""
                                << "" << all;
    QTest::newRow("Все everywhere") << ""
                                    << ""
                                    << "Все"
                                    << "Все" << all;
    QTest::newRow("empty vehicle text") << ""
                                        << ""
                                        << "empty text"
                                        << "" << all;
    // Both bounds fall on dates that have a row, so a strict comparison on either side would lose
    // "Второй" or "Третий".
    QTest::newRow("bounds inclusive") << "2025-03-15"
                                      << "2025-03-31"
                                      << ""
                                      << "" << QStringList {"Третий", "Второй"};
    QTest::newRow("only start") << "2025-03-31"
                                << ""
                                << ""
                                << "" << QStringList {"Четвёртый", "Третий"};
    QTest::newRow("only end") << ""
                              << "2025-03-01"
                              << ""
                              << "" << QStringList {"Первый"};
    // Reversed bounds are neither swapped nor refused: no date can satisfy both, so the list is
    // empty and the totals must read 0 and 0.0.
    QTest::newRow("start after end") << "2025-04-01"
                                     << "2025-03-01"
                                     << ""
                                     << "" << QStringList {};
    QTest::newRow("vehicle") << ""
                             << ""
                             << "A"
                             << "" << QStringList {"Четвёртый", "Первый"};
    QTest::newRow("category") << ""
                              << ""
                              << "Все"
                              << "X" << QStringList {"Третий", "Первый"};
    QTest::newRow("vehicle and category") << ""
                                          << ""
                                          << "B"
                                          << "X" << QStringList {"Третий"};
    // The fixture has "X" but no "x": the category filter compares exact text, unlike the search,
    // which ignores case.
    QTest::newRow("category no row has") << ""
                                         << ""
                                         << ""
                                         << "x" << QStringList {};
}

void StoreFinanceTest::vehicle_ledger_filters()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, vehicle);
    QFETCH(QString, category);
    QFETCH(QStringList, expected);

    TestHome home;
    auto& db = home.db();
    const qint64 a = db.add_record("vehicles", {{"license_plate", "А111АА77"}, {"brand", "КАМАЗ"}, {"model", "5490"}});
    const qint64 b = db.add_record("vehicles", {{"license_plate", "В222ВВ77"}, {"brand", "МАЗ"}, {"model", "6430"}});
    // Three values must all mean "no vehicle filter": the word "Все", a valid QVariant holding
    // empty text, and an invalid QVariant. The last one is the fallback, which the rows with an
    // empty vehicle column reach.
    const QVariant vehicle_arg = vehicle == "A" ? QVariant(a)
        : vehicle == "B"                        ? QVariant(b)
        : vehicle == "Все"                      ? QVariant(QString("Все"))
        : vehicle == "empty text"               ? QVariant(QString(""))
                                                : QVariant();
    for (const Ledger& ledger : kVehicleLedgers) {
        // Goes through the general add_record because the table and the category column vary with
        // the ledger. Without a vehicle the field is left out altogether instead of being passed
        // as an empty value.
        const auto add = [&](const QString& date, const QVariant& v, const QString& cat, const QString& text) {
            FieldMap f {{"date", date}, {ledger.category_column, cat}, {"amount", 100.0}, {"description", text}};
            if (v.isValid())
                f.set("vehicle_id", v);
            db.add_record(ledger.table, f);
        };
        add("2025-03-01", a, "X", "Первый");
        add("2025-03-15", QVariant(), "Y", "Второй");
        add("2025-03-31", b, "X", "Третий");
        add("2025-04-01", a, "Z", "Четвёртый");
        // The limit of 20 is well above the four rows, so only the filters can shorten the list.
        QCOMPARE(descriptions(list(db, ledger, start, end, vehicle_arg, category, 20)), expected);
        // The totals count and add exactly the rows the same filters list.
        const Record sums = totals(db, ledger, start, end, vehicle_arg, category);
        QCOMPARE(sums.integer("count"), qint64(expected.size()));
        // Every row has the amount 100.0, so the sum follows from the number of expected rows:
        // 400.0 without filters, 200.0 for vehicle A, 0.0 when nothing matches.
        QCOMPARE(sums.number("total"), 100.0 * expected.size());
    }
}

// Each search text runs against both ledgers. The three rows differ in plate, category and
// description, so the description that comes back tells which row matched.
void StoreFinanceTest::search_data()
{
    // Fixture (see the test): "Рейс в Москву" on А111АА77 under "Аренда ТС"; "скидка 5%_x" without a
    // vehicle under "Прочие доходы"; "ремонт WABCO" on В222ВВ77 under "Наработка ТС".
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("found");
    const QStringList all {"ремонт WABCO", "скидка 5%_x", "Рейс в Москву"};
    // Spaces alone are trimmed to nothing and count as no search, so every row is listed.
    QTest::newRow("blank") << "   " << all;
    // SQLite's own LIKE and lower() fold only ASCII letters by default. The Cyrillic rows here
    // fail if the search relies on them, while the "wabco" row would still pass.
    QTest::newRow("lower case finds a capitalised word") << "москв" << QStringList {"Рейс в Москву"};
    QTest::newRow("upper case finds a lower-case word") << "РЕМОНТ" << QStringList {"ремонт WABCO"};
    QTest::newRow("Latin letters either case") << "wabco" << QStringList {"ремонт WABCO"};
    QTest::newRow("plate, typed in lower case") << "а111" << QStringList {"Рейс в Москву"};
    QTest::newRow("category") << "аренда" << QStringList {"Рейс в Москву"};
    QTest::newRow("surrounding spaces") << "  в222  " << QStringList {"ремонт WABCO"};
    QTest::newRow("percent matches itself") << "5%" << QStringList {"скидка 5%_x"};
    // Read as wildcards, these two characters would match any text of at least one character.
    // Taken literally they occur only in "5%_x", so exactly one row may come back.
    QTest::newRow("underscore matches itself") << "%_" << QStringList {"скидка 5%_x"};
    QTest::newRow("percent alone is no wildcard") << "%" << QStringList {"скидка 5%_x"};
    // None of the fixture's texts contains this character, so typed alone it must find nothing and
    // must not upset the pattern it is placed in.
    QTest::newRow("escape character typed") << "!" << QStringList {};
    QTest::newRow("quotes and SQL stay text") << "'; DELETE FROM incomes; --" << QStringList {};
    QTest::newRow("nothing matches") << "Казань" << QStringList {};
}

// The search finds its text in the category, the description or the plate, in SQL with bound values; the
// totals count exactly the rows it lists.
void StoreFinanceTest::search()
{
    QFETCH(QString, search);
    QFETCH(QStringList, found);
    TestHome home;
    auto& db = home.db();
    const qint64 a = db.add_record("vehicles", {{"license_plate", "А111АА77"}, {"brand", "КАМАЗ"}, {"model", "5490"}});
    const qint64 b = db.add_record("vehicles", {{"license_plate", "В222ВВ77"}, {"brand", "МАЗ"}, {"model", "6430"}});
    for (const Ledger& ledger : kVehicleLedgers) {
        const auto add = [&](const QString& date, const QVariant& v, const QString& cat, const QString& text) {
            FieldMap f {{"date", date}, {ledger.category_column, cat}, {"amount", 10.0}, {"description", text}};
            if (v.isValid())
                f.set("vehicle_id", v);
            db.add_record(ledger.table, f);
        };
        add("2025-03-01", a, "Аренда ТС", "Рейс в Москву");
        add("2025-03-02", QVariant(), "Прочие доходы", "скидка 5%_x");
        add("2025-03-03", b, "Наработка ТС", "ремонт WABCO");
        // The period covers all three dates and the limit of 100 exceeds the rows, so the search
        // text alone decides what is listed. The comparison with == is on text because one side is
        // a QString.
        const QList<Record> rows = ledger.table == QString("incomes")
            ? db.get_incomes("2025-03-01", "2025-03-31", QVariant(), QString(), 100, search)
            : db.get_expenses("2025-03-01", "2025-03-31", QVariant(), QString(), 100, search);
        QCOMPARE(descriptions(rows), found);
        const Record sums = ledger.table == QString("incomes")
            ? db.get_incomes_totals("2025-03-01", "2025-03-31", QVariant(), QString(), search)
            : db.get_expenses_totals("2025-03-01", "2025-03-31", QVariant(), QString(), search);
        QCOMPARE(sums.integer("count"), qint64(found.size()));
    }
    // Checked after every search text, including the one that spells out a DELETE on this table:
    // the three incomes must still be there. The expenses of the second pass lie in another table
    // and do not count.
    QCOMPARE(db.get_incomes().size(), 3);
}

// Each record kind's listing takes the search with its other filters.
void StoreFinanceTest::search_in_every_record_kind()
{
    TestHome home;
    auto& db = home.db();
    db.add_driver({{"full_name", "Петров Иван"}, {"phone", "+7 (999) 123-45-67"}});
    db.add_driver({{"full_name", "Сидоров Олег"}});
    // The id is fetched through the search itself, so a search that misses "Петров" when typed in
    // lower case already breaks the test here.
    const qint64 driver = db.get_all_drivers("петров").first().integer("id");
    // Giving a driver with the new vehicle also creates an assignment: the search for "иван" in
    // the assignments below finds one although none is added directly. The second vehicle has no
    // driver, hence no assignment for "в222".
    const qint64 a
        = db.add_vehicle({{"license_plate", "А111АА77"}, {"brand", "КАМАЗ"}, {"model", "5490"}, {"driver_id", driver}});
    const qint64 b = db.add_vehicle({{"license_plate", "В222ВВ77"}, {"brand", "МАЗ"}, {"model", "6430"}});
    db.add_tax({{"date", "2025-03-01"}, {"tax_type", "НДС"}, {"amount", 1.0}, {"description", "за февраль"}});
    db.add_tax({{"date", "2025-03-02"}, {"tax_type", "Земельный налог"}, {"amount", 2.0}, {"description", ""}});
    db.add_maintenance({{"vehicle_id", a}, {"date", "2025-03-01"}, {"work_type", "Ремонт"}, {"executor", "ИП Орлов"}});
    db.add_maintenance({{"vehicle_id", b}, {"date", "2025-03-02"}, {"work_type", "Мойка"}});
    db.add_oil_change({{"vehicle_id", a},
                       {"date", "2025-03-01"},
                       {"mileage", 1000},
                       {"next_change_km", 38000},
                       {"notes", "масло Лукойл"}});
    db.add_oil_change({{"vehicle_id", b}, {"date", "2025-03-02"}, {"mileage", 1000}, {"next_change_km", 38000}});
    db.add_equipment({{"item_name", "Домкрат 10 т"}, {"vehicle_id", b}});
    db.add_equipment({{"item_name", "Огнетушитель"}});
    // The result is an optional that must hold a value before it is dereferenced. The articles
    // have to exist first because each expense refers to one by id.
    const qint64 roof = *db.add_infrastructure_category("building", "Ремонт кровли");
    const qint64 coal = *db.add_infrastructure_category("purchase", "Уголь");
    db.add_infrastructure_expense(
        {{"date", "2025-03-01"}, {"category_id", roof}, {"amount", 5.0}, {"description", ""}});
    db.add_infrastructure_expense(
        {{"date", "2025-03-02"}, {"category_id", coal}, {"amount", 7.0}, {"description", ""}});

    QCOMPARE(db.get_all_drivers("123-45").size(), 1);
    QCOMPARE(db.get_all_drivers().size(), 2);
    QCOMPARE(db.get_all_vehicles("ПЕТРОВ").first().text("license_plate"), QString("А111АА77")); // by driver
    // The text may stand anywhere in a word, which is why the brand "КАМАЗ" is found as well.
    QCOMPARE(db.get_all_vehicles("маз").size(), 2); // "МАЗ" and "КАМАЗ"
    QCOMPARE(db.get_assignments("иван").size(), 1);
    QCOMPARE(db.get_assignments("в222").size(), 0);
    QCOMPARE(db.get_taxes("", "", 100, "февраль").first().text("tax_type"), QString("НДС"));
    // Only the second tax matches, through its type since its description is empty, so the totals
    // are one row and its amount of 2.0.
    QCOMPARE(db.get_taxes_totals("", "", "земельный"), (Record {{"count", 1}, {"total", 2.0}}));
    QCOMPARE(db.get_maintenance(QVariant(), QVariant(), 100, "орлов").size(), 1);
    QCOMPARE(db.get_maintenance(b, QVariant(), 100, "орлов").size(), 0); // with the vehicle filter
    QCOMPARE(db.get_oil_changes(QVariant(), 100, "лукойл").first().integer("vehicle_id"), a);
    // The item is found by the plate of the vehicle it belongs to. The other item has no vehicle
    // and must not match.
    QCOMPARE(db.get_equipment(QVariant(), QVariant(), QVariant(), "в222").first().text("item_name"),
             QString("Домкрат 10 т"));
    // Both expenses have empty descriptions, so this match can only come from the name of the
    // article, "Ремонт кровли". The 0 before the search text is the limit, meaning no limit.
    QCOMPARE(db.get_infrastructure_expenses("", "", "", QVariant(), 0, "КРОВЛ").size(), 1);
    QCOMPARE(db.get_infrastructure_totals("", "", "", "уголь"), (Record {{"count", 1}, {"total", 7.0}}));
}

void StoreFinanceTest::listings_keep_the_latest_rows()
{
    TestHome home;
    auto& db = home.db();
    const qint64 v = db.add_record("vehicles", {{"license_plate", "А111АА77"}, {"brand", "КАМАЗ"}, {"model", "5490"}});
    // Three rows more than the limit of 100, each with its number as description, so the ends of a
    // cut list show which rows were dropped.
    for (int i = 0; i < 103; ++i) {
        db.add_income({{"date", day(i)},
                       {"income_type", "Наработка ТС"},
                       {"vehicle_id", v},
                       {"amount", 1.0},
                       {"description", QString::number(i)}});
        db.add_expense(
            {{"date", day(i)}, {"category", "Запчасти"}, {"amount", 1.0}, {"description", QString::number(i)}});
        db.add_tax({{"date", day(i)}, {"tax_type", "НДС"}, {"amount", 1.0}, {"description", QString::number(i)}});
    }
    // All three ledgers are read with the same limit and held to the same expectations, though
    // only the incomes carry a vehicle.
    const QList<QList<Record>> listings
        = {db.get_incomes(QString(), QString(), QVariant(), QString(), 100),
           db.get_expenses(QString(), QString(), QVariant(), QString(), 100), db.get_taxes(QString(), QString(), 100)};
    for (const QList<Record>& rows : listings) {
        QCOMPARE(rows.size(), 100);
        QCOMPARE(rows.first().text("description"), QString("102"));
        // Rows 102 down to 3 make exactly 100, so the three oldest, 0 to 2, are the ones left out.
        // A limit applied before the sorting would keep the wrong end.
        QCOMPARE(rows.last().text("description"), QString("3"));
    }
    // A limit of 0 lists every row; the totals count them all whatever is listed.
    QCOMPARE(db.get_incomes(QString(), QString(), QVariant(), QString(), 0).size(), 103);
    QCOMPARE(db.get_taxes(QString(), QString(), 0).size(), 103);
    QCOMPARE(db.get_expenses_totals(QString(), QString(), QVariant(), QString()).integer("count"), 103);
    // An open end takes everything from day 100 on: rows 100, 101 and 102, each with the amount
    // 1.0.
    QCOMPARE(db.get_taxes_totals(day(100), QString()), (Record {{"count", 3}, {"total", 3.0}}));
    // The default limits of the operations.
    QCOMPARE(db.get_incomes().size(), 20);
    QCOMPARE(db.get_taxes().size(), 100);

    // A deactivated vehicle's plate still shows with its incomes.
    run_sql(home.db_path(), QString("UPDATE vehicles SET is_active = 0 WHERE id = %1").arg(v));
    QCOMPARE(db.get_incomes().first().text("license_plate"), QString("А111АА77"));
    // These expenses were stored without a vehicle. They must still be listed, with a null plate,
    // so the lookup of the plate may not drop rows that have no vehicle.
    QVERIFY(db.get_expenses().first().is_null("license_plate"));
}

void StoreFinanceTest::incomes_summary_over_the_period()
{
    TestHome home;
    auto& db = home.db();
    db.add_income({{"date", "2025-03-01"}, {"income_type", "Аренда ТС"}, {"amount", 100.0}, {"description", ""}});
    db.add_income({{"date", "2025-03-10"}, {"income_type", "Наработка ТС"}, {"amount", 70.5}, {"description", ""}});
    db.add_income({{"date", "2025-03-31"}, {"income_type", "Наработка ТС"}, {"amount", 70.0}, {"description", ""}});
    db.add_income({{"date", "2025-04-01"}, {"income_type", "Прочие доходы"}, {"amount", 999.0}, {"description", ""}});

    // The income of 999.0 on 04-01 lies one day past the end. If it leaked in, there would be a
    // third group, and the largest.
    const QList<Record> groups = db.get_incomes_summary("2025-03-01", "2025-03-31");
    QCOMPARE(groups.size(), 2);
    // The income type is returned under the name "category", whatever the column is called in the
    // table, and the order of the keys is checked too.
    QCOMPARE(groups[0].keys(), (QStringList {"category", "count", "total"}));
    QCOMPARE(groups[0].text("category"), QString("Наработка ТС"));
    QCOMPARE(groups[0].integer("count"), 2);
    // 70.5 + 70.0 = 140.5, which puts this group before "Аренда ТС" with 100.0, although that one
    // was inserted first and comes first in the alphabet.
    QCOMPARE(groups[0].number("total"), 140.5);
    QCOMPARE(groups[1].text("category"), QString("Аренда ТС"));
    QCOMPARE(db.get_incomes_summary().size(), 3);
    QVERIFY(db.get_incomes_summary("2025-04-02", "2025-03-01").isEmpty());
}

void StoreFinanceTest::taxes_period_and_sum()
{
    TestHome home;
    auto& db = home.db();
    // SUM over no rows is NULL in SQL, so the empty ledger checks that the caller still gets the
    // number 0.0.
    QCOMPARE(db.get_taxes_sum(), 0.0);
    db.add_tax({{"date", "2025-03-31"}, {"tax_type", "НДС"}, {"amount", 1000.25}, {"description", "на конец"}});
    db.add_tax({{"date", "2025-04-01"}, {"tax_type", "НДС"}, {"amount", 5.0}, {"description", "после"}});
    db.add_tax({{"date", "2025-03-01"}, {"tax_type", "Земельный налог"}, {"amount", 10.0}, {"description", "начало"}});

    // The tax of 03-01 was inserted last yet is listed last, which shows that the rows are sorted
    // by date and not by the latest insert.
    QCOMPARE(descriptions(db.get_taxes("2025-03-01", "2025-03-31")), (QStringList {"на конец", "начало"}));
    // Both taxes lie exactly on a bound and both count: 1000.25 + 10.0 = 1010.25. The 5.0 of the
    // next day is left out here and included in the sum without a period.
    QCOMPARE(db.get_taxes_sum("2025-03-01", "2025-03-31"), 1010.25);
    QCOMPARE(db.get_taxes_sum(), 1015.25);
    QCOMPARE(db.get_taxes_sum("2025-05-01", "2025-05-31"), 0.0);
    QVERIFY(db.get_taxes("2025-04-01", "2025-03-01").isEmpty());
}

// Pieces are trimmed but never dropped, so a text with n commas always gives n + 1 names, some of
// them possibly empty.
void StoreFinanceTest::category_parsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("plain") << "Наработка ТС,Аренда ТС" << QStringList {"Наработка ТС", "Аренда ТС"};
    QTest::newRow("blanks trimmed") << "  Наработка ТС ,\tАренда ТС  " << QStringList {"Наработка ТС", "Аренда ТС"};
    QTest::newRow("two commas in a row") << "a,b,,c" << QStringList {"a", "b", "", "c"};
    QTest::newRow("trailing comma") << "a," << QStringList {"a", ""};
    QTest::newRow("blank piece") << "a, ,b" << QStringList {"a", "", "b"};
    // No comma means one piece, so empty text gives a list with one empty name and not an empty
    // list. The settings test below relies on the same rule.
    QTest::newRow("empty text") << "" << QStringList {""};
}

void StoreFinanceTest::category_parsing()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QCOMPARE(categories::parse(text), names);
    // "Все" is put in front without touching the names, so empty ones survive here as well.
    QCOMPARE(categories::with_all(names), QStringList {"Все"} + names);
}

void StoreFinanceTest::category_lists_from_settings()
{
    TestHome home;
    auto& db = home.db();
    using Reader = QStringList (DatabaseManager::*)() const;
    // One row per category list: the settings key, the two readers that depend on it, and the
    // names expected while the setting has its default or is missing. Pointers to member functions
    // let a single loop cover all three lists.
    struct Case
    {
        const char* key;
        Reader list;
        Reader with_all;
        // The order counts, since the lists are compared element by element.
        QStringList builtin;
    };
    const Case cases[] = {
        {"income_categories",
         &DatabaseManager::get_income_categories,
         &DatabaseManager::get_income_categories_with_all,
         {"Наработка ТС", "Аренда ТС", "Прочие доходы"}},
        {"expense_categories",
         &DatabaseManager::get_expense_categories,
         &DatabaseManager::get_expense_categories_with_all,
         {"Дизельное топливо", "Автошины", "Масла и жидкости", "Запчасти", "Шиномонтаж", "Навигация", "Моторист",
          "Автоэлектрик", "Прочие расходы", "Техобслуживание"}},
        {"tax_categories",
         &DatabaseManager::get_tax_categories,
         &DatabaseManager::get_tax_categories_with_all,
         {"Транспортный налог", "Налог на прибыль", "НДС", "Налог на имущество", "Земельный налог", "Прочие налоги"}},
    };
    for (const Case& c : cases) {
        QCOMPARE((db.*c.list)(), c.builtin); // the default setting equals the built-in list
        db.set_setting(c.key, "Первая, Вторая,,Четвёртая");
        // The new list must show right after the setting is written, with blanks trimmed and the
        // double comma kept as an empty name.
        QCOMPARE((db.*c.list)(), (QStringList {"Первая", "Вторая", "", "Четвёртая"}));
        QCOMPARE((db.*c.with_all)(), (QStringList {"Все", "Первая", "Вторая", "", "Четвёртая"}));
        // An emptied setting is one empty name, not the built-in list.
        db.set_setting(c.key, "");
        QCOMPARE((db.*c.list)(), QStringList {""});
        // The row is removed past the DatabaseManager. The next read must fall back to the
        // built-in list, so a reader that kept the earlier value in memory would fail here.
        run_sql(home.db_path(), QString("DELETE FROM settings WHERE key = '%1'").arg(c.key));
        QCOMPARE((db.*c.list)(), c.builtin);
    }
}

void StoreFinanceTest::diesel_is_exact_text()
{
    TestHome home;
    auto& db = home.db();
    QCOMPARE(db.get_diesel_expense("2025-03-01", "2025-03-31"), 0.0);
    // Stores an expense without a vehicle: the diesel figure depends only on date and category.
    const auto add = [&](const QString& date, const QString& category, double amount) {
        db.add_expense({{"date", date}, {"category", category}, {"amount", amount}, {"description", ""}});
    };
    add("2025-03-01", "Дизельное топливо", 100.0);
    add("2025-03-31", "Дизельное топливо", 20.5);
    add("2025-04-01", "Дизельное топливо", 1000.0);
    // This name differs in the case of one letter and the next by a trailing space. Both are dated
    // inside the period, so a comparison that folded case or trimmed would add 7.0 for each.
    add("2025-03-10", "дизельное топливо", 7.0);
    add("2025-03-10", "Дизельное топливо ", 7.0);
    add("2025-03-10", "Автошины", 7.0);
    // 100.0 + 20.5 = 120.5, from the rows on the first and last day of the period. The 1000.0
    // dated one day later stays out.
    QCOMPARE(db.get_diesel_expense("2025-03-01", "2025-03-31"), 120.5);
    QCOMPARE(db.get_diesel_expense("2025-05-01", "2025-05-31"), 0.0);
}

void StoreFinanceTest::infra_category_type()
{
    QCOMPARE(InfraCategoryType::members().size(), 3);
    QCOMPARE(InfraCategoryType::SALARY.code(), QString("salary"));
    QCOMPARE(InfraCategoryType::SALARY.display_name(), QString("Зарплата сотрудников"));
    QVERIFY(InfraCategoryType::get_by_code("building") == InfraCategoryType::BUILDING);
    // Codes are matched with their exact case, and an unknown code gives an empty result that the
    // caller has to check before use.
    QVERIFY(!InfraCategoryType::get_by_code("Salary"));
    QCOMPARE(InfraCategoryType::get_display_name("purchase"), QString("Покупки на содержание ремонт"));
    // For a code that is not among the members the display name is the code itself, so a row with
    // an unexpected type still shows some text.
    QCOMPARE(InfraCategoryType::get_display_name("garage"), QString("garage"));
    // The entry "Все" comes before the three members and uses the same word as code and label,
    // which is why the filters must understand it as a code. The order here is fixed and differs
    // from the listings of articles, where "building" comes first.
    const QList<QPair<QString, QString>> combo {{"Все", "Все"},
                                                {"purchase", "Покупки на содержание ремонт"},
                                                {"salary", "Зарплата сотрудников"},
                                                {"building", "Содержание зданий и территории"}};
    QCOMPARE(InfraCategoryType::get_all_for_combo(), combo);
    TestHome home;
    QCOMPARE(home.db().get_infrastructure_category_types(), combo);
    QCOMPARE(home.db().get_category_type_display_name("building"), QString("Содержание зданий и территории"));
}

void StoreFinanceTest::infrastructure_articles()
{
    TestHome home;
    auto& db = home.db();
    // A connection of the test's own to the same file, used to count and change articles without
    // going through the methods under test.
    Connection c(home.db_path());
    const auto article_count = [&] { return c.scalar("SELECT COUNT(*) FROM infrastructure_categories").toInt(); };
    // The store already contains articles, "Цемент" and "Бухгалтер" among them, so the counts
    // below are relative to this one.
    const int before = article_count();

    // An existing article: nothing is inserted, its id comes back.
    const QVariant cement = c.scalar("SELECT id FROM infrastructure_categories WHERE name = 'Цемент'");
    // Wrapped in an optional because QCOMPARE needs the same type on both sides.
    QCOMPARE(db.add_infrastructure_category("purchase", "Цемент"), std::optional<qint64>(cement.toLongLong()));
    QCOMPARE(article_count(), before);
    // The same name in lower case, or under another type, is another article.
    const auto lower = db.add_infrastructure_category("purchase", "цемент");
    QVERIFY(lower && *lower != cement.toLongLong());
    // Type and name together identify an article: "Цемент" exists under "purchase", yet here it is
    // a new one.
    QVERIFY(db.add_infrastructure_category("salary", "Цемент"));
    QCOMPARE(article_count(), before + 2);

    // Active articles only, by name within a type; by type code then name across types.
    const auto added = db.add_infrastructure_category("salary", "Агроном");
    c.exec("UPDATE infrastructure_categories SET is_active = 0 WHERE name = 'Бухгалтер'");
    const QList<Record> salary = db.get_infrastructure_categories_by_type("salary");
    // "Агроном" was added last but comes first by name, so the order of insertion cannot explain
    // the result.
    QCOMPARE(salary.first().value("id").toLongLong(), *added);
    QStringList names;
    for (const Record& r : salary)
        names << r.text("name");
    QVERIFY(!names.contains("Бухгалтер"));
    QStringList sorted = names;
    // QString's < compares code units and ignores the locale. For names without surrogate pairs
    // this is the same order as SQLite's default comparison of bytes, so the two sorts agree.
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(names, sorted);

    const QList<Record> all = db.get_infrastructure_categories();
    QCOMPARE(db.get_infrastructure_categories("Все").size(), all.size());
    // Three articles were added, "цемент", "Цемент" under "salary" and "Агроном", and one was
    // switched off, "Бухгалтер".
    QCOMPARE(all.size(), before + 3 - 1);
    QCOMPARE(all.first().text("category_type"), QString("building"));
    QCOMPARE(all.last().text("category_type"), QString("salary"));
    QCOMPARE(db.get_infrastructure_categories("salary").size(), salary.size());
}

void StoreFinanceTest::infrastructure_expenses_filters()
{
    TestHome home;
    auto& db = home.db();
    const qint64 coal = *db.add_infrastructure_category("purchase", "Уголь");
    const qint64 guard = *db.add_infrastructure_category("salary", "Сторож");
    // Gives the expense only the id of its article. The type and name of the article that the
    // listings return are not written here.
    const auto add = [&](const QString& date, qint64 article, double amount, const QString& text) {
        db.add_infrastructure_expense(
            {{"date", date}, {"category_id", article}, {"amount", amount}, {"description", text}});
    };
    add("2025-03-01", coal, 10.0, "уголь 1");
    add("2025-03-31", guard, 20.0, "сторож");
    add("2025-04-01", coal, 30.0, "уголь 2");

    QCOMPARE(descriptions(db.get_infrastructure_expenses("2025-03-01", "2025-03-31")),
             (QStringList {"сторож", "уголь 1"}));
    // The filter is on the type of the article, which brings back both coal expenses, the latest
    // first.
    QCOMPARE(descriptions(db.get_infrastructure_expenses("", "", "purchase")), (QStringList {"уголь 2", "уголь 1"}));
    QCOMPARE(db.get_infrastructure_expenses("", "", "Все").size(), 3);
    QCOMPARE(descriptions(db.get_infrastructure_expenses("", "", "", guard)), QStringList {"сторож"});
    // Only a positive limit applies.
    QCOMPARE(db.get_infrastructure_expenses("", "", "", QVariant(), 2).size(), 2);
    QCOMPARE(db.get_infrastructure_expenses("", "", "", QVariant(), 0).size(), 3);
    QCOMPARE(db.get_infrastructure_expenses("", "", "", QVariant(), -1).size(), 3);

    // The latest date comes first, so this is "уголь 2" of 04-01, booked on the coal article.
    const Record first = db.get_infrastructure_expenses().first();
    QCOMPARE(first.text("category_type"), QString("purchase"));
    QCOMPARE(first.text("category_name"), QString("Уголь"));
    const std::optional<Record> by_id = db.get_infrastructure_expense_by_id(first.integer("id"));
    QVERIFY(by_id);
    // Reading by id must give the same fields and values as the listing, so both can feed the same
    // code.
    QCOMPARE(*by_id, first);
    QVERIFY(!db.get_infrastructure_expense_by_id(9999));

    db.update_infrastructure_expense(first.integer("id"), {{"category_id", guard}, {"amount", 31.0}});
    // Only the article was changed, yet the type moves from "purchase" to "salary": it is looked
    // up through the article and not kept with the expense.
    QCOMPARE(db.get_infrastructure_expense_by_id(first.integer("id"))->text("category_type"), QString("salary"));
    db.delete_infrastructure_expense(first.integer("id"));
    QCOMPARE(db.get_infrastructure_expenses().size(), 2);
}

void StoreFinanceTest::infrastructure_summary_and_total()
{
    TestHome home;
    auto& db = home.db();
    QCOMPARE(db.get_infrastructure_total(), 0.0);
    const qint64 coal = *db.add_infrastructure_category("purchase", "Уголь");
    const qint64 guard = *db.add_infrastructure_category("salary", "Сторож");
    const qint64 roof = *db.add_infrastructure_category("building", "Ремонт кровли");
    const auto add = [&](const QString& date, qint64 article, double amount) {
        db.add_infrastructure_expense(
            {{"date", date}, {"category_id", article}, {"amount", amount}, {"description", ""}});
    };
    add("2025-03-01", coal, 10.0);
    add("2025-03-02", coal, 15.0);
    add("2025-03-31", guard, 40.0);
    add("2025-04-01", roof, 100.0);

    const QList<Record> groups = db.get_infrastructure_summary("2025-03-01", "2025-03-31");
    // "building" has an article but no expense in March, so it gets no group at all instead of one
    // with zeros.
    QCOMPARE(groups.size(), 2);
    // The larger sum leads: one salary expense of 40.0 comes before two purchases that add up to
    // 25.0, so the groups are not ordered by count.
    QCOMPARE(
        groups[0],
        (Record {{"category_type", "salary"}, {"type_name", "Зарплата сотрудников"}, {"count", 1}, {"total", 40.0}}));
    QCOMPARE(groups[1].text("type_name"), QString("Покупки на содержание ремонт"));
    QCOMPARE(groups[1].integer("count"), 2);
    // 10.0 + 15.0 + 40.0 = 65.0. The roof's 100.0, dated one day after the period, appears only in
    // the sum without bounds, 165.0.
    QCOMPARE(db.get_infrastructure_total("2025-03-01", "2025-03-31"), 65.0);
    QCOMPARE(db.get_infrastructure_total(), 165.0);
    QCOMPARE(db.get_infrastructure_totals("2025-03-01", "2025-03-31", "Все"), (Record {{"count", 3}, {"total", 65.0}}));
    QCOMPARE(db.get_infrastructure_totals("2025-03-01", "2025-04-30", "purchase"),
             (Record {{"count", 2}, {"total", 25.0}}));
    // With no matching expense the totals are still one record, a count of 0 and a total of 0.0,
    // so callers need no special case for an empty period.
    QCOMPARE(db.get_infrastructure_totals("2025-05-01", "", ""), (Record {{"count", 0}, {"total", 0.0}}));
}

void StoreFinanceTest::infrastructure_expense_needs_an_article()
{
    TestHome home;
    auto& db = home.db();
    try {
        // The invalid QVariant is bound as NULL, so the refusal comes from the database's own
        // constraint on the column.
        db.add_infrastructure_expense({{"date", "2025-03-01"}, {"category_id", QVariant()}, {"amount", 1.0}});
        // By default QFAIL records the failure and returns from the test instead of throwing, so
        // the handler below does not swallow it.
        QFAIL("an expense without article was stored");
    } catch (const std::exception& e) {
        // Checking the column named in the message makes sure the insert failed for the missing
        // article and not for another reason. The full message is printed when the check fails.
        QVERIFY2(QString(e.what()).contains("NOT NULL constraint failed: infrastructure_expenses.category_id"),
                 e.what());
    }
    // The refused insert must leave nothing behind, or its 1.0 would show in the total.
    QCOMPARE(db.get_infrastructure_total(), 0.0);
}

// Runs the tests under a QCoreApplication, so no display is needed. The class is declared in a
// source file, which is why the moc output has to be included after it.
QTEST_GUILESS_MAIN(StoreFinanceTest)
#include "store_finance_test.moc"
