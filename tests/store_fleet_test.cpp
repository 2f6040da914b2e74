// The fleet registry in the store: how a vehicle's current driver follows the vehicle, driver and
// assignment operations, the stamps each of them writes, atomicity, uniqueness, lists and orderings.
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"

#include <QtTest>

#include <functional>

namespace {

// Two fixed local times a day apart: rows made during setup carry 2025-03-01 14:05:09, and what
// the tested event writes from the program's clock carries 2025-03-02 09:30:00, so a stamp tells
// which step wrote it.
const QDateTime kSetupTime(QDate(2025, 3, 1), QTime(14, 5, 9));
const QDateTime kEventTime(QDate(2025, 3, 2), QTime(9, 30, 0));

// Reads the new id back as the highest one over a second connection, which works because ids grow
// with each insert and nothing else writes to the test store in between. The drivers share one
// licence number, which the schema allows.
qint64 new_driver(DatabaseManager& db, const QString& name)
{
    db.add_driver({{"full_name", name}, {"driver_license", "99 00 123456"}});
    Connection c(db.db_path());
    return c.scalar("SELECT MAX(id) FROM drivers").toLongLong();
}

// Puts driver_id into the map even when no driver is given, as a null value. An update with this
// map therefore clears the driver, while a map without the key leaves the driver alone; both forms
// are tested below.
FieldMap vehicle_map(const QString& plate, const QVariant& driver = QVariant())
{
    return {{"license_plate", plate}, {"brand", "KAMAZ"}, {"model", "5490"}, {"driver_id", driver}};
}

// Reads one value over its own connection, past DatabaseManager; counts arrive as text and are
// compared with "0".
QString db_text(const QString& path, const QString& sql)
{
    Connection c(path);
    return c.scalar(sql).toString();
}

// "driver|start|end|notes|created_at" of every assignment of the vehicle, oldest first; "-" for NULL.
QStringList assignment_rows(const QString& path, qint64 vehicle_id)
{
    Connection c(path);
    QStringList out;
    // The inner join still finds deleted drivers because deletion keeps their row. Ordering by id
    // gives insertion order, whatever the start dates are.
    for (const Record& r : c.query("SELECT d.full_name, a.* FROM driver_vehicle_assignment a "
                                   "JOIN drivers d ON d.id = a.driver_id WHERE a.vehicle_id = ? ORDER BY a.id",
                                   {vehicle_id})) {
        // An open row made in setup reads "A|2025-03-01 14:05:09|-|note|2025-03-01 14:05:09", with
        // its automatic note in the fourth place.
        out << QStringList {r.text("full_name"), r.text("assignment_date"),
                            r.is_null("unassignment_date") ? "-" : r.text("unassignment_date"), r.text("notes"),
                            r.text("created_at")}
                   .join('|');
    }
    return out;
}

// The whole content of a table, row by row, for "nothing else changed" checks.
QStringList table_dump(const QString& path, const QString& table)
{
    Connection c(path);
    QStringList out;
    // A table name cannot be bound as a parameter, so it is joined into the text. The table needs
    // an id column, which settings lacks.
    for (const Record& r : c.query("SELECT * FROM " + table + " ORDER BY id")) {
        QStringList cells;
        // NULL is spelled out so that a change between NULL and empty text shows up when two dumps
        // are compared.
        for (const auto& e : r.entries())
            cells << e.first + "=" + (is_no_value(e.second) ? "NULL" : e.second.toString());
        out << cells.join(',');
    }
    return out;
}

} // namespace

// Every test builds its own TestHome, so no rows carry over between tests or between data rows.
// The table-driven test plays one event against a prepared vehicle and compares the assignments,
// the vehicle's driver and its stamp; the other tests cover failures, several vehicles at once and
// the lists. Expected values are mostly read back with plain SQL, so the store's own getters are
// not the sole witness.
class StoreFleetTest : public QObject
{
    Q_OBJECT

private slots:
    void driver_follows_assignments_data();
    void driver_follows_assignments();
    void add_vehicle_with_failing_assignment_stores_nothing();
    void uniqueness_of_plates_and_assignments();
    void deleting_driver_closes_current_assignments_only();
    void moving_assignment_to_another_vehicle();
    void lists_orderings_and_joins();
};

