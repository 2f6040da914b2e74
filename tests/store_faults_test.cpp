// What a plug-in (or any caller) cannot do to the file through the store: values of any type are bound,
// never written into the SQL text, and stored as SQLite binds them; a body that throws leaves no open
// transaction behind; and the readers of stored text take whatever another program left there.
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/date_text.h"
#include "store/equipment_types.h"
#include "support/test_home.h"

#include <SQLiteCpp/Database.h>

#include <QtTest>

#include <cmath>
#include <functional>
#include <stdexcept>

namespace {

// Writes at once from a second connection that does not wait: fails when any lock is still held.
void write_without_waiting(const QString& db_path)
{
    SQLite::Database other(db_path.toStdString(), SQLite::OPEN_READWRITE, 0);
    other.exec("BEGIN IMMEDIATE");
    other.exec("INSERT INTO calendar_notes (date, note) VALUES ('2025-01-01', 'вторая программа')");
    other.exec("COMMIT");
}

} // namespace

class StoreFaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void values_are_stored_as_sqlite_binds_them_data();
    void values_are_stored_as_sqlite_binds_them();
    void sql_text_in_values_is_only_text();
    void quoted_column_names_are_refused();
    void throwing_body_leaves_no_transaction_open();
    void date_text_with_a_time_data();
    void date_text_with_a_time();
    void equipment_category_of_any_text();
    void edit_of_a_row_deleted_elsewhere_data();
    void edit_of_a_row_deleted_elsewhere();
};

void StoreFaultsTest::values_are_stored_as_sqlite_binds_them_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type"); // typeof() of the stored value; empty: the insert is refused
    QTest::addColumn<QVariant>("expect"); // the stored value, or a part of the refusal's message

    // incomes: amount REAL NOT NULL, description TEXT, vehicle_id INTEGER REFERENCES vehicles.
    QTest::newRow("numeric text into REAL") << "amount" << QVariant("12.5") << "real" << QVariant(12.5);
    QTest::newRow("word into REAL") << "amount" << QVariant("двенадцать") << "text" << QVariant("двенадцать");
    QTest::newRow("infinity into REAL") << "amount" << QVariant(qInf()) << "real" << QVariant(qInf());
    QTest::newRow("NaN is bound as NULL")
        << "amount" << QVariant(qQNaN()) << "" << QVariant("NOT NULL constraint failed: incomes.amount");
    QTest::newRow("bytes into REAL") << "amount" << QVariant(QByteArray("\x00\x01", 2)) << "blob"
                                     << QVariant(QByteArray("\x00\x01", 2));
    QTest::newRow("number into TEXT") << "description" << QVariant(42) << "text" << QVariant("42");
    QTest::newRow("bool into TEXT") << "description" << QVariant(true) << "text" << QVariant("1");
    QTest::newRow("date into TEXT") << "description" << QVariant(QDate(2025, 3, 1)) << "text" << QVariant("2025-03-01");
    QTest::newRow("list into TEXT") << "description" << QVariant(QVariantList {1, 2}) << "text" << QVariant("");
    QTest::newRow("text as a vehicle") << "vehicle_id" << QVariant("abc") << ""
                                       << QVariant("FOREIGN KEY constraint failed");
}

void StoreFaultsTest::values_are_stored_as_sqlite_binds_them()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QFETCH(QVariant, expect);
    TestHome home;
    DatabaseManager& db = home.db();
    FieldMap fields {{"date", "2025-03-01"}, {"income_type", "Прочие доходы"}, {"amount", 1.0}};
    fields.set(column, value);
    if (type.isEmpty()) {
        try {
            db.add_income(fields);
            QFAIL("the insert was taken");
        } catch (const std::exception& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(expect.toString()), e.what());
        }
        QCOMPARE(scalar(home.db_path(), "SELECT COUNT(*) FROM incomes").toInt(), 0);
        return;
    }
    db.add_income(fields);
    const QString select = QString("SELECT %1 FROM incomes").arg(column);
    QCOMPARE(scalar(home.db_path(), QString("SELECT typeof(%1) FROM incomes").arg(column)).toString(), type);
    const QVariant got = scalar(home.db_path(), select);
    if (expect.userType() == QMetaType::Double)
        QCOMPARE(got.toDouble(), expect.toDouble());
    else if (expect.userType() == QMetaType::QByteArray)
        QCOMPARE(got.toByteArray(), expect.toByteArray());
    else
        QCOMPARE(got.toString(), expect.toString());
}

