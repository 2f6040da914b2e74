// The database on a server: its schema as the one definition says (mapped types, C collation, keys and
// delete rules), the start-up rules on it (create what is missing, refuse an older or a later layout), the
// one session reopened after it broke, and an operation run again when another seat's transaction made
// it fail. Runs only against a server (scripts/test.sh starts one).
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/database_transfer.h"
#include "store/schema.h"
#include "store/server_session.h"
#include "support/test_home.h"

#include <libpq-fe.h>

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

// A second session on the test database, beside the store's: another seat.
class OtherSeat
{
public:
    OtherSeat()
        : conn_(PQconnectdb(test_server_uri().toUtf8().constData()))
    {
    }
    ~OtherSeat() { PQfinish(conn_); }
    QString run(const QString& sql)
    {
        PGresult* r = PQexec(conn_, sql.toUtf8().constData());
        QString out;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            out = QString::fromUtf8(PQgetvalue(r, 0, 0));
        else if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            out = "error: " + QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        return out;
    }

private:
    PGconn* conn_;
};

} // namespace

class StoreServerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void schema_as_defined_data();
    void schema_as_defined();
    void older_or_later_layout_refused_unchanged();
    void start_makes_only_the_missing_notice_triggers();
    void broken_session_reopened_at_next_operation();
    void tls_settings_pass_through_the_uri();
    void conflicting_seat_runs_the_operation_again();
    void each_operation_one_serializable_transaction();
    void insert_naming_the_id_without_a_value();
    void streamed_rows_come_whole_in_batches_data();
    void streamed_rows_come_whole_in_batches();
    void round_trip_keeps_rows_ids_and_money();
    void two_seats_racing_keep_drivers_and_assignments_whole();
};

void StoreServerTest::init()
{
    if (!testing_on_server())
        QSKIP("needs a server (scripts/test.sh starts one)");
}

void StoreServerTest::schema_as_defined_data()
{
    QTest::addColumn<QString>("table");
    for (const schema::Table& t : schema::tables())
        QTest::newRow(t.name) << QString::fromLatin1(t.name);
}