void StoreFleetTest::driver_follows_assignments_data()
{
    // setup: "drivers" (A and B, no vehicle), "none" (vehicle V without driver), "A" (V added with
    // driver A), "A+closed B" (V with A, plus a closed assignment of B on V), "A+open B at S1" (V with A,
    // plus a current assignment of B on V that starts at the event stamp).
    // rows: V's assignments afterwards with placeholders S0 (setup stamp), S1 (event stamp),
    // UTC (today's UTC date), TODAY (the event's local date) and the automatic notes.
    // stamp: V's updated_at afterwards: "S1" (the local event stamp), "utc" or "unchanged".
    QTest::addColumn<QString>("setup");
    // Must equal a key of the events map in the test function; a name missing there fails the row.
    QTest::addColumn<QString>("event");
    // The complete list in id order, including rows the event must leave alone, so a surplus
    // assignment fails as well.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<bool>("active");

    // The row that adding V with driver A creates in setup. Its reappearance in an expected list
    // means the event must not touch A's assignment, not even to close it.
    const QString a0 = "A|S0|-|created|S0";
    // Start and end are plain dates as the caller gave them; S0 in the last place is the creation
    // stamp from setup.
    const QString closed_b = "B|2025-02-01|2025-02-20|подмена|S0";
    // Here the vehicle itself is created by the event, so start and creation are both S1, yet its
    // updated_at comes from the database's clock.
    QTest::newRow("vehicle added with driver") << "drivers"
                                               << "add vehicle with A" << QStringList {"A|S1|-|created|S1"} << "A"
                                               << "utc" << true;
    // One stamp ends A's row and starts B's, so the two periods meet without a gap.
    QTest::newRow("vehicle edited, A to B")
        << "A"
        << "edit vehicle to B" << QStringList {"A|S0|S1|created|S0", "B|S1|-|edited|S1"} << "B"
        << "S1" << true;
    // A second row for B with start S1 would break the unique key of driver, vehicle and start.
    // The edit must succeed with the existing row instead, which keeps its own note and its
    // creation stamp S0.
    QTest::newRow("vehicle edited, A to B, B's row at the update stamp exists")
        << "A+open B at S1"
        << "edit vehicle to B" << QStringList {"A|S0|S1|created|S0", "B|S1|-|заранее|S0"} << "B"
        << "S1" << true;
    // A null driver_id in the map closes the open row and opens none.
    QTest::newRow("vehicle edited, A to none") << "A"
                                               << "edit vehicle to none" << QStringList {"A|S0|S1|created|S0"} << ""
                                               << "S1" << true;
    QTest::newRow("vehicle edited, none to B") << "none"
                                               << "edit vehicle to B" << QStringList {"B|S1|-|edited|S1"} << "B"
                                               << "S1" << true;
    // Naming the same driver again must neither close nor reopen the assignment; the vehicle's
    // stamp still moves.
    QTest::newRow("vehicle edited, driver unchanged") << "A"
                                                      << "edit vehicle to A" << QStringList {a0} << "A"
                                                      << "S1" << true;
    // A map without the driver_id key differs from one holding null: the driver stays.
    QTest::newRow("vehicle edited, map without driver") << "A"
                                                        << "edit vehicle mileage" << QStringList {a0} << "A"
                                                        << "S1" << true;
    // The end is a date without a time, taken from the database's UTC clock, unlike the full local
    // stamp an edit writes. The vehicle row remains, inactive and without a driver.
    QTest::newRow("vehicle deleted") << "A"
                                     << "delete vehicle" << QStringList {"A|S0|UTC|created|S0"} << ""
                                     << "utc" << false;
    // Three clocks' forms meet here: A's end is the UTC date, B's start the local date, and B's
    // creation the full local stamp.
    QTest::newRow("update_vehicle_driver, A to B")
        << "A"
        << "update_vehicle_driver B" << QStringList {"A|S0|UTC|created|S0", "B|TODAY|-|driver|S1"} << "B"
        << "utc" << true;
    // No assignment changes, but updated_at is written all the same, so this event is not a
    // complete no-op.
    QTest::newRow("update_vehicle_driver, unchanged") << "A"
                                                      << "update_vehicle_driver A" << QStringList {a0} << "A"
                                                      << "utc" << true;
    // The vehicle stays active and just loses its driver.
    QTest::newRow("driver deleted") << "A"
                                    << "delete driver A" << QStringList {"A|S0|UTC|created|S0"} << ""
                                    << "utc" << true;
    // The new open assignment makes B the vehicle's driver while A's row stays open: adding an
    // assignment does not close others.
    QTest::newRow("assignment added without end date")
        << "A"
        << "add assignment B" << QStringList {a0, "B|2025-03-02|-|смена|S1"} << "B"
        << "utc" << true;
    // An assignment that already has an end is a record of the past, so neither the driver nor the
    // vehicle's stamp moves.
    QTest::newRow("assignment added with end date")
        << "A"
        << "add closed assignment B" << QStringList {a0, "B|2025-02-01|2025-02-20|подмена|S1"} << "A"
        << "unchanged" << true;
    // Giving the current driver's row an end date leaves the vehicle without a driver.
    QTest::newRow("assignment edited, end date set")
        << "A"
        << "set end of A" << QStringList {"A|S0|2025-03-02|created|S0"} << ""
        << "utc" << true;
    // Clearing the end makes B current again and the vehicle follows, although A's row is open
    // too.
    QTest::newRow("assignment edited, no end date")
        << "A+closed B"
        << "reopen B" << QStringList {a0, "B|2025-02-01|-|подмена|S0"} << "B"
        << "utc" << true;
    // A note on a closed row must not reach the vehicle, so even updated_at has to stay as it was.
    QTest::newRow("closed assignment's note edited")
        << "A+closed B"
        << "edit note of B" << QStringList {a0, "B|2025-02-01|2025-02-20|заметка|S0"} << "A"
        << "unchanged" << true;
    // Unlike vehicles and drivers, an assignment is really removed, hence the empty list.
    QTest::newRow("current assignment deleted") << "A"
                                                << "delete A" << QStringList {} << ""
                                                << "utc" << true;
    QTest::newRow("closed assignment deleted") << "A+closed B"
                                               << "delete B" << QStringList {a0} << "A"
                                               << "unchanged" << true;
}

