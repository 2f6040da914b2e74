// The copies between the file and a server with the plug-ins' own tables: the waybills' and the service
// schedule's tables go with the program's, ids and sums kept, made on the target as the modules make them;
// a table nobody declares is never left behind unseen; a backup file restored into the server in one
// transaction, or not at all. Runs only against a server (scripts/test.sh).
#include "modules/schedule/schedule_store.h"
#include "modules/waybills/waybill_store.h"
#include "store/connection.h"
#include "store/database_copy.h"
#include "store/database_manager.h"
#include "store/database_transfer.h"
#include "store/schema.h"
#include "store/server_session.h"
#include "support/test_home.h"

#include <libpq-fe.h>

#include <QFileInfo>
#include <QSet>
#include <QtTest>

#include <cmath>

namespace {

const QStringList module_tables = {"waybills", "fuel_norms", "waybill_settings", "service_items", "service_templates"};

// Every row of the program's and the modules' tables (those named), in key order, as text.
QStringList all_rows(const QString& path, const QStringList& modules = module_tables)
{
    QStringList names;
    for (const schema::Table& t : schema::tables())
        names << t.name;
    names << modules;
    QStringList out;
    Connection c(path);
    for (const QString& name : names) {
        const QString key = name == "waybill_settings" || name == "settings" ? "key" : "id";
        for (const Record& r : c.query(QString("SELECT * FROM %1 ORDER BY %2").arg(name, key))) {
            QStringList cells;
            for (const auto& e : r.entries())
                cells << e.first + "=" + (is_no_value(e.second) ? "null" : e.second.toString());
            out << name + ": " + cells.join(", ");
        }
    }
    return out;
}

const transfer::TableFigures* figures_for(const transfer::Figures& figures, const QString& table)
{
    for (const transfer::TableFigures& f : figures) {
        if (f.table == table)
            return &f;
    }
    return nullptr;
}

QString error_of(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// A backup of an office with the waybills module: two vehicles, a driver, incomes, waybills with gaps
// between their ids; no service schedule. Returns the file's path (the store forgotten).
QString backup_file(TestHome& home)
{
    DatabaseManager& file = home.db();
    const qint64 v = file.add_vehicle({{"license_plate", "А001АА77"}, {"brand", "КАМАЗ"}, {"model", "5490"}});
    file.add_vehicle({{"license_plate", "В002ВВ77"}, {"brand", "МАЗ"}, {"model", "5440"}});
    file.add_driver({{"full_name", "Петров П. П."}});
    file.add_income({{"date", "2025-02-01"}, {"income_type", "Наработка ТС"}, {"amount", 150000.55}});
    waybills::ensure_tables(file);
    const QString path = file.db_path();
    const qint64 d = scalar(path, "SELECT MAX(id) FROM drivers").toLongLong();
    for (int id : {5, 12})
        run_sql(path,
                "INSERT INTO waybills (id, year, number, date, vehicle_id, driver_id, odometer_out, fuel_out, "
                "fuel_issued, status) VALUES (?, 2025, ?, '2025-02-01', ?, ?, 120000, 10.5, ?, 'closed')",
                {id, id, v, d, 40.25 * id});
    DatabaseManager::reset_instance();
    return path;
}

// The server as a running office left it: data of its own, both modules' tables.
void server_office(DatabaseManager& server)
{
    waybills::ensure_tables(server);
    schedule::ensure_schema(server);
    for (const char* plate : {"Е003ЕЕ77", "К004КК77", "М005ММ77"})
        server.add_vehicle({{"license_plate", plate}, {"brand", "ГАЗ"}, {"model", "3309"}});
    server.add_expense({{"date", "2025-03-01"}, {"category", "Дизельное топливо"}, {"amount", 999.99}});
    run_sql(server.db_path(),
            "INSERT INTO service_items (vehicle_id, name, interval_km, last_done_km) VALUES (1, 'ТО-1', 38000, 1)");
}

} // namespace

class StoreTransferTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void round_trip_carries_the_modules_tables();
    void undeclared_tables_and_columns_are_named();
    void restore_replaces_what_the_server_holds();
    void failing_restore_leaves_the_server_whole_data();
    void failing_restore_leaves_the_server_whole();
};

void StoreTransferTest::init()
{
    if (!testing_on_server())
        QSKIP("needs a server (scripts/test.sh starts one)");
}