void StoreServerTest::schema_as_defined()
{
    QFETCH(QString, table);
    TestHome home;
    DatabaseManager& db = home.db();
    QVERIFY(db.is_server());
    const schema::Table* def = schema::find_table(table);
    const auto columns = db.with_connection([&](Connection& c) {
        return c.query("SELECT column_name::text AS name, data_type::text AS type, is_nullable::text AS nullable, "
                       "collation_name::text AS collation, is_identity::text AS identity, column_default::text AS "
                       "dflt FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = ? "
                       "ORDER BY ordinal_position",
                       {table});
    });
    QCOMPARE(columns.size(), static_cast<int>(def->columns.size()));
    QStringList expected_uniques;
    QStringList expected_references;
    for (size_t i = 0; i < def->columns.size(); ++i) {
        const schema::Column& column = def->columns[i];
        const Record& got = columns.at(static_cast<int>(i));
        const QString name = QLatin1String(column.name);
        const QString declared = QLatin1String(column.type);
        const QString constraints = QString::fromUtf8(column.constraints);
        QCOMPARE(got.text("name"), name);
        // The file's types, mapped: texts and stamps are texts in code order, keys 64-bit integers.
        const QString type = declared == "REAL"                                         ? "double precision"
            : declared != "INTEGER"                                                     ? "text"
            : constraints.contains("PRIMARY KEY") || constraints.contains("REFERENCES") ? "bigint"
                                                                                        : "numeric";
        QCOMPARE(got.text("type"), type);
        if (type == "text")
            QCOMPARE(got.text("collation"), QString("C"));
        QCOMPARE(got.text("nullable"),
                 QString(constraints.contains("NOT NULL") || constraints.contains("PRIMARY KEY") ? "NO" : "YES"));
        QCOMPARE(got.text("identity"), QString(constraints.contains("AUTOINCREMENT") ? "YES" : "NO"));
        QCOMPARE(!got.is_null("dflt"), constraints.contains("DEFAULT"));
        if (constraints.contains("UNIQUE"))
            expected_uniques << name;
        const auto ref = QRegularExpression("REFERENCES (\\w+) \\((\\w+)\\) ON DELETE ([A-Z ]+)").match(constraints);
        if (ref.hasMatch())
            expected_references
                << QString("%1 -> %2.%3 %4").arg(name, ref.captured(1), ref.captured(2), ref.captured(3));
    }
    for (const char* tc : def->table_constraints) {
        const auto m = QRegularExpression("UNIQUE \\(([^)]+)\\)").match(QString::fromUtf8(tc));
        if (m.hasMatch())
            expected_uniques << m.captured(1).remove(' ');
    }
    const auto rows = db.with_connection([&](Connection& c) {
        QStringList uniques;
        for (const Record& r :
             c.query("SELECT string_agg(k.column_name::text, ',' ORDER BY k.ordinal_position) AS cols "
                     "FROM information_schema.table_constraints t JOIN information_schema.key_column_usage k "
                     "ON k.constraint_name = t.constraint_name AND k.table_name = t.table_name "
                     "WHERE t.table_name = ? AND t.constraint_type = 'UNIQUE' GROUP BY t.constraint_name",
                     {table}))
            uniques << r.text("cols");
        QStringList references;
        for (const Record& r :
             c.query("SELECT a.attname::text AS col, ft.relname::text AS parent, fa.attname::text AS parent_col, "
                     "CASE con.confdeltype WHEN 'c' THEN 'CASCADE' WHEN 'n' THEN 'SET NULL' ELSE 'NO ACTION' END "
                     "AS rule FROM pg_constraint con JOIN pg_class t ON t.oid = con.conrelid "
                     "JOIN pg_class ft ON ft.oid = con.confrelid "
                     "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = con.conkey[1] "
                     "JOIN pg_attribute fa ON fa.attrelid = con.confrelid AND fa.attnum = con.confkey[1] "
                     "WHERE con.contype = 'f' AND t.relname = ?",
                     {table}))
            references
                << QString("%1 -> %2.%3 %4").arg(r.text("col"), r.text("parent"), r.text("parent_col"), r.text("rule"));
        return QList<QStringList> {uniques, references};
    });
    QStringList uniques = rows[0], references = rows[1];
    uniques.sort();
    expected_uniques.sort();
    references.sort();
    expected_references.sort();
    QCOMPARE(uniques, expected_uniques);
    QCOMPARE(references, expected_references);
}

void StoreServerTest::older_or_later_layout_refused_unchanged()
{
    TestHome home;
    home.db();
    QCOMPARE(scalar(home.db_path(), "SELECT MAX(version) FROM korvella_schema_version").toLongLong(),
             qint64(schema::kServerVersion));
    run_sql(home.db_path(), "ALTER TABLE equipment DROP COLUMN notes");
    run_sql(home.db_path(), "DROP TABLE calendar_notes");
    home.restart_store();
    try {
        home.db();
        QFAIL("a database without a column of the program was opened");
    } catch (const std::exception& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("equipment.notes"), e.what());
    }
    // Read first: the missing table was not made either.
    OtherSeat seat;
    QCOMPARE(seat.run("SELECT COUNT(*) FROM information_schema.tables WHERE table_name = 'calendar_notes'"),
             QString("0"));
    QCOMPARE(seat.run("ALTER TABLE equipment ADD COLUMN notes TEXT"), QString());
    home.restart_store();
    home.db(); // what is missing (the table) is made now
    QCOMPARE(count_rows(home.db_path(), "calendar_notes"), qint64(0));

    run_sql(home.db_path(), "INSERT INTO korvella_schema_version (version) VALUES (?)", {schema::kServerVersion + 1});
    home.restart_store();
    try {
        home.db();
        QFAIL("a later layout was opened");
    } catch (const std::exception& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("более новой версией"), e.what());
    }
}