void StoreFleetTest::driver_follows_assignments()
{
    QFETCH(QString, setup);
    QFETCH(QString, event);
    QFETCH(QStringList, rows);
    QFETCH(QString, driver);
    QFETCH(QString, stamp);
    QFETCH(bool, active);

    TestHome home;
    DatabaseManager& db = home.db();
    const QString path = db.db_path();
    clock_seam::set_fixed_now(kSetupTime);
    const qint64 a = new_driver(db, "A");
    const qint64 b = new_driver(db, "B");
    // Stays 0 for the "drivers" setup until the event adds the vehicle. The lambdas below capture
    // it by reference, so they and the later comparisons see the new id.
    qint64 v = 0;
    if (setup != "drivers")
        v = db.add_vehicle(vehicle_map("А123ВВ777", setup == "none" ? QVariant() : QVariant(a)));
    if (setup == "A+closed B")
        db.add_assignment({{"driver_id", b},
                           {"vehicle_id", v},
                           {"assignment_date", "2025-02-01"},
                           {"notes", "подмена"},
                           {"unassignment_date", "2025-02-20"}});
    if (setup == "A+open B at S1") {
        // B's row with the very stamp of the coming edit, made behind the vehicle's back.
        Connection c(path);
        // Written past DatabaseManager, so the vehicle still names A although B has an open row.
        // The start must match the edit's stamp to the second, or the two keys would not collide.
        c.exec("INSERT INTO driver_vehicle_assignment (driver_id, vehicle_id, assignment_date, notes, created_at, "
               "updated_at) VALUES (?, ?, ?, 'заранее', ?, ?)",
               {b, v, kEventTime.toString("yyyy-MM-dd HH:mm:ss"), kSetupTime.toString("yyyy-MM-dd HH:mm:ss"),
                kSetupTime.toString("yyyy-MM-dd HH:mm:ss")});
    }
    // Takes the driver's lowest assignment id. No setup gives a driver more than one row, so the
    // result is unambiguous for the events that use it.
    const auto assignment_of = [&](qint64 driver_id) {
        Connection c(path);
        return c.scalar("SELECT id FROM driver_vehicle_assignment WHERE driver_id = ? ORDER BY id", {driver_id})
            .toLongLong();
    };

    // The clock moves after the setup is complete; from here the program's stamps are S1.
    clock_seam::set_fixed_now(kEventTime);
    // Kept for the rows marked "unchanged". Without a vehicle there is nothing to read, and that
    // setup expects "utc".
    const QString stamp_before
        = v ? db_text(path, QString("SELECT updated_at FROM vehicles WHERE id = %1").arg(v)) : "";
    // The fixed clock does not reach SQL's own 'now', so stamps made by the database are bracketed
    // between a reading before the event and one after it.
    const QString utc_before = db_text(path, "SELECT datetime('now')");

    // Building the map runs nothing; one entry is called per data row. The lambdas refer to locals
    // of this function and are used while those still exist.
    const QMap<QString, std::function<void()>> events {
        {"add vehicle with A", [&] { v = db.add_vehicle(vehicle_map("А123ВВ777", a)); }},
        {"edit vehicle to B", [&] { db.update_vehicle(v, vehicle_map("А123ВВ777", b)); }},
        {"edit vehicle to none", [&] { db.update_vehicle(v, vehicle_map("А123ВВ777")); }},
        {"edit vehicle to A", [&] { db.update_vehicle(v, vehicle_map("А123ВВ777", a)); }},
        {"edit vehicle mileage",
         [&] {
             db.update_vehicle(v, {{"current_mileage", 120000}});
         }},
        {"delete vehicle", [&] { db.delete_vehicle(v); }},
        {"update_vehicle_driver B", [&] { db.update_vehicle_driver(v, b); }},
        {"update_vehicle_driver A", [&] { db.update_vehicle_driver(v, a); }},
        {"delete driver A", [&] { db.delete_driver(a); }},
        {"add assignment B",
         [&] {
             db.add_assignment(
                 {{"driver_id", b}, {"vehicle_id", v}, {"assignment_date", "2025-03-02"}, {"notes", "смена"}});
         }},
        {"add closed assignment B",
         [&] {
             db.add_assignment({{"driver_id", b},
                                {"vehicle_id", v},
                                {"assignment_date", "2025-02-01"},
                                {"notes", "подмена"},
                                {"unassignment_date", "2025-02-20"}});
         }},
        {"set end of A",
         [&] {
             db.update_assignment(assignment_of(a), {{"unassignment_date", "2025-03-02"}});
         }},
        {"reopen B",
         [&] {
             // The full map with an explicit null end: leaving the key out would keep the old end
             // date and reopen nothing.
             db.update_assignment(assignment_of(b),
                                  {{"driver_id", b},
                                   {"vehicle_id", v},
                                   {"assignment_date", "2025-02-01"},
                                   {"notes", "подмена"},
                                   {"unassignment_date", QVariant()}});
         }},
        {"edit note of B",
         [&] {
             db.update_assignment(assignment_of(b), {{"notes", "заметка"}});
         }},
        {"delete A", [&] { db.delete_assignment(assignment_of(a)); }},
        {"delete B", [&] { db.delete_assignment(assignment_of(b)); }},
    };
    // Without this, value() would return an empty std::function for a misspelt event, and calling
    // it throws instead of naming the row's mistake.
    QVERIFY2(events.contains(event), qPrintable(event));
    events.value(event)();
    const QString utc_after = db_text(path, "SELECT datetime('now')");

    const QString utc_date = db_text(path, "SELECT date('now')");
    // Turns the placeholders into real text. For example "B|TODAY|-|driver|S1" becomes B,
    // 2025-03-02, a dash, the note for a changed driver and 2025-03-02 09:30:00. The inserted
    // notes are Russian, so no later replacement can hit them.
    QStringList expected;
    for (QString row : rows) {
        row.replace("S0", kSetupTime.toString("yyyy-MM-dd HH:mm:ss"));
        row.replace("S1", kEventTime.toString("yyyy-MM-dd HH:mm:ss"));
        row.replace("UTC", utc_date);
        row.replace("TODAY", "2025-03-02");
        row.replace("created", "Автоматическое назначение при создании ТС");
        row.replace("edited", "Автоматическое назначение при редактировании ТС");
        row.replace("driver", "Автоматическое назначение при обновлении водителя ТС");
        expected << row;
    }
    QCOMPARE(assignment_rows(path, v), expected);

    // The lookup by id also returns a deleted vehicle, which the "vehicle deleted" row depends on.
    const auto vehicle = db.get_vehicle_by_id(v);
    QVERIFY(vehicle);
    const QMap<QString, QVariant> ids {{"A", a}, {"B", b}, {"", QVariant()}};
    QCOMPARE(vehicle->is_null("driver_id"), driver.isEmpty());
    if (!driver.isEmpty())
        QCOMPARE(vehicle->integer("driver_id"), ids.value(driver).toLongLong());
    // The cast is needed because QCOMPARE takes two values of the same type.
    QCOMPARE(vehicle->integer("is_active"), qint64(active));

    const QString updated = vehicle->text("updated_at");
    if (stamp == "S1") {
        QCOMPARE(updated, kEventTime.toString("yyyy-MM-dd HH:mm:ss"));
    } else if (stamp == "utc") {
        // Stamps of the form yyyy-MM-dd HH:mm:ss sort as text in time order. Both bounds are
        // inclusive since the event can finish within the same second.
        QVERIFY2(updated >= utc_before && updated <= utc_after, qPrintable(updated));
    } else {
        QCOMPARE(updated, stamp_before);
    }
}

