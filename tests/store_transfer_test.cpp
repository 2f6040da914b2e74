// The copies between the file and a server with the plug-ins' own tables: the waybills' and the service
// schedule's tables go with the program's, ids and sums kept, made on the target as the modules make them;
// a table nobody declares is never left behind unseen. Runs only against a server (scripts/test.sh).
#include "modules/schedule/schedule_store.h"
#include "modules/waybills/waybill_store.h"
#include "store/connection.h"
#include "store/database_copy.h"
#include "store/database_manager.h"
#include "store/database_transfer.h"
#include "store/schema.h"
#include "support/test_home.h"

#include <QFileInfo>
#include <QtTest>

#include <cmath>

namespace {

const QStringList module_tables = {"waybills", "fuel_norms", "waybill_settings", "service_items", "service_templates"};

// Every row of the program's and the modules' tables, in key order, as text.
QStringList all_rows(const QString& path)
{
    QStringList names;
    for (const schema::Table& t : schema::tables())
        names << t.name;
    names << module_tables;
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

} // namespace

class StoreTransferTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void round_trip_carries_the_modules_tables();
    void undeclared_table_with_rows_is_named();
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

void StoreTransferTest::undeclared_table_with_rows_is_named()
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
}

QTEST_GUILESS_MAIN(StoreTransferTest)
#include "store_transfer_test.moc"