void StoreServerTest::start_makes_only_the_missing_notice_triggers()
{
    // Replacing a trigger locks its table against the other seats' writes: a start on a complete database
    // replaces none, and one whose trigger was lost makes that one alone.
    TestHome home;
    home.db();
    OtherSeat seat;
    QCOMPARE(seat.run("DROP TRIGGER korvella_notify_taxes ON taxes"), QString());
    QStringList sent;
    ServerSession::observe_statements(
        [&sent](const char* sql, int, const char* const*) { sent << QString::fromUtf8(sql); });
    home.restart_store();
    home.db();
    const QStringList first = sent.filter("CREATE OR REPLACE");
    sent.clear();
    home.restart_store();
    home.db();
    const QStringList second = sent.filter("CREATE OR REPLACE");
    ServerSession::observe_statements({});
    QCOMPARE(first.size(), 1);
    QVERIFY2(first.first().contains("korvella_notify_taxes"), qPrintable(first.first()));
    QCOMPARE(second, QStringList());
    QCOMPARE(seat.run("SELECT COUNT(*) FROM pg_trigger WHERE tgname LIKE 'korvella_notify%' AND NOT tgisinternal"),
             QString::number(schema::tables().size()));
}

void StoreServerTest::broken_session_reopened_at_next_operation()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_tax({{"date", "2025-03-01"}, {"tax_type", "НДС"}, {"amount", 10.0}});
    const QString pid
        = db.with_connection([](Connection& c) { return c.scalar("SELECT pg_backend_pid()").toString(); });
    OtherSeat admin;
    QCOMPARE(admin.run("SELECT pg_terminate_backend(" + pid + ")"), QString("t"));
    // The operation that meets the broken session fails with the reason; the next one opens it anew.
    try {
        db.add_tax({{"date", "2025-03-02"}, {"tax_type", "НДС"}, {"amount", 20.0}});
        QFAIL("a write on a broken session was reported done");
    } catch (const std::exception& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains("сервер"), e.what());
    }
    db.add_tax({{"date", "2025-03-03"}, {"tax_type", "НДС"}, {"amount", 30.0}});
    QCOMPARE(db.get_taxes_sum(), 40.0);
    QVERIFY(db.with_connection([](Connection& c) { return c.scalar("SELECT pg_backend_pid()").toString(); }) != pid);
}

void StoreServerTest::tls_settings_pass_through_the_uri()
{
    // The office's server is reached over TLS by what the URI says: verify-full against the office's
    // authority gives an encrypted session; a certificate the named authority did not sign is refused at
    // start with the reason, as an unreachable server is.
    const QByteArray tls = qgetenv("KORVELLA_TEST_SERVER_TLS");
    if (tls.isEmpty()) {
        if (qgetenv("CI") == "true")
            QFAIL("the test server has no TLS (tests/server_tls.sh could not set it up)");
        QSKIP("the test server has no TLS; scripts/test.sh turns it on with tests/server_tls.sh");
    }
    TestHome home;
    const QString verified = test_server_uri() + " host=localhost sslmode=verify-full sslrootcert=";
    DatabaseManager::reset_instance();
    qputenv("KORVELLA_SERVER", (verified + QString::fromUtf8(tls) + "/ca.pem").toUtf8());
    DatabaseManager& db = home.db();
    db.add_tax({{"date", "2025-03-01"}, {"tax_type", "НДС"}, {"amount", 10.0}});
    QCOMPARE(db.with_connection([](Connection& c) {
        return c.scalar("SELECT CASE WHEN ssl THEN 1 ELSE 0 END FROM pg_stat_ssl WHERE pid = pg_backend_pid()")
            .toLongLong();
    }),
             qint64(1));
    QCOMPARE(db.get_taxes_sum(), 10.0);

    DatabaseManager::reset_instance();
    qputenv("KORVELLA_SERVER", (verified + QString::fromUtf8(tls) + "/other_ca.pem").toUtf8());
    try {
        home.db();
        QFAIL("a server whose certificate the named authority did not sign was accepted");
    } catch (const ServerUnreachable& e) {
        QVERIFY2(QString::fromUtf8(e.what()).startsWith("Не удалось подключиться к серверу localhost: "), e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains("certificate"), e.what());
    }
}