void StoreFleetTest::add_vehicle_with_failing_assignment_stores_nothing()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 a = new_driver(db, "A");
    {
        Connection c(db.db_path());
        // The trigger lets the vehicle insert through and refuses the automatic assignment that
        // follows, which puts the failure in the middle of add_vehicle.
        c.exec("CREATE TRIGGER refuse_assignment BEFORE INSERT ON driver_vehicle_assignment "
               "BEGIN SELECT RAISE(ABORT, 'assignment refused'); END");
    }
    try {
        db.add_vehicle(vehicle_map("А123ВВ777", a));
        QFAIL("the vehicle was stored although its assignment failed");
    } catch (const std::exception& e) {
        // The text given to RAISE must arrive unchanged as the exception's message.
        QCOMPARE(QString::fromUtf8(e.what()), QString("assignment refused"));
    }
    // The vehicle row written before the failure must be rolled back together with the assignment.
    QCOMPARE(db_text(db.db_path(), "SELECT COUNT(*) FROM vehicles"), QString("0"));
    QCOMPARE(db_text(db.db_path(), "SELECT COUNT(*) FROM driver_vehicle_assignment"), QString("0"));
    // Without a driver no assignment is attempted, so the vehicle is stored.
    QVERIFY(db.add_vehicle(vehicle_map("А123ВВ777")) > 0);
}

