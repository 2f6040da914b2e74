// The vehicle-service store: the maintenance log, the oil-change log with its due rule, and the
// equipment purchase list with its categories, filters and order.
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/equipment_types.h"
#include "store/oil_change_state.h"
#include "support/test_home.h"

#include <QtTest>

#include <limits>

// Lets the enum travel through Qt Test's data table as a typed column, which addColumn and QFETCH
// below rely on.
Q_DECLARE_METATYPE(OilChangeState)

namespace {

// Goes through the generic add_record with the table's name, and the value it returns is what the
// tests use as vehicle_id. The mileage defaults to 0, so only a test that looks at the odometer
// has to pass one.
qint64 add_vehicle(DatabaseManager& db, const QString& plate, qint64 current_mileage = 0)
{
    return db.add_record(
        "vehicles",
        {{"license_plate", plate}, {"brand", "КАМАЗ"}, {"model", "5490"}, {"current_mileage", current_mileage}});
}

// Flips the flag by direct SQL on a connection of its own. The row stays in the table, so log
// records that point to the vehicle can still show its plate.
void deactivate_vehicle(DatabaseManager& db, qint64 id)
{
    Connection c(db.db_path());
    c.exec("UPDATE vehicles SET is_active = 0 WHERE id = ?", {id});
}

// Takes one field of each row and keeps the row order, so a single comparison checks both which
// rows came back and how they were sorted. Numbers are compared as text: a mileage of 138000 is
// expected as "138000".
QStringList column(const QList<Record>& rows, const QString& key)
{
    QStringList out;
    for (const Record& r : rows)
        out << r.text(key);
    return out;
}

// The highest id is the newest row only right after an insert, so call this before adding anything
// else to the table. The table name is joined into the SQL text, so pass fixed names only.
qint64 last_id(DatabaseManager& db, const QString& table)
{
    Connection c(db.db_path());
    return c.scalar("SELECT MAX(id) FROM " + table).toLongLong();
}

// The stamp has to fit the format exactly: any other shape parses to an invalid QDateTime instead
// of raising an error.
void set_clock(const char* stamp)
{
    clock_seam::set_fixed_now(QDateTime::fromString(QString::fromLatin1(stamp), "yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot it is named after. Tests that touch the store each build their own TestHome, so no records
// pass from one to another; the checks of the oil-change rule and of the status and priority names
// need no database.
class StoreServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void oil_change_state_rule_data();
    void oil_change_state_rule();
    void oil_change_figures_at_the_ends_of_the_range();
    void maintenance_log();
    void oil_change_log();
    void equipment_categories();
    void equipment_category_filter_data();
    void equipment_category_filter();
    void equipment_order_and_filters();
    void equipment_status_and_priority();
};

// Columns are declared before the rows, and each row streams its values in column order with the
// exact column type. That is why the mileages are wrapped in qint64: a bare literal is an int and
// would not match.
void StoreServiceTest::oil_change_state_rule_data()
{
    QTest::addColumn<qint64>("current");
    QTest::addColumn<OilChangeState>("expected");
    // A change at 100 000 km with the interval 38 000: the next change is planned at 138 000.
    QTest::newRow("far past planned") << qint64(150000) << OilChangeState::DUE;
    // 138 000 - 138 000 leaves 0 km, which already counts as due, not as soon.
    QTest::newRow("exactly planned") << qint64(138000) << OilChangeState::DUE;
    QTest::newRow("1 km left") << qint64(137999) << OilChangeState::SOON;
    // 138 000 - 133 000 = 5 000 km is the largest distance that still gives SOON. With the
    // odometer one kilometre lower, at 132 999, 5 001 km are left and the state is NORMAL.
    QTest::newRow("exactly 5 000 left") << qint64(133000) << OilChangeState::SOON;
    QTest::newRow("5 001 left") << qint64(132999) << OilChangeState::NORMAL;
    QTest::newRow("just changed") << qint64(100000) << OilChangeState::NORMAL;
    // An odometer below the mileage of the change is no error case: 138 000 km are left, so the
    // state is NORMAL.
    QTest::newRow("odometer behind the change") << qint64(0) << OilChangeState::NORMAL;
}

void StoreServiceTest::oil_change_state_rule()
{
    QFETCH(qint64, current);
    QFETCH(OilChangeState, expected);
    const Record change {{"mileage", 100000}, {"next_change_km", 38000}};
    QCOMPARE(planned_mileage(100000, 38000), qint64(138000));
    // Both overloads must agree: this one works out 138 000 from the record's two fields, the next
    // is handed the planned mileage directly.
    QCOMPARE(oil_change_state(change, current), expected);
    QCOMPARE(oil_change_state(138000, current), expected);
}

void StoreServiceTest::oil_change_figures_at_the_ends_of_the_range()
{
    // Mileages another program stored far out of any odometer's range stop at the ends of the range
    // instead of wrapping around into a plausible (or negative) figure.
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    constexpr qint64 bottom = std::numeric_limits<qint64>::min();
    // The true sum lies 37 990 above the top, so the result stops there.
    QCOMPARE(planned_mileage(top - 10, 38000), top);
    // A negative interval runs off the other end: the true sum would be 95 below the bottom.
    QCOMPARE(planned_mileage(bottom + 5, -100), bottom);
    // Subtracting -1 adds 1, so a difference can overflow upwards as well.
    QCOMPARE(mileage_difference(top, -1), top);
    QCOMPARE(mileage_difference(bottom, 1), bottom);
    QCOMPARE(mileage_difference(138000, 100000), qint64(38000));
    // Planned at the top, the odometer at the bottom: as far from due as can be, not "soon".
    QCOMPARE(oil_change_state(top, bottom), OilChangeState::NORMAL);
    // The sum inside the record form has to stop at the top before the odometer is subtracted. A
    // wrapped sum would be negative, far below 1000, and the vehicle would look overdue.
    QCOMPARE(oil_change_state(Record {{"mileage", top}, {"next_change_km", 38000}}, 1000), OilChangeState::NORMAL);
}

void StoreServiceTest::maintenance_log()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 a = add_vehicle(db, "А111АА77");
    const qint64 b = add_vehicle(db, "В222ВВ77");

    // The clock is set before the insert because created_at and updated_at are checked against
    // this stamp further down.
    set_clock("2025-03-01 14:05:09");
    db.add_maintenance({{"vehicle_id", a},
                        {"date", "2025-03-01"},
                        {"mileage", QVariant()},
                        {"work_type", "Замена масла"},
                        {"executor", ""},
                        {"work_cost", 600.0},
                        {"parts_cost", 400.0},
                        {"notes", ""}});
    // Taken before the next two inserts, after which MAX(id) would point to another record.
    const qint64 first = last_id(db, "maintenance");
    // Differs from the first work type only in the case of its first letter, so the filter and the
    // list of types below can show that the two stay apart.
    db.add_maintenance({{"vehicle_id", a}, {"date", "2025-03-05"}, {"mileage", 120000}, {"work_type", "замена масла"}});
    db.add_maintenance({{"vehicle_id", b}, {"date", "2025-02-01"}, {"work_type", "Шиномонтаж"}});
    deactivate_vehicle(db, b);

    // Newest date first; the record of the deactivated vehicle stays listed with its plate.
    const QList<Record> all = db.get_maintenance();
    // The records went in as 03-01, 03-05, 02-01, so neither insertion order nor its reverse would
    // pass here.
    QCOMPARE(column(all, "date"), (QStringList {"2025-03-05", "2025-03-01", "2025-02-01"}));
    QCOMPARE(column(all, "license_plate"), (QStringList {"А111АА77", "А111АА77", "В222ВВ77"}));

    // No mileage stays no value; both costs are kept for the recent operations (work + parts).
    const Record& record = all.at(1);
    // Two separate conditions: the column must be present in the row, and it must hold no value.
    // Neither a dropped column nor a stored 0 would do.
    QVERIFY(record.contains("mileage"));
    QVERIFY(record.is_null("mileage"));
    QCOMPARE(record.number("work_cost") + record.number("parts_cost"), 1000.0);
    QCOMPARE(record.text("created_at"), QString("2025-03-01 14:05:09"));
    QCOMPARE(record.text("updated_at"), record.text("created_at"));

    // Filters: "Все", empty text and no value set no condition; the work type matches exactly.
    QCOMPARE(db.get_maintenance("Все", "Все").size(), 3);
    QCOMPARE(db.get_maintenance(QString(), QString("")).size(), 3);
    QCOMPARE(column(db.get_maintenance(a), "date"), (QStringList {"2025-03-05", "2025-03-01"}));
    QCOMPARE(column(db.get_maintenance(QVariant(), "Замена масла"), "date"), QStringList {"2025-03-01"});
    // Vehicle and work type must both match. This type exists, but only on a record of the other
    // vehicle, so the list is empty.
    QCOMPARE(column(db.get_maintenance(b, "замена масла"), "date"), QStringList());
    // The limit applies after sorting: of three records the two newest remain and 2025-02-01 drops
    // out.
    QCOMPARE(column(db.get_maintenance(QVariant(), QVariant(), 2), "date"), (QStringList {"2025-03-05", "2025-03-01"}));

    // The "no filter" entry leads, and the types follow in code point order, which puts capitals
    // before small letters: "замена масла" therefore comes after "Шиномонтаж". The type used only
    // by the deactivated vehicle is listed too.
    QCOMPARE(db.get_maintenance_work_types(), (QStringList {"Все", "Замена масла", "Шиномонтаж", "замена масла"}));

    // Moving the clock on makes the two stamps distinguishable: the update must change updated_at
    // and leave created_at alone.
    set_clock("2025-03-02 09:00:00");
    db.update_maintenance(first, {{"mileage", 99000}, {"notes", "после рейса"}});
    const Record updated = *db.get_maintenance_by_id(first);
    QCOMPARE(updated.integer("mileage"), qint64(99000));
    QCOMPARE(updated.text("work_type"), QString("Замена масла")); // columns outside the map are kept
    QCOMPARE(updated.text("created_at"), QString("2025-03-01 14:05:09"));
    QCOMPARE(updated.text("updated_at"), QString("2025-03-02 09:00:00"));

    db.delete_maintenance(first);
    QVERIFY(!db.get_maintenance_by_id(first));
    QCOMPARE(db.get_maintenance().size(), 2);
}

void StoreServiceTest::oil_change_log()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 a = add_vehicle(db, "А111АА77", 150000);
    const qint64 b = add_vehicle(db, "В222ВВ77");
    db.add_oil_change({{"vehicle_id", a}, {"date", "2024-06-01"}, {"mileage", 100000}, {"next_change_km", 38000}});
    db.add_oil_change({{"vehicle_id", a}, {"date", "2025-01-10"}, {"mileage", 138000}, {"next_change_km", 38000}});
    db.add_oil_change({{"vehicle_id", b}, {"date", "2024-12-01"}, {"mileage", 5000}, {"next_change_km", 30000}});
    // Read straight after the insert for the second vehicle, so it is that record's id which is
    // updated and deleted below.
    const qint64 of_b = last_id(db, "oil_changes");
    deactivate_vehicle(db, b);

    // The second vehicle's record was added last but falls between the other two by date, so the
    // order has to come from the date and not from the id.
    QCOMPARE(column(db.get_oil_changes(), "date"), (QStringList {"2025-01-10", "2024-12-01", "2024-06-01"}));
    QCOMPARE(column(db.get_oil_changes("Все"), "license_plate"), (QStringList {"А111АА77", "В222ВВ77", "А111АА77"}));
    QCOMPARE(column(db.get_oil_changes(a), "mileage"), (QStringList {"138000", "100000"}));
    QCOMPARE(db.get_oil_changes(QVariant(), 1).size(), 1);

    // Recording a change leaves the vehicle's odometer alone.
    QCOMPARE(db.get_all_vehicles().first().integer("current_mileage"), qint64(150000));

    // Only the interval is passed, so this is a partial update of one column.
    db.update_oil_change(of_b, {{"next_change_km", 40000}});
    QCOMPARE(db.get_oil_change_by_id(of_b)->integer("next_change_km"), qint64(40000));
    db.delete_oil_change(of_b);
    QVERIFY(!db.get_oil_change_by_id(of_b));
    QCOMPARE(db.get_oil_changes().size(), 2);
}

void StoreServiceTest::equipment_categories()
{
    TestHome home;
    DatabaseManager& db = home.db();
    QCOMPARE(db.get_equipment_categories(), QStringList {"Все категории"});
    for (const char* name : {"Шина 315/70 R22.5", "Шина 385/65 R22.5", "Аккумулятор 190 Ач"})
        db.add_equipment({{"item_name", QString::fromUtf8(name)}});
    // Three items give two categories, since both tyres share their first word. The battery was
    // added last yet comes first, so the list is sorted.
    QCOMPARE(db.get_equipment_categories(), (QStringList {"Все категории", "Аккумулятор", "Шина"}));
    // The first word ends at any white space (a no-break space too); a name of blanks gives no category.
    db.add_equipment({{"item_name", "Домкрат\tгидравлический"}});
    db.add_equipment({{"item_name", QString::fromUtf8("Ремень\u00a0ГРМ")}});
    db.add_equipment({{"item_name", "   "}});
    QCOMPARE(db.get_equipment_categories(),
             (QStringList {"Все категории", "Аккумулятор", "Домкрат", "Ремень", "Шина"}));
}

void StoreServiceTest::equipment_category_filter_data()
{
    QTest::addColumn<QVariant>("category");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("tyres") << QVariant("Шина") << QStringList {"Шина 315/70 R22.5", "Шина 385/65 R22.5"};
    // The filter compares the beginning of the name, not its whole first word, so it can return
    // items of a neighbouring category as well.
    QTest::newRow("prefix of a longer word")
        << QVariant("Масло") << QStringList {"Масло моторное 10W-40", "Маслоотделитель"};
    // Case folding covers Latin letters only, as in SQLite's LIKE: the small "м" does not find
    // "Масло", while "filter" in the next row finds "Filter".
    QTest::newRow("Cyrillic case matters") << QVariant("масло") << QStringList {"масло трансмиссионное"};
    QTest::newRow("Latin case does not") << QVariant("filter") << QStringList {"Filter воздушный"};
    // The underscore stands for exactly one character, here the "и" of "Шина".
    QTest::newRow("underscore is a wildcard")
        << QVariant("Ш_на") << QStringList {"Шина 315/70 R22.5", "Шина 385/65 R22.5"};
    QTest::newRow("all") << QVariant("Все категории")
                         << QStringList {"Filter воздушный",  "Масло моторное 10W-40", "Маслоотделитель",
                                         "Шина 315/70 R22.5", "Шина 385/65 R22.5",     "масло трансмиссионное"};
    QTest::newRow("empty") << QVariant("")
                           << QStringList {"Filter воздушный",  "Масло моторное 10W-40", "Маслоотделитель",
                                           "Шина 315/70 R22.5", "Шина 385/65 R22.5",     "масло трансмиссионное"};
    // The whole string is looked for as a name's beginning and matches nothing. Were it joined
    // into the SQL, the OR 1=1 part could let every item through.
    QTest::newRow("quote is plain text") << QVariant("Ш' OR 1=1 --") << QStringList {};
}

void StoreServiceTest::equipment_category_filter()
{
    QFETCH(QVariant, category);
    QFETCH(QStringList, names);
    TestHome home;
    DatabaseManager& db = home.db();
    for (const char* name : {"Шина 315/70 R22.5", "Шина 385/65 R22.5", "Масло моторное 10W-40", "Маслоотделитель",
                             "масло трансмиссионное", "Filter воздушный"})
        db.add_equipment({{"item_name", QString::fromUtf8(name)}});
    QStringList found = column(db.get_equipment(QVariant(), QVariant(), category), "item_name");
    // Sorted here because this test is about which items match; the expected lists are written in
    // the same code point order. The store's own order is checked in the next test.
    found.sort();
    QCOMPARE(found, names);
}

void StoreServiceTest::equipment_order_and_filters()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 truck = add_vehicle(db, "А111АА77");
    // Each insert gets its own day, so that items of equal priority have a definite age.
    set_clock("2025-01-01 10:00:00");
    db.add_equipment({{"item_name", "Низкий старый"}, {"priority", 3}, {"vehicle_id", truck}});
    set_clock("2025-01-02 10:00:00");
    db.add_equipment({{"item_name", "Высокий старый"}, {"priority", 1}, {"status", "Закуплено"}});
    set_clock("2025-01-03 10:00:00");
    db.add_equipment({{"item_name", "Средний"}, {"priority", 2}, {"vehicle_id", truck}});
    set_clock("2025-01-04 10:00:00");
    db.add_equipment({{"item_name", "Высокий новый"}, {"priority", 1}});