void StoreServerTest::conflicting_seat_runs_the_operation_again()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_tax({{"date", "2025-03-01"}, {"tax_type", "НДС"}, {"amount", 10.0}});
    OtherSeat other;
    int attempts = 0;
    // Read, then another seat changes the row and commits, then this transaction writes it: the server
    // refuses (40001) and the whole operation runs again, this time alone.
    db.with_connection([&](Connection& c) {
        ++attempts;
        const double amount = c.scalar("SELECT amount FROM taxes").toDouble();
        if (attempts == 1)
            QCOMPARE(other.run("UPDATE taxes SET amount = amount + 1"), QString());
        c.exec("UPDATE taxes SET amount = ?", {amount * 2});
        c.commit();
    });
    QCOMPARE(attempts, 2);
    QCOMPARE(db.get_taxes_sum(), 22.0);
}

// The transaction begins with an operation's first statement and a reading operation's rollback is not
// waited for: the statements of one operation still share one serializable transaction, two operations
// never do, a scope that sends nothing leaves none open, an inner scope's failure goes back to its own
// savepoint only, and a refused first statement leaves nothing behind.
void StoreServerTest::each_operation_one_serializable_transaction()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const auto transaction_of = [](Connection& c) { return c.scalar("SELECT pg_current_xact_id()::text").toString(); };
    QCOMPARE(db.with_connection([](Connection& c) {
                   return c.scalar("SELECT current_setting('transaction_isolation')");
               }).toString(),
             QString("serializable"));
    const QStringList same = db.with_connection([&](Connection& c) {
        return QStringList {transaction_of(c), transaction_of(c)};
    });
    QCOMPARE(same.value(0), same.value(1));
    QVERIFY(db.with_connection(transaction_of) != same.value(0));

    // Nothing sent, nothing left open: another seat's commit is seen by the next operation.
    db.with_connection([](Connection&) { return 0; });
    OtherSeat other;
    QCOMPARE(other.run("INSERT INTO taxes (date, tax_type, amount) VALUES ('2025-03-01', 'НДС', 5)"), QString());
    QCOMPARE(db.get_taxes_sum(), 5.0);

    // An inner scope opened before the outer one sent anything fails; the outer one's row still commits.
    db.with_connection([&](Connection& c) {
        try {
            db.with_connection([](Connection& inner) {
                inner.exec("INSERT INTO taxes (date, tax_type, amount) VALUES (?, ?, ?)",
                           {"2025-03-02", "НДС", QVariant()});
                inner.commit();
            });
            QFAIL("a row without its amount was stored");
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("NOT NULL constraint failed: taxes.amount"));
        }
        c.exec("INSERT INTO taxes (date, tax_type, amount) VALUES (?, ?, ?)", {"2025-03-03", "НДС", 7.0});
        c.commit();
    });
    QCOMPARE(db.get_taxes_sum(), 12.0);

    // The first statement refused (it went with the BEGIN): nothing written, the session usable.
    QVERIFY_EXCEPTION_THROWN(db.add_tax({{"date", "2025-03-04"}, {"tax_type", "НДС"}, {"amount", QVariant()}}),
                             std::exception);
    QCOMPARE(db.get_taxes_sum(), 12.0);
}

// An insert that names the id column and gives it no value numbers the row as the file does: after the
// largest id so far, an imported one beyond four bytes too.
void StoreServerTest::insert_naming_the_id_without_a_value()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const auto insert = [&](const QVariant& id) {
        return db.with_connection([&](Connection& c) {
            c.exec("INSERT INTO taxes (id, date, tax_type, amount) VALUES (?, '2025-01-01', 'НДС', 1)", {id});
            const qint64 made = c.last_insert_id();
            c.commit();
            return made;
        });
    };
    QCOMPARE(insert(QVariant()), qint64(1));
    QCOMPARE(insert(qint64(5000000000)), qint64(5000000000));
    QCOMPARE(insert(QVariant()), qint64(5000000001));
    QCOMPARE(db.get_taxes_sum(), 3.0);
}