void StoreTransferTest::round_trip_carries_the_modules_tables()
{
    TestHome file_home(TestHome::Backend::File);
    DatabaseManager& file = file_home.db();
    const qint64 v = file.add_vehicle({{"license_plate", "А001АА77"}, {"brand", "КАМАЗ"}, {"model", "5490"}});
    file.add_driver({{"full_name", "Петров П. П."}});
    const qint64 d = scalar(file.db_path(), "SELECT MAX(id) FROM drivers").toLongLong();
    waybills::ensure_tables(file);
    schedule::ensure_schema(file);
    const QString path = file.db_path();
    for (int id : {4, 9, 17}) // ids with gaps
        run_sql(path,
                "INSERT INTO waybills (id, year, number, date, vehicle_id, driver_id, odometer_out, fuel_out, "
                "fuel_issued, norm_litres, actual_litres, status) VALUES (?, 2025, ?, '2025-02-01', ?, ?, 120000, "
                "?, 40.5, ?, ?, 'closed')",
                {id, id, v, d, id / 3.0, 100.0 / 7.0 * id, 12.34 * id});
    run_sql(path, "INSERT INTO fuel_norms (id, vehicle_id, valid_from, base_l_100km) VALUES (6, ?, '2025-01-01', 31.7)",
            {v});
    run_sql(path, "UPDATE waybill_settings SET value = 'Иванова А. А.' WHERE key = 'medic_name'");
    for (int id : {3, 8})
        run_sql(path,
                "INSERT INTO service_items (id, vehicle_id, name, interval_km, last_done_km) VALUES (?, ?, ?, 38000, "
                "100000)",
                {id, v, QString("ТО-%1").arg(id)});
    run_sql(path, "DELETE FROM service_templates WHERE id = 2"); // the office's own set, not the seeded one
    const QStringList original = all_rows(path);
    DatabaseManager::reset_instance();

    // A server where the program and its modules started first: the modules' defaults are there.
    reset_test_server();
    {
        TestHome started(TestHome::Backend::ServerAsItIs);
        waybills::ensure_tables(started.db());
        schedule::ensure_schema(started.db());
    }

    const transfer::Figures copied = transfer::copy_file_to_server(path, test_server_uri());
    for (const QString& table : module_tables)
        QVERIFY2(figures_for(copied, table), qPrintable(table));
    QCOMPARE(figures_for(copied, "waybills")->rows, qint64(3));
    QCOMPARE(figures_for(copied, "service_items")->rows, qint64(2));
    QVERIFY(figures_for(copied, "waybills")->sums.size() > 0);

    TestHome server_home(TestHome::Backend::ServerAsItIs);
    DatabaseManager& server = server_home.db();
    QVERIFY(server.is_server());
    QCOMPARE(all_rows(server.db_path()), original);
    // The server's id counters are past the copied ids.
    run_sql(server.db_path(), "INSERT INTO service_items (vehicle_id, name, interval_km) VALUES (?, 'новая', 1000)",
            {v});
    QCOMPARE(scalar(server.db_path(), "SELECT MAX(id) FROM service_items").toLongLong(), qint64(9));
    run_sql(server.db_path(), "DELETE FROM service_items WHERE id = 9");

    const QString back = server_home.path() + "/back.db";
    const transfer::Figures returned = transfer::copy_server_to_file(test_server_uri(), back);
    QCOMPARE(returned.size(), copied.size());
    for (int i = 0; i < copied.size(); ++i) {
        QCOMPARE(returned[i].table, copied[i].table);
        QCOMPARE(returned[i].rows, copied[i].rows);
        for (int k = 0; k < copied[i].sums.size(); ++k)
            QVERIFY(std::abs(returned[i].sums[k].second - copied[i].sums[k].second) < 0.005);
    }
    QCOMPARE(all_rows(back), original);
}