void StoreFleetTest::uniqueness_of_plates_and_assignments()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const QString path = db.db_path();
    const qint64 a = new_driver(db, "A");
    const qint64 gone = db.add_vehicle(vehicle_map("А123ВВ777"));
    db.delete_vehicle(gone);
    QVERIFY(db.get_all_vehicles().isEmpty());
    QVERIFY(db.get_vehicle_by_id(gone)); // the deleted row stays, and so does its plate

    // Runs an operation and returns the exception's text. A success yields "no failure", which
    // matches none of the expected messages.
    const auto failure = [](const std::function<void()>& op) {
        try {
            op();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QString("no failure");
    };
    // The plate of a deleted vehicle still counts as taken. A driver is passed along so that an
    // assignment surviving the failure would be seen in the next comparison.
    QCOMPARE(failure([&] { db.add_vehicle(vehicle_map("А123ВВ777", a)); }),
             QString("UNIQUE constraint failed: vehicles.license_plate"));
    QCOMPARE(table_dump(path, "driver_vehicle_assignment"), QStringList());

    // Plates differing in letter case are different texts to the store; the dialog refuses them.
    const qint64 v = db.add_vehicle(vehicle_map("а123вв777"));
    // Already closed, so adding it leaves the vehicle without a driver; the last comparison of
    // this test depends on that.
    const FieldMap assignment {{"driver_id", a},
                               {"vehicle_id", v},
                               {"assignment_date", "2025-03-01"},
                               {"notes", ""},
                               {"unassignment_date", "2025-03-10"}};
    db.add_assignment(assignment);
    FieldMap again = assignment;
    again.set("unassignment_date", QVariant()); // a current one with the same start is refused too
    // The end date is not part of the unique key, so an open row with the same driver, vehicle and
    // start collides with the closed one.
    QCOMPARE(failure([&] { db.add_assignment(again); }),
             QString("UNIQUE constraint failed: driver_vehicle_assignment.driver_id, "
                     "driver_vehicle_assignment.vehicle_id, driver_vehicle_assignment.assignment_date"));
    QCOMPARE(db.get_assignments().size(), 1);
    // The refused open assignment must not have made A the vehicle's driver.
    QVERIFY(db.get_vehicle_by_id(v)->is_null("driver_id"));
}