void StoreServerTest::streamed_rows_come_whole_in_batches_data()
{
    QTest::addColumn<int>("rows");
    // None, one, and around the cursor's batches of 10 000 (a last batch full, then an empty one).
    for (int rows : {0, 1, 9999, 10000, 10001, 20000, 25001})
        QTest::addRow("%d", rows) << rows;
}

// A streamed query inside an operation comes through a cursor a batch at a time: every row once, in the
// query's order, the operation's own uncommitted rows among them; outside an operation the same rows.
void StoreServerTest::streamed_rows_come_whole_in_batches()
{
    QFETCH(int, rows);
    TestHome home;
    DatabaseManager& db = home.db();
    const QString sql = "SELECT x, 'строка ' || x AS label FROM generate_series(1, ?) AS x ORDER BY x";
    const auto read = [&](Connection& c) {
        qint64 count = 0;
        bool in_order = true;
        c.each_row(sql, {rows}, [&](const RowReader& r) {
            ++count;
            in_order = in_order && r.integer(0) == count
                && QString::fromUtf8(r.text(1), r.bytes(1)) == QString("строка %1").arg(count);
        });
        return in_order ? count : -1;
    };
    QCOMPARE(db.with_connection(read), qint64(rows));
    Connection outside(home.db_path());
    QCOMPARE(read(outside), qint64(rows));

    db.with_connection([&](Connection& c) {
        c.exec("INSERT INTO taxes (date, tax_type, amount) VALUES (?, ?, ?)", {"2025-03-01", "НДС", 1.5});
        int seen = 0;
        c.each_row("SELECT amount FROM taxes", {}, [&](const RowReader& r) { seen += r.real(0) == 1.5; });
        QCOMPARE(seen, 1);
    });
    QCOMPARE(db.get_taxes_sum(), 0.0);
}

namespace {
// Every row of every table of a database, in id order, as text.
QStringList all_rows(const QString& path)
{
    QStringList out;
    Connection c(path);
    for (const schema::Table& t : schema::tables()) {
        const QString key = t.has_column("id") ? "id" : "key";
        for (const Record& r : c.query(QString("SELECT * FROM %1 ORDER BY %2").arg(t.name, key))) {
            QStringList cells;
            for (const auto& e : r.entries())
                cells << e.first + "=" + (is_no_value(e.second) ? "null" : e.second.toString());
            out << QString(t.name) + ": " + cells.join(", ");
        }
    }
    return out;
}
} // namespace