void StoreTransferTest::undeclared_tables_and_columns_are_named()
{
    TestHome file_home(TestHome::Backend::File);
    const QString path = file_home.db().db_path();
    file_home.db().add_vehicle({{"license_plate", "В002ВВ77"}, {"brand", "МАЗ"}, {"model", "5440"}});
    run_sql(path, "CREATE TABLE empty_notes (id INTEGER PRIMARY KEY, text TEXT)"); // no rows: nothing to lose
    run_sql(path, "CREATE TABLE trip_notes (id INTEGER PRIMARY KEY, text TEXT)");
    run_sql(path, "INSERT INTO trip_notes (text) VALUES ('заметка')");
    DatabaseManager::reset_instance();

    // File → server: refused by name, the server left without the office's data.
    reset_test_server();
    QString error = error_of([&] { transfer::copy_file_to_server(path, test_server_uri()); });
    QVERIFY2(error.contains("trip_notes") && !error.contains("empty_notes"), qPrintable(error));
    run_sql(path, "DELETE FROM trip_notes");
    transfer::copy_file_to_server(path, test_server_uri()); // the same file without the rows goes

    // Server → file: the move is refused by name and leaves no file; a backup copy is made and names it.
    TestHome server_home(TestHome::Backend::ServerAsItIs);
    run_sql(server_home.db().db_path(), "CREATE TABLE trip_notes (id INTEGER PRIMARY KEY, text TEXT)");
    run_sql(server_home.db().db_path(), "INSERT INTO trip_notes (text) VALUES ('заметка')");
    const QString back = server_home.path() + "/back.db";
    error = error_of([&] { transfer::copy_server_to_file(test_server_uri(), back); });
    QVERIFY2(error.contains("trip_notes"), qPrintable(error));
    QVERIFY(!QFileInfo::exists(back));

    const QString backup = server_home.path() + "/backup.db";
    QCOMPARE(database_copy::copy_server_database(test_server_uri(), backup), QStringList {"trip_notes"});
    QCOMPARE(count_rows(backup, "vehicles"), qint64(1));

    // A column a newer waybills module added on another seat: no copy drops it unseen, a backup neither.
    waybills::ensure_tables(server_home.db());
    run_sql(server_home.db().db_path(), "ALTER TABLE waybills ADD COLUMN trailer TEXT");
    error = error_of([&] { database_copy::copy_server_database(test_server_uri(), server_home.path() + "/b2.db"); });
    QVERIFY2(error.contains("не описывают: waybills.trailer"), qPrintable(error));
    QVERIFY(!QFileInfo::exists(server_home.path() + "/b2.db"));
}

void StoreTransferTest::restore_replaces_what_the_server_holds()
{
    TestHome file_home(TestHome::Backend::File);
    const QString backup = backup_file(file_home);
    const QStringList wanted = all_rows(backup, {"waybills", "fuel_norms", "waybill_settings"});

    reset_test_server();
    TestHome server_home(TestHome::Backend::ServerAsItIs);
    DatabaseManager& server = server_home.db();
    server_office(server);
    ServerSession other_seat(test_server_uri());
    other_seat.listen({"korvella_changes"});

    int vehicles_when_kept = -1;
    QString write_when_kept;
    const transfer::Figures figures = transfer::restore_file_into_server(backup, test_server_uri(), [&] {
        // What is kept here is what gets replaced: other seats read on, but their writes wait.
        vehicles_when_kept = server.get_all_vehicles().size();
        PGconn* seat = PQconnectdb(test_server_uri().toUtf8().constData());
        PGresult* r = PQexec(seat,
                             "SET lock_timeout = '100ms'; INSERT INTO taxes (date, tax_type, amount) VALUES "
                             "('2025-01-01', 'НДС', 1)");
        write_when_kept = PQresultStatus(r) == PGRES_COMMAND_OK ? "written" : QString::fromUtf8(PQerrorMessage(seat));
        PQclear(r);
        PQfinish(seat);
    });
    QCOMPARE(vehicles_when_kept, 3);
    QVERIFY2(write_when_kept.contains("lock timeout"), qPrintable(write_when_kept));
    QCOMPARE(figures_for(figures, "waybills")->rows, qint64(2));
    QCOMPARE(figures_for(figures, "incomes")->sums.value(0).second, 150000.55);

    // The backup's rows with their ids, its money to the kopeck; nothing of the server's own left.
    QCOMPARE(all_rows(server.db_path(), {"waybills", "fuel_norms", "waybill_settings"}), wanted);
    // The schedule's tables were not in the backup: gone, as a restored file has none (the module makes
    // them anew, with its templates, when it opens).
    {
        Connection c(server.db_path());
        const QStringList tables = DatabaseManager::table_names(c);
        QVERIFY(!tables.contains("service_items") && !tables.contains("service_templates"));
    }
    schedule::ensure_schema(server);
    QVERIFY(count_rows(server.db_path(), "service_templates") > 0);
    // New rows get ids past every id, the backup's and those the server had given.
    const qint64 next = server.add_vehicle({{"license_plate", "Н006НН77"}, {"brand", "ГАЗ"}, {"model", "3309"}});
    QVERIFY2(next > 3, qPrintable(QString::number(next)));
    run_sql(
        server.db_path(),
        "INSERT INTO waybills (year, number, date, vehicle_id, driver_id, status) VALUES (2025, 13, '2025-02-02', 1, "
        "(SELECT MAX(id) FROM drivers), 'open')");
    QCOMPARE(scalar(server.db_path(), "SELECT MAX(id) FROM waybills").toLongLong(), qint64(13));

    // The other seats hear of every program table the restore changed.
    QSet<QString> heard;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QString& t : other_seat.take_notifications())
                heard.insert(t);
            return heard.contains("vehicles") && heard.contains("incomes") && heard.contains("expenses")
                && heard.contains("settings");
        }(),
        5000);
}