void StoreFaultsTest::sql_text_in_values_is_only_text()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const QString hostile = "x'); DROP TABLE incomes; --";
    const QString quote_and_percent = "Шина' OR '1'='1%";
    db.add_income({{"date", "2025-03-01"}, {"income_type", hostile}, {"amount", 1.0}, {"description", hostile}});
    db.add_equipment({{"item_name", quote_and_percent}});
    db.add_equipment({{"item_name", "Аккумулятор"}});
    QCOMPARE(db.get_incomes("", "", QVariant(), hostile).size(), 1);
    QCOMPARE(db.get_incomes().first().text("description"), hostile);
    // The filters bind their values too: a quote selects nothing more.
    QCOMPARE(db.get_equipment(QVariant(), QVariant(), "Шина' OR '1'='1").size(), 1);
    QCOMPARE(db.get_calendar_notes("2025-01-01' OR '1'='1").size(), 0);
    QCOMPARE(scalar(home.db_path(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'incomes'").toInt(), 1);
}

void StoreFaultsTest::quoted_column_names_are_refused()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // A column name is an identifier quoted into the statement: only the table's own names pass, exactly.
    for (const QString& column : {QString("amount\" = 0, \"description"), QString("AMOUNT"), QString("amount ")}) {
        QVERIFY_EXCEPTION_THROWN(
            db.add_income({{"date", "2025-03-01"}, {"income_type", "Прочие доходы"}, {column, 1.0}}), StoreError);
    }
    QCOMPARE(scalar(home.db_path(), "SELECT COUNT(*) FROM incomes").toInt(), 0);
}

void StoreFaultsTest::throwing_body_leaves_no_transaction_open()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // A described failure after a write; something that is no std::exception after a commit and a
    // transaction of the body's own; a failure inside a nested savepoint.
    QVERIFY_EXCEPTION_THROWN(db.with_connection([](Connection& c) {
        c.exec("INSERT INTO calendar_notes (date, note) VALUES ('2025-01-01', 'первая')");
        throw std::runtime_error("сбой модуля");
    }),
                             std::runtime_error);
    write_without_waiting(home.db_path());
    try {
        db.with_connection([](Connection& c) {
            c.commit();
            c.exec("BEGIN IMMEDIATE");
            c.exec("INSERT INTO calendar_notes (date, note) VALUES ('2025-01-01', 'вторая')");
            throw 42;
        });
        QFAIL("no failure");
    } catch (int) {
    }
    write_without_waiting(home.db_path());
    QVERIFY_EXCEPTION_THROWN(db.with_connection([](Connection& c) {
        c.exec("SAVEPOINT inner_step");
        c.exec("INSERT INTO calendar_notes (date, note) VALUES ('2025-01-01', 'третья')");
        c.exec("INSERT INTO no_such_table VALUES (1)");
    }),
                             std::exception);
    write_without_waiting(home.db_path());
    // Only the two notes of the second program are in the file.
    QCOMPARE(scalar(home.db_path(), "SELECT COUNT(*) FROM calendar_notes").toInt(), 3);
    QCOMPARE(scalar(home.db_path(), "SELECT COUNT(*) FROM calendar_notes WHERE note <> 'вторая программа'").toInt(), 0);
}