void StoreFleetTest::deleting_driver_closes_current_assignments_only()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const QString path = db.db_path();
    clock_seam::set_fixed_now(kSetupTime);
    const qint64 a = new_driver(db, "A");
    const qint64 b = new_driver(db, "B");
    const qint64 v1 = db.add_vehicle(vehicle_map("А111АА77", a));
    const qint64 v2 = db.add_vehicle(vehicle_map("В222ВВ77", a));
    const qint64 v3 = db.add_vehicle(vehicle_map("С333СС77"));
    db.add_assignment({{"driver_id", a},
                       {"vehicle_id", v3},
                       {"assignment_date", "2025-01-01"},
                       {"notes", ""},
                       {"unassignment_date", "2025-01-31"}});
    {
        // A vehicle that names the driver without a current assignment of that driver.
        Connection c(path);
        // The vehicle now names A while A's single assignment to it is closed, which shows whether
        // deletion goes by open assignments or by driver_id.
        c.exec("UPDATE vehicles SET driver_id = ? WHERE id = ?", {a, v3});
    }

    // A driver without current assignments: only the driver's own row changes.
    const QStringList vehicles_before = table_dump(path, "vehicles");
    const QStringList assignments_before = table_dump(path, "driver_vehicle_assignment");
    db.delete_driver(b);
    // Whole tables are compared, so even a rewritten updated_at would fail.
    QCOMPARE(table_dump(path, "vehicles"), vehicles_before);
    QCOMPARE(table_dump(path, "driver_vehicle_assignment"), assignments_before);
    QCOMPARE(db.get_driver_by_id(b)->integer("is_active"), qint64(0));

    db.delete_driver(a);
    const QString utc_date = db_text(path, "SELECT date('now')");
    Connection c(path);
    const QList<Record> rows = c.query("SELECT vehicle_id, unassignment_date FROM driver_vehicle_assignment "
                                       "WHERE driver_id = ? ORDER BY id",
                                       {a});
    // In id order: the automatic rows of v1 and v2, then the closed one of v3.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].text("unassignment_date"), utc_date);
    QCOMPARE(rows[1].text("unassignment_date"), utc_date);
    QCOMPARE(rows[2].text("unassignment_date"), QString("2025-01-31")); // a closed one stays closed
    QVERIFY(db.get_vehicle_by_id(v1)->is_null("driver_id"));
    QVERIFY(db.get_vehicle_by_id(v2)->is_null("driver_id"));
    // The deletion clears the driver through the assignments it closes, so v3 with no open one
    // keeps naming A.
    QCOMPARE(db.get_vehicle_by_id(v3)->integer("driver_id"), a);
    QVERIFY(db.get_all_drivers().isEmpty());
    QVERIFY(db.get_driver_by_id(a)); // the row stays for the assignments that name it
    QCOMPARE(db.get_assignments().size(), 3);
}