void StoreTransferTest::failing_restore_leaves_the_server_whole_data()
{
    QTest::addColumn<QString>("sql"); // run on the backup past the store's rules; "corrupt": bytes not a database
    QTest::addColumn<bool>("refused_before"); // file_difference names it before the server is reached
    QTest::addColumn<QString>("reason");
    QTest::newRow("an income of a vehicle that is not there")
        << "INSERT INTO incomes (date, income_type, vehicle_id, amount) VALUES ('2025-02-02', 'Аренда ТС', 77, 5)"
        << false << "строки таблицы incomes не приняты: FOREIGN KEY constraint failed";
    QTest::newRow("a text in a number column")
        << "UPDATE vehicles SET current_mileage = 'много' WHERE id = 1" << false << "много";
    QTest::newRow("not a database") << "corrupt" << true << "file is not a database";
    QTest::newRow("an older layout") << "ALTER TABLE equipment DROP COLUMN notes" << true
                                     << "нет столбцов, нужных программе и её модулям: equipment.notes";
    QTest::newRow("a newer module's column")
        << "ALTER TABLE waybills ADD COLUMN trailer TEXT; UPDATE waybills SET trailer = 'АВ1234 77'" << true
        << "не описывают: waybills.trailer";
    QTest::newRow("a table no module describes")
        << "CREATE TABLE trip_notes (id INTEGER PRIMARY KEY, text TEXT); INSERT INTO trip_notes (text) VALUES ('x')"
        << true << "не описывают: trip_notes";
    QTest::newRow("the current data cannot be saved") << QString() << false << "нет места на диске";
}

void StoreTransferTest::failing_restore_leaves_the_server_whole()
{
    QFETCH(QString, sql);
    QFETCH(bool, refused_before);
    QFETCH(QString, reason);
    TestHome file_home(TestHome::Backend::File);
    const QString backup = backup_file(file_home);
    if (sql == "corrupt") {
        QFile f(backup);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    } else if (!sql.isEmpty()) {
        run_raw_sql(backup, sql);
    }
    QCOMPARE(transfer::file_difference(backup).contains(reason), refused_before);

    reset_test_server();
    TestHome server_home(TestHome::Backend::ServerAsItIs);
    DatabaseManager& server = server_home.db();
    server_office(server);
    const QStringList before = all_rows(server.db_path());

    bool kept = false;
    const QString error = error_of([&] {
        transfer::restore_file_into_server(backup, test_server_uri(), [&] {
            kept = true;
            if (sql.isEmpty())
                throw std::runtime_error("нет места на диске");
        });
    });
    QVERIFY2(error.contains(reason), qPrintable(error));
    if (refused_before)
        QVERIFY(!kept); // refused before the server was reached
    QCOMPARE(all_rows(server.db_path()), before);
    // The server's own data stays usable: its counters and locks are as they were.
    server.add_vehicle({{"license_plate", "Н006НН77"}, {"brand", "ГАЗ"}, {"model", "3309"}});
    QCOMPARE(count_rows(server.db_path(), "vehicles"), qint64(4));
}

QTEST_GUILESS_MAIN(StoreTransferTest)
#include "store_transfer_test.moc"