void StoreFaultsTest::date_text_with_a_time_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("date text") << "2025-03-01" << QDate(2025, 3, 1);
    QTest::newRow("stamp") << "2025-03-01 14:05:09" << QDate(2025, 3, 1);
    QTest::newRow("ISO stamp") << "2025-03-01T14:05:09Z" << QDate(2025, 3, 1);
    QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
    QTest::newRow("no such day") << "2025-02-29" << QDate();
    QTest::newRow("digits run on") << "2025-03-011" << QDate();
    QTest::newRow("short") << "2025-3-1" << QDate();
    QTest::newRow("signed year") << "+025-03-01" << QDate();
    QTest::newRow("other digits") << "٢٠٢٥-03-01" << QDate();
    QTest::newRow("empty") << "" << QDate();
}

void StoreFaultsTest::date_text_with_a_time()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(date_of_text(text), date);
}

void StoreFaultsTest::equipment_category_of_any_text()
{
    QCOMPARE(equipment_category("  Шина\u00a0315/70"), QString("Шина"));
    QCOMPARE(equipment_category(" \t "), QString());
    // A lone surrogate (a broken paste) no longer hides the white space after it.
    const QString broken = QString("Шина") + QChar(0xd800) + " R22";
    QCOMPARE(equipment_category(broken), QString("Шина") + QChar(0xd800));
}

using Edit = std::function<void(DatabaseManager&, qint64)>;
Q_DECLARE_METATYPE(Edit)

void StoreFaultsTest::edit_of_a_row_deleted_elsewhere_data()
{
    // The row the dialog was opened for, deleted by another program before OK.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("insert"); // the row, made on a connection of its own
    QTest::addColumn<Edit>("edit");
    QTest::newRow("an income")
        << "incomes"
        << "INSERT INTO incomes (date, income_type, amount) VALUES ('2025-03-01', 'Аренда ТС', 5)"
        << Edit([](DatabaseManager& db, qint64 id) {
               db.update_income(id, {{"amount", 7.0}});
           });
    QTest::newRow("a vehicle (with its driver's assignment)")
        << "vehicles"
        << "INSERT INTO vehicles (license_plate, brand, model) VALUES ('А001АА77', 'МАЗ', '5440')"
        << Edit([](DatabaseManager& db, qint64 id) {
               db.update_vehicle(id, {{"driver_id", 1}});
           });
    QTest::newRow("an assignment")
        << "driver_vehicle_assignment"
        << "INSERT INTO driver_vehicle_assignment (driver_id, vehicle_id, assignment_date) VALUES (1, 1, '2025-03-01')"
        << Edit([](DatabaseManager& db, qint64 id) {
               db.update_assignment(id, {{"notes", "правка"}});
           });
    QTest::newRow("a calendar note") << "calendar_notes"
                                     << "INSERT INTO calendar_notes (date, note) VALUES ('2025-03-01', 'заметка')"
                                     << Edit([](DatabaseManager& db, qint64 id) {
                                            db.update_calendar_note(id, "правка");
                                        });
}

void StoreFaultsTest::edit_of_a_row_deleted_elsewhere()
{
    QFETCH(QString, table);
    QFETCH(QString, insert);
    QFETCH(Edit, edit);
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_driver({{"full_name", "Иванов Иван Иванович"}});
    db.add_vehicle({{"license_plate", "В002ВВ77"}, {"brand", "КАМАЗ"}, {"model", "5490"}});
    run_sql(db.db_path(), insert);
    const qint64 id = scalar(db.db_path(), "SELECT MAX(id) FROM " + table).toLongLong();
    run_sql(db.db_path(), "DELETE FROM " + table + " WHERE id = ?", {id});
    const qint64 assignments = count_rows(db.db_path(), "driver_vehicle_assignment");

    QString reason;
    try {
        edit(db, id);
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    QCOMPARE(reason, QString("Запись уже удалена"));
    QCOMPARE(scalar(db.db_path(), "SELECT COUNT(*) FROM " + table + " WHERE id = ?", {id}).toInt(), 0);
    QCOMPARE(count_rows(db.db_path(), "driver_vehicle_assignment"), assignments); // nothing else written
}

QTEST_GUILESS_MAIN(StoreFaultsTest)
#include "store_faults_test.moc"