void StoreFleetTest::moving_assignment_to_another_vehicle()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 a = new_driver(db, "A");
    const qint64 v1 = db.add_vehicle(vehicle_map("А111АА77", a));
    const qint64 v2 = db.add_vehicle(vehicle_map("В222ВВ77"));
    // Adding v1 with a driver created the one assignment in the store, so the first is the right
    // one.
    const qint64 id = db.get_assignments().first().integer("id");
    db.update_assignment(id,
                         {{"driver_id", a},
                          {"vehicle_id", v2},
                          {"assignment_date", "2025-03-01"},
                          {"notes", ""},
                          {"unassignment_date", QVariant()}});
    QCOMPARE(db.get_vehicle_by_id(v2)->integer("driver_id"), a);
    QCOMPARE(db.get_vehicle_by_id(v1)->integer("driver_id"), a); // the former vehicle is not touched

    // An id that names no assignment changes nothing (the update and the delete say the row is gone).
    const QStringList before = table_dump(db.db_path(), "vehicles");
    // Had the vehicle been brought in line before the missing row was noticed, the end date could
    // have cleared v1's driver; the dump below would show it.
    QVERIFY_EXCEPTION_THROWN(db.update_assignment(id + 100, {{"vehicle_id", v1}, {"unassignment_date", "2025-03-02"}}),
                             StoreError);
    QVERIFY_EXCEPTION_THROWN(db.delete_assignment(id + 100), RowGone);
    QCOMPARE(table_dump(db.db_path(), "vehicles"), before);
}

void StoreFleetTest::lists_orderings_and_joins()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // Automatic assignments start on 2025-04-01 with this clock, before the one added by hand for
    // 2025-05-01, which fixes the expected order.
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 4, 1), QTime(10, 0, 0)));
    const qint64 ivanov = new_driver(db, "Иванов Иван");
    new_driver(db, "Иванов Иван"); // same name twice is allowed
    const qint64 adams = new_driver(db, "Adams");
    const qint64 gone = new_driver(db, "Борисов");
    // Plates go in out of order and mix scripts: "X100XX77" is Latin, while "А100АА77" begins with
    // a Cyrillic letter that looks Latin. One of them gets a driver, so the join is tried with and
    // without a match.
    for (const QString plate : {"А100АА77", "X100XX77", "100", "В100ВВ77"})
        db.add_vehicle(vehicle_map(plate, plate == "X100XX77" ? QVariant(adams) : QVariant()));
    const qint64 old_vehicle = db.add_vehicle(vehicle_map("Е500ЕЕ77", gone));
    db.add_assignment(
        {{"driver_id", ivanov}, {"vehicle_id", old_vehicle}, {"assignment_date", "2025-05-01"}, {"notes", ""}});
    db.delete_vehicle(old_vehicle);
    db.delete_driver(gone);

    QStringList plates;
    for (const Record& r : db.get_all_vehicles())
        plates << r.text("license_plate") + ":" + r.text("driver_name");
    // Plain code order: digits, then Latin capitals, then Cyrillic capitals.
    QCOMPARE(plates, (QStringList {"100:", "X100XX77:Adams", "А100АА77:", "В100ВВ77:"}));

    QStringList names;
    for (const Record& r : db.get_all_drivers())
        names << r.text("full_name");
    // Борисов was deleted and is missing, while the two drivers of the same name both appear.
    QCOMPARE(names, (QStringList {"Adams", "Иванов Иван", "Иванов Иван"}));

    // Assignments of deleted drivers and vehicles are listed, newest start first.
    QStringList all;
    for (const Record& r : db.get_assignments())
        all << r.text("driver_name") + "@" + r.text("license_plate") + ":" + r.text("unassignment_date");
    // Two automatic rows, for Adams and Борисов, and the one added by hand.
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.first(), QString("Иванов Иван@Е500ЕЕ77:"));
    QStringList current;
    for (const Record& r : db.get_current_assignments())
        current << r.text("driver_name") + "@" + r.text("license_plate");
    // What counts is the missing end date, not whether the vehicle is still active: a deleted
    // vehicle's open row is listed, and Борисов's closed row is not.
    QCOMPARE(current, (QStringList {"Иванов Иван@Е500ЕЕ77", "Adams@X100XX77"}));
}

QTEST_GUILESS_MAIN(StoreFleetTest)
#include "store_fleet_test.moc"