    const QList<Record> all = db.get_equipment();
    // Priority ascending comes first, then the newest: the two items of priority 1 are ordered 4
    // January before 2 January, and the item of priority 3 comes last although it is the oldest.
    QCOMPARE(column(all, "item_name"), (QStringList {"Высокий новый", "Высокий старый", "Средний", "Низкий старый"}));
    // Items of no vehicle are listed, with no plate.
    QVERIFY(all.first().contains("license_plate"));
    QVERIFY(all.first().is_null("license_plate"));
    QCOMPARE(all.last().text("license_plate"), QString("А111АА77"));
    QCOMPARE(all.first().text("status"), QString("Требуется")); // the table's default

    // Each filter has its own "all" wording, and together they must give the same list as no
    // arguments.
    QCOMPARE(column(db.get_equipment("Все", "Все ТС", "Все категории"), "item_name"), column(all, "item_name"));
    QCOMPARE(column(db.get_equipment(QVariant(), truck), "item_name"), (QStringList {"Средний", "Низкий старый"}));
    QCOMPARE(column(db.get_equipment("Закуплено"), "item_name"), QStringList {"Высокий старый"});
    // All three conditions apply at once: the truck has two items with this status, and the
    // category leaves one.
    QCOMPARE(column(db.get_equipment("Требуется", truck, "Средний"), "item_name"), QStringList {"Средний"});
}

void StoreServiceTest::equipment_status_and_priority()
{
    QCOMPARE(EquipmentStatus::get_all(), (QStringList {"Требуется", "В процессе", "Закуплено"}));
    QCOMPARE(EquipmentStatus::value(EquipmentStatus::IN_PROGRESS), QString("В процессе"));
    const QList<QPair<int, QString>> priorities {{1, "Высокий"}, {2, "Средний"}, {3, "Низкий"}};
    QCOMPARE(EquipmentPriority::get_all(), priorities);

    // Whatever is not exactly 1, 2 or 3 is shown as the lowest priority, including no value at
    // all. 1.5 must not be cut down to 1, which would read as the highest, while a 64-bit 2 counts
    // the same as an int 2.
    const QList<QPair<QVariant, QString>> names {{1, "Высокий"},         {2, "Средний"},         {3, "Низкий"},
                                                 {0, "Низкий"},          {4, "Низкий"},          {-1, "Низкий"},
                                                 {QVariant(), "Низкий"}, {qint64(2), "Средний"}, {1.5, "Низкий"}};
    for (const auto& n : names)
        QCOMPARE(EquipmentPriority::get_display_name(n.first), n.second);
}

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(StoreServiceTest)
#include "store_service_test.moc"