void StoreServerTest::round_trip_keeps_rows_ids_and_money()
{
    TestHome file_home(TestHome::Backend::File);
    DatabaseManager& file = file_home.db();
    QVERIFY(!file.is_server());
    const qint64 v = file.add_vehicle({{"license_plate", "А001АА77"}, {"brand", "КАМАЗ"}, {"model", "5490"}});
    file.add_driver({{"full_name", "Петров П. П."}});
    for (int i = 0; i < 900; ++i) // more rows than one statement of the copy carries
        file.add_income(
            {{"date", "2025-02-01"}, {"income_type", "Наработка ТС"}, {"vehicle_id", v}, {"amount", 1000.0 / 7.0 * i}});
    run_sql(file.db_path(), "DELETE FROM incomes WHERE id % 3 = 0"); // ids with gaps
    file.add_maintenance({{"date", "2025-02-02"}, {"vehicle_id", v}, {"work_type", "ТО"}, {"parts_cost", 12.34}});
    file.set_setting("theme", "dark");
    const QStringList original = all_rows(file.db_path());
    const QString file_path = file.db_path();
    DatabaseManager::reset_instance();

    reset_test_server();
    const transfer::Figures copied = transfer::copy_file_to_server(file_path, test_server_uri());
    QCOMPARE(copied.size(), 14);
    // The moved tables have the planner's figures at once (a never analysed table counts -1 rows).
    QCOMPARE(
        OtherSeat().run("SELECT COUNT(*) FROM pg_class WHERE relname IN ('incomes', 'expenses') AND reltuples >= 0"),
        QString("2"));
    // A database that holds data is not copied into.
    try {
        transfer::copy_file_to_server(file_path, test_server_uri());
        QFAIL("a copy into a database with data was made");
    } catch (const std::exception& e) {
        QVERIFY2(QString(e.what()).contains("уже содержит данные"), e.what());
    }

    TestHome server_home(TestHome::Backend::ServerAsItIs); // the program on the server now
    DatabaseManager& server = server_home.db();
    QVERIFY(server.is_server());
    QCOMPARE(server.get_setting("theme", ""), QString("dark"));
    // New rows get ids past the copied ones.
    const qint64 last
        = server.with_connection([](Connection& c) { return c.scalar("SELECT MAX(id) FROM incomes").toLongLong(); });
    server.add_income({{"date", "2025-03-01"}, {"income_type", "Аренда ТС"}, {"amount", 1.0}});
    QCOMPARE(server.with_connection([](Connection& c) { return c.scalar("SELECT MAX(id) FROM incomes").toLongLong(); }),
             last + 1);
    server.delete_income(last + 1);

    const QString back = server_home.path() + "/back.db";
    const transfer::Figures returned = transfer::copy_server_to_file(test_server_uri(), back);
    for (int i = 0; i < copied.size(); ++i) {
        QCOMPARE(returned[i].rows, copied[i].rows);
        for (int k = 0; k < copied[i].sums.size(); ++k)
            QVERIFY(std::abs(returned[i].sums[k].second - copied[i].sums[k].second) < 0.005);
    }
    QStringList round = all_rows(back);
    // The server's own stamps (the database's clock) come back as they were written.
    QCOMPARE(round, original);
    QVERIFY_EXCEPTION_THROWN(transfer::copy_server_to_file(test_server_uri(), back), StoreError);
}

// Two programs hand the same vehicles to their own drivers and take them away, at the same time: each
// operation changes the vehicle and its assignments in one serializable transaction, so whatever order
// the server gives them, every vehicle has at most one open assignment, and its driver is that one's.
void StoreServerTest::two_seats_racing_keep_drivers_and_assignments_whole()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_driver({{"full_name", "Первый"}});
    db.add_driver({{"full_name", "Второй"}});
    QStringList vehicles;
    for (int i = 0; i < 3; ++i)
        vehicles << QString::number(
            db.add_vehicle({{"license_plate", QString("А00%1АА77").arg(i)}, {"brand", "КАМАЗ"}, {"model", "5490"}}));
    QList<QProcess*> seats;
    for (const char* driver : {"1", "2"}) {
        auto* seat = new QProcess(this);
        seat->setProcessChannelMode(QProcess::SeparateChannels);
        seat->start(RACE_WRITER, QStringList {driver, "20"} + vehicles);
        seats << seat;
    }
    int operations = 0;
    for (QProcess* seat : seats) {
        QVERIFY(seat->waitForFinished(120000));
        QCOMPARE(seat->exitCode(), 0);
        const QStringList done = QString::fromUtf8(seat->readAllStandardOutput()).trimmed().split(' ');
        QCOMPARE(done.value(0), QString("done"));
        operations += done.value(1).toInt();
    }
    QVERIFY(operations > 0);
    const auto count = [&](const char* sql) { return scalar(home.db_path(), sql).toLongLong(); };
    QCOMPARE(count("SELECT COUNT(*) FROM (SELECT vehicle_id FROM driver_vehicle_assignment WHERE unassignment_date "
                   "IS NULL GROUP BY vehicle_id HAVING COUNT(*) > 1) AS twice"),
             qint64(0));
    QCOMPARE(count("SELECT COUNT(*) FROM vehicles v LEFT JOIN driver_vehicle_assignment a ON a.vehicle_id = v.id "
                   "AND a.unassignment_date IS NULL WHERE v.driver_id IS DISTINCT FROM a.driver_id"),
             qint64(0));
}

QTEST_GUILESS_MAIN(StoreServerTest)
#include "store_server_test.moc"
