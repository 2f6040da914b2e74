// The database file: schema as defined, defaults written once, settings, the connection scope and
// the field-map conventions (atomic writes, SQLite's own messages, unknown keys refused).
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/late_library.h"
#include "support/test_home.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <functional>
#include <optional>

#include <zlib.h>

namespace {

// "name TYPE [NOT NULL] [DEFAULT x] [PK]" per column, from PRAGMA table_info.
QStringList columns_of(Connection& c, const QString& table)
{
    QStringList out;
    for (const Record& r : c.query(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        QString s = r.text("name") + " " + r.text("type");
        if (r.integer("notnull"))
            s += " NOT NULL";
        // dflt_value is NULL for a column without a default and otherwise the default's SQL text,
        // so a string default keeps its quotes, as in DEFAULT 'Требуется'.
        if (!r.is_null("dflt_value"))
            s += " DEFAULT " + r.text("dflt_value");
        // pk holds the column's position in the primary key, counted from 1, and 0 for columns
        // outside it.
        if (r.integer("pk"))
            s += " PK";
        out << s;
    }
    return out;
}

// "from -> table.to ON DELETE action" per foreign key.
QStringList foreign_keys_of(Connection& c, const QString& table)
{
    QStringList out;
    for (const Record& r : c.query(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(table)))
        out << r.text("from") + " -> " + r.text("table") + "." + r.text("to") + " ON DELETE " + r.text("on_delete");
    // Sorted so that the comparison does not depend on the order in which SQLite lists the keys.
    out.sort();
    return out;
}

// Indexes as "origin:col,col" (u = UNIQUE constraint, pk = primary key; c would be CREATE INDEX).
QStringList indexes_of(Connection& c, const QString& table)
{
    QStringList out;
    // A table whose key is an INTEGER PRIMARY KEY has no entry for it here, because that column is
    // the rowid itself and needs no index.
    for (const Record& r : c.query(QStringLiteral("PRAGMA index_list(%1)").arg(table))) {
        QStringList cols;
        // index_info lists the columns in index order, which the joined text keeps: a unique key
        // with its columns rearranged would be a different result.
        for (const Record& col : c.query(QStringLiteral("PRAGMA index_info('%1')").arg(r.text("name"))))
            cols << col.text("name");
        out << r.text("origin") + ":" + cols.join(",");
    }
    out.sort();
    return out;
}

} // namespace

class StoreFoundationTest : public QObject
{
    Q_OBJECT

private slots:
    void schema_matches_definition_data();
    void schema_matches_definition();
    void no_index_beyond_keys_and_unique();
    void folders_and_file_created();
    void defaults_written_once_over_restarts();
    void changed_setting_survives_and_deleted_theme_returns();
    void get_setting_default_rules();
    void set_setting_replaces_whole_row();
    void connection_enforces_keys_and_waits_for_locks();
    void failing_operation_leaves_file_unchanged();
    void database_messages_pass_through();
    void unknown_field_key_refused();
    void add_and_update_conventions();
    void edit_over_another_seats_change_refused();
    void same_object_on_second_call();
    void records_are_values();
    void late_library_gives_all_functions_or_none_data();
    void late_library_gives_all_functions_or_none();
    void late_library_fills_each_function_in_its_place();
};

void StoreFoundationTest::schema_matches_definition_data()
{
    // Names the table; the expected columns are listed in declared order, because table_info
    // reports them that way and the lists are compared whole.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("foreign_keys");

    // Reported without NOT NULL, since SQLite shows just what the declaration spells out, even for
    // a key.
    const QString id = "id INTEGER PK";
    const QString created = "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP";
    const QString updated = "updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP";

    // SET NULL lets a vehicle outlive a driver row that is really removed. DatabaseManager's own
    // deletion merely deactivates the driver, so this rule concerns direct deletes.
    QTest::newRow("vehicles") << "vehicles"
                              << QStringList {id,
                                              "license_plate TEXT NOT NULL",
                                              "vin TEXT",
                                              "brand TEXT NOT NULL",
                                              "model TEXT NOT NULL",
                                              "year INTEGER",
                                              "category TEXT",
                                              "engine_type TEXT",
                                              "engine_volume REAL",
                                              "engine_power INTEGER",
                                              "max_weight INTEGER",
                                              "empty_weight INTEGER",
                                              "color TEXT",
                                              "country TEXT",
                                              "tachograph_date TEXT",
                                              "osago_date TEXT",
                                              "inspection_date TEXT",
                                              "platon_device_date TEXT",
                                              "driver_id INTEGER",
                                              "current_mileage INTEGER DEFAULT 0",
                                              "notes TEXT",
                                              "is_active INTEGER DEFAULT 1",
                                              created,
                                              updated}
                              << QStringList {"driver_id -> drivers.id ON DELETE SET NULL"};
    QTest::newRow("drivers") << "drivers"
                             << QStringList {id,
                                             "full_name TEXT NOT NULL",
                                             "phone TEXT",
                                             "driver_license TEXT",
                                             "license_category TEXT",
                                             "license_expiry_date TEXT",
                                             "medical_certificate_expiry TEXT",
                                             "employment_date TEXT",
                                             "birth_date TEXT",
                                             "address TEXT",
                                             "notes TEXT",
                                             "is_active INTEGER DEFAULT 1",
                                             created,
                                             updated}
                             << QStringList {};
    // Both references are NOT NULL, so an assignment cannot outlive either side; CASCADE removes
    // it with the driver or the vehicle.
    QTest::newRow("driver_vehicle_assignment")
        << "driver_vehicle_assignment"
        << QStringList {id,
                        "driver_id INTEGER NOT NULL",
                        "vehicle_id INTEGER NOT NULL",
                        "assignment_date TEXT NOT NULL",
                        "unassignment_date TEXT",
                        "notes TEXT",
                        created,
                        updated}
        << QStringList {"driver_id -> drivers.id ON DELETE CASCADE", "vehicle_id -> vehicles.id ON DELETE CASCADE"};
    // The vehicle is optional here, and an income stays in the books when its vehicle row is
    // removed.
    QTest::newRow("incomes") << "incomes"
                             << QStringList {id,
                                             "date TEXT NOT NULL",
                                             "income_type TEXT NOT NULL",
                                             "category TEXT",
                                             "vehicle_id INTEGER",
                                             "amount REAL NOT NULL",
                                             "description TEXT",
                                             created,
                                             updated}
                             << QStringList {"vehicle_id -> vehicles.id ON DELETE SET NULL"};
    QTest::newRow("expenses") << "expenses"
                              << QStringList {id,
                                              "date TEXT NOT NULL",
                                              "category TEXT NOT NULL",
                                              "vehicle_id INTEGER",
                                              "amount REAL NOT NULL",
                                              "description TEXT",
                                              created,
                                              updated}
                              << QStringList {"vehicle_id -> vehicles.id ON DELETE SET NULL"};
    QTest::newRow("taxes") << "taxes" << QStringList {id,
                                                      "date TEXT NOT NULL",
                                                      "tax_type TEXT NOT NULL",
                                                      "amount REAL NOT NULL",
                                                      "description TEXT",
                                                      created,
                                                      updated}
                           << QStringList {};
    // Unlike money records, work on a vehicle requires the vehicle and disappears with its row.
    QTest::newRow("maintenance") << "maintenance"
                                 << QStringList {id,
                                                 "date TEXT NOT NULL",
                                                 "vehicle_id INTEGER NOT NULL",
                                                 "mileage INTEGER",
                                                 "work_type TEXT NOT NULL",
                                                 "executor TEXT",
                                                 "work_cost REAL DEFAULT 0",
                                                 "parts_cost REAL DEFAULT 0",
                                                 "notes TEXT",
                                                 created,
                                                 updated}
                                 << QStringList {"vehicle_id -> vehicles.id ON DELETE CASCADE"};
    // Both mileage columns are required, so an oil change cannot be stored without saying when the
    // next one is due.
    QTest::newRow("oil_changes") << "oil_changes"
                                 << QStringList {id,
                                                 "date TEXT NOT NULL",
                                                 "vehicle_id INTEGER NOT NULL",
                                                 "mileage INTEGER NOT NULL",
                                                 "next_change_km INTEGER NOT NULL",
                                                 "executor TEXT",
                                                 "notes TEXT",
                                                 created,
                                                 updated}
                                 << QStringList {"vehicle_id -> vehicles.id ON DELETE CASCADE"};
    // The status default appears with its SQL quotes, as table_info returns the literal's text.
    QTest::newRow("equipment") << "equipment"
                               << QStringList {id,
                                               "item_name TEXT NOT NULL",
                                               "vehicle_id INTEGER",
                                               "status TEXT DEFAULT 'Требуется'",
                                               "priority INTEGER DEFAULT 3",
                                               "price REAL",
                                               "notes TEXT",
                                               created,
                                               updated}
                               << QStringList {"vehicle_id -> vehicles.id ON DELETE SET NULL"};
    QTest::newRow("calendar_notes") << "calendar_notes"
                                    << QStringList {id, "date TEXT NOT NULL", "note TEXT NOT NULL", created, updated}
                                    << QStringList {};
    QTest::newRow("company_info") << "company_info"
                                  << QStringList {id,
                                                  "full_name TEXT",
                                                  "short_name TEXT",
                                                  "legal_address TEXT",
                                                  "actual_address TEXT",
                                                  "postal_address TEXT",
                                                  "ogrn TEXT",
                                                  "inn TEXT",
                                                  "kpp TEXT",
                                                  "okato TEXT",
                                                  "okved TEXT",
                                                  "bank_account TEXT",
                                                  "director TEXT",
                                                  "chief_accountant TEXT",
                                                  "phone TEXT",
                                                  "email TEXT",
                                                  "website TEXT",
                                                  created,
                                                  updated}
                                  << QStringList {};
    // The one table keyed by text: it has neither an id nor created_at, so helpers that order by
    // id cannot be used on it.
    QTest::newRow("settings") << "settings" << QStringList {"key TEXT PK", "value TEXT", updated} << QStringList {};
    // A category can be switched off through is_active, so expenses that refer to it need not lose
    // it.
    QTest::newRow("infrastructure_categories")
        << "infrastructure_categories" << QStringList {id,
                                                       "category_type TEXT NOT NULL",
                                                       "name TEXT NOT NULL",
                                                       "is_active INTEGER DEFAULT 1",
                                                       created,
                                                       updated}
        << QStringList {};
    // The category is required, and removing its row takes its expenses along.
    QTest::newRow("infrastructure_expenses")
        << "infrastructure_expenses" << QStringList {id,
                                                     "date TEXT NOT NULL",
                                                     "category_id INTEGER NOT NULL",
                                                     "amount REAL NOT NULL",
                                                     "description TEXT",
                                                     created,
                                                     updated}
        << QStringList {"category_id -> infrastructure_categories.id ON DELETE CASCADE"};
}

void StoreFoundationTest::schema_matches_definition()
{
    // These queries read SQLite's own catalogue, which exists for the file store.
    SKIP_ON_SERVER("the file's own catalogue (the server's: store_server_test)");
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, foreign_keys);
    TestHome home;
    Connection c(home.db().db_path());
    QCOMPARE(columns_of(c, table), columns);
    QCOMPARE(foreign_keys_of(c, table), foreign_keys);
    // AUTOINCREMENT: the table is known to sqlite_sequence's machinery (it appears in the DDL).
    const QString ddl = c.scalar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?", {table}).toString();
    // AUTOINCREMENT keeps a deleted row's id from being given out again. The settings table has a
    // text key and cannot use it.
    QCOMPARE(ddl.contains("AUTOINCREMENT"), table != "settings");
}

void StoreFoundationTest::no_index_beyond_keys_and_unique()
{
    SKIP_ON_SERVER("the file's own catalogue (the server's: store_server_test)");
    TestHome home;
    Connection c(home.db().db_path());
    // Filled in a lambda that is called at once, so the list can be const. sqlite_sequence is left
    // out because SQLite makes it itself for AUTOINCREMENT.
    const QStringList tables = [&] {
        QStringList out;
        for (const Record& r : c.query("SELECT name FROM sqlite_master WHERE type = 'table' "
                                       "AND name <> 'sqlite_sequence' ORDER BY rowid"))
            out << r.text("name");
        return out;
    }();
    // Rowid order in the catalogue is the order of creation, so the list pins that order as well
    // as the names.
    QCOMPARE(tables,
             (QStringList {"vehicles", "drivers", "driver_vehicle_assignment", "incomes", "expenses", "taxes",
                           "maintenance", "oil_changes", "equipment", "calendar_notes", "company_info", "settings",
                           "infrastructure_categories", "infrastructure_expenses"}));
    QStringList all;
    for (const QString& t : tables) {
        for (const QString& index : indexes_of(c, t))
            all << t + " " + index;
    }
    all.sort();
    // Tables without an entry have no index at all, and an added CREATE INDEX would appear with
    // the origin c and fail this. The assignment key allows the same driver on the same vehicle
    // again as long as the start differs.
    QCOMPARE(all,
             (QStringList {"driver_vehicle_assignment u:driver_id,vehicle_id,assignment_date",
                           "infrastructure_categories u:category_type,name", "settings pk:key",
                           "vehicles u:license_plate"}));
}

void StoreFoundationTest::folders_and_file_created()
{
    SKIP_ON_SERVER("the database file");
    TestHome home;
    // Opening the store is what creates the folders and the file; the result of the call is not
    // needed.
    home.db();
    // The folder's name doubles as the failure message, so a missing one is named.
    for (const char* sub : {"backups", "exports", "logs", "data"})
        QVERIFY2(QFileInfo(home.user_folder() + "/" + sub).isDir(), sub);
    QVERIFY(QFileInfo::exists(home.db_path()));
    QCOMPARE(home.db().db_path(), home.db_path());
}

void StoreFoundationTest::defaults_written_once_over_restarts()
{
    TestHome home;
    // The first start fills an empty store and the next two find it filled; if defaults were
    // simply inserted each time, the counts below would grow or the unique keys would refuse them.
    for (int start = 0; start < 3; ++start) {
        home.restart_store();
        home.db();
    }
    QCOMPARE(count_rows(home.db_path(), "settings"), 8);
    QCOMPARE(count_rows(home.db_path(), "infrastructure_categories"), 81);

    Connection c(home.db_path());
    const auto rows = c.query("SELECT id, category_type, name, is_active FROM infrastructure_categories ORDER BY id");
    QCOMPARE(rows.first().text("name"), QString("Уголь"));
    // The first id is 1 and the last is 81 for 81 rows, so the ids run without a gap.
    QCOMPARE(rows.first().integer("id"), 1);
    // Positions pin the block boundaries. Index 30 opens salary and index 51 opens building, so 30
    // rows come before salary, 21 lie between the two openings and 30 follow from building on.
    QCOMPARE(rows.at(29).text("name"), QString("Смазочные материалы"));
    QCOMPARE(rows.at(30).text("category_type"), QString("salary"));
    QCOMPARE(rows.at(30).text("name"), QString("Инженер"));
    QCOMPARE(rows.at(50).text("name"), QString("Экономист"));
    QCOMPARE(rows.at(51).text("category_type"), QString("building"));
    QCOMPARE(rows.last().text("name"), QString("Мелкий ремонт"));
    QCOMPARE(rows.last().integer("id"), 81);

    // The text key would sort alphabetically; rowid gives the order in which the defaults were
    // written.
    const auto settings = c.query("SELECT key, value FROM settings ORDER BY rowid");
    QStringList pairs;
    for (const Record& r : settings)
        pairs << r.text("key") + "=" + r.text("value");
    // The lists are stored as one comma-separated text each, so a category name containing a comma
    // would fall apart.
    QCOMPARE(pairs,
             (QStringList {
                 "theme=light",
                 "salary_percentage=15",
                 "oil_change_interval=38000",
                 "income_categories=Наработка ТС,Аренда ТС,Прочие доходы",
                 "expense_categories=Дизельное топливо,Автошины,Масла и жидкости,Запчасти,Шиномонтаж,"
                 "Навигация,Моторист,Автоэлектрик,Прочие расходы,Техобслуживание",
                 "tax_categories=Транспортный налог,Налог на прибыль,НДС,Налог на имущество,Земельный налог,"
                 "Прочие налоги",
                 "enable_notifications=1",
                 "show_important_events_once=0",
             }));
}

void StoreFoundationTest::changed_setting_survives_and_deleted_theme_returns()
{
    TestHome home;
    // The changed value has to win over the default that the next start would write for a missing
    // key.
    home.db().set_setting("theme", "dark");
    // A deactivated default category stays deactivated over a restart.
    {
        Connection c(home.db_path());
        // On a plain Connection this write stands without a commit call, unlike inside
        // with_connection, where leaving without one discards the work.
        c.exec("UPDATE infrastructure_categories SET is_active = 0 WHERE id = 5");
    }
    home.restart_store();
    QCOMPARE(home.db().get_setting("theme", "light"), QString("dark"));

    {
        Connection c(home.db_path());
        // A missing key is treated differently from a changed one: the next start writes the
        // default again.
        c.exec("DELETE FROM settings WHERE key = 'theme'");
    }
    home.restart_store();
    // Without a default argument the result is an optional, so this shows that the row is back and
    // not that a fallback was returned.
    QCOMPARE(home.db().get_setting("theme"), std::optional<QString>("light"));
    Connection c(home.db_path());
    // The second restart must not have switched the category on again either; a default is
    // recognised as present even when it is inactive.
    QCOMPARE(c.scalar("SELECT is_active FROM infrastructure_categories WHERE id = 5").toInt(), 0);
}

void StoreFoundationTest::get_setting_default_rules()
{
    TestHome home;
    // An unknown key without a fallback gives an empty optional rather than empty text, so the
    // caller can tell the two apart.
    QCOMPARE(home.db().get_setting("no_such_key"), std::optional<QString>());
    QCOMPARE(home.db().get_setting("no_such_key", "fallback"), QString("fallback"));
    // The stored value wins; the fallback serves missing keys.
    QCOMPARE(home.db().get_setting("salary_percentage", "99"), QString("15"));
    home.db().set_setting("salary_percentage", "");
    // Empty text is a stored value like another, so the fallback "99" must not replace it.
    QCOMPARE(home.db().get_setting("salary_percentage", "99"), QString(""));
}

void StoreFoundationTest::set_setting_replaces_whole_row()
{
    TestHome home;
    home.db();
    {
        Connection c(home.db_path());
        // An old stamp is planted so that a write that forgets updated_at is noticed; a fresh
        // store's stamp could equal the new one within the same second.
        c.exec("UPDATE settings SET updated_at = '2000-01-01 00:00:00' WHERE key = 'theme'");
    }
    // The caller passes just a key and a value, so the new stamp has to come from the store.
    home.db().set_setting("theme", "dark");
    Connection c(home.db_path());
    const auto row = c.query_one("SELECT value, updated_at FROM settings WHERE key = 'theme'");
    QCOMPARE(row->text("value"), QString("dark"));
    // The database's UTC stamp, in the stamp form.
    QVERIFY(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(row->text("updated_at")).hasMatch());
    QVERIFY(row->text("updated_at") != "2000-01-01 00:00:00");
    // Still the eight defaults: the row was replaced and not added a second time.
    QCOMPARE(count_rows(home.db_path(), "settings"), 8);
}

void StoreFoundationTest::connection_enforces_keys_and_waits_for_locks()
{
    SKIP_ON_SERVER("the file's locks and pragmas");
    TestHome home;
    home.db().with_connection([](Connection& c) {
        // SQLite leaves foreign keys unenforced unless a connection turns them on, so the setting
        // must be seen on a connection the store itself opened. A QCOMPARE that fails here returns
        // from the lambda, not from the test, but the failure is still recorded.
        QCOMPARE(c.scalar("PRAGMA foreign_keys").toInt(), 1);
        // A file locked by another connection is waited for 5 seconds before the lock error.
        QCOMPARE(c.scalar("PRAGMA busy_timeout").toInt(), 5000);
    });
}

void StoreFoundationTest::failing_operation_leaves_file_unchanged()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // The whole file is kept as bytes, which catches changes that row counts would miss.
    QFile file(home.db_path());
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    // On a server there is no local file to read, so an empty result is accepted there; for a file
    // store it would make the later comparison worthless.
    QVERIFY(testing_on_server() || !before.isEmpty());

    // Two writes in one operation; the second fails, so the first must not stay either.
    bool threw = false;
    try {
        db.with_connection([](Connection& c) {
            c.exec("INSERT INTO taxes (date, tax_type, amount) VALUES ('2025-01-01', 'НДС', 10)");
            // The tax type is NOT NULL, so this insert fails after the first one has gone through,
            // and commit() is not reached.
            c.exec("INSERT INTO taxes (date, tax_type, amount) VALUES ('2025-01-01', NULL, 10)");
            c.commit();
        });
    } catch (const std::exception& e) {
        threw = true;
        QCOMPARE(QString::fromUtf8(e.what()), QString("NOT NULL constraint failed: taxes.tax_type"));
    }
    QVERIFY(threw);
    // Byte for byte the same file: the failed operation must not even leave changed pages behind.
    if (!testing_on_server()) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
    QCOMPARE(count_rows(home.db_path(), "taxes"), 0);

    // Leaving the body without commit keeps nothing either.
    db.with_connection([](Connection& c) { c.exec("DELETE FROM settings"); });
    // The eight defaults are still there, since the delete above was discarded when its body ended
    // without a commit.
    QCOMPARE(count_rows(home.db_path(), "settings"), 8);
}

void StoreFoundationTest::database_messages_pass_through()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const FieldMap vehicle {{"license_plate", "А123ВВ777"}, {"brand", "KAMAZ"}, {"model", "5490"}};
    // The first vehicle in a fresh store, so its id is 1; the assignment below refers to it by
    // that number.
    db.add_record("vehicles", vehicle);

    // One operation that must fail and the exact message expected from it.
    struct Case
    {
        const char* name;
        std::function<void()> op;
        QString message;
    };
    const Case cases[] = {
        {"duplicate plate", [&] { db.add_record("vehicles", vehicle); },
         "UNIQUE constraint failed: vehicles.license_plate"},
        {"missing driver",
         [&] {
             // The vehicle exists and the driver does not, so the driver reference is the part
             // that breaks.
             db.add_record("driver_vehicle_assignment",
                           {{"driver_id", 999}, {"vehicle_id", 1}, {"assignment_date", "2025-01-01"}});
         },
         "FOREIGN KEY constraint failed"},
    };
    for (const Case& c : cases) {
        try {
            c.op();
            // Reached when the operation did not throw; the case's name becomes the failure
            // message.
            QFAIL(c.name);
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), c.message);
        }
    }
    // Neither failure left a row: one vehicle from the preparation and no assignment.
    QCOMPARE(count_rows(home.db_path(), "vehicles"), 1);
    QCOMPARE(count_rows(home.db_path(), "driver_vehicle_assignment"), 0);
}

void StoreFoundationTest::unknown_field_key_refused()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 id = db.add_record("taxes", {{"date", "2025-01-01"}, {"tax_type", "НДС"}, {"amount", 5.0}});

    // The second key is a fragment of SQL and not a column name. Pasted into an update it would
    // read "amount = 0, tax_type = ?" and set two columns. The valid date beside it must not be
    // stored either, so the map is refused as a whole.
    const FieldMap hostile {{"date", "2025-02-02"}, {"amount = 0, tax_type", "x"}};
    QVERIFY_EXCEPTION_THROWN(db.add_record("taxes", hostile), StoreError);
    QVERIFY_EXCEPTION_THROWN(db.update_record("taxes", id, hostile), StoreError);
    // The table name is held to the same rule as the keys, even for reading.
    QVERIFY_EXCEPTION_THROWN(db.get_record_by_id("taxes; DROP TABLE taxes", id), StoreError);
    try {
        db.update_record("taxes", id, {{"colour", "red"}});
        QFAIL("no failure");
    } catch (const StoreError& e) {
        // The message names both the table and the offending key, so the caller can find the
        // mistake.
        QCOMPARE(QString::fromUtf8(e.what()), QString("В таблице taxes нет столбца «colour»"));
    }
    // The refused insert added nothing, and the row keeps the date and amount from before the
    // refused updates.
    QCOMPARE(count_rows(home.db_path(), "taxes"), 1);
    const auto row = db.get_record_by_id("taxes", id);
    QCOMPARE(row->text("date"), QString("2025-01-01"));
    QCOMPARE(row->number("amount"), 5.0);
}

void StoreFoundationTest::add_and_update_conventions()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // The clock is fixed so the stamps can be compared exactly instead of by range.
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));
    // The description is a null QString, passed deliberately: it counts as empty text and must not
    // turn into NULL.
    const qint64 first = db.add_record(
        "taxes", {{"date", "2025-03-01"}, {"tax_type", "НДС"}, {"amount", 1.5}, {"description", QString()}});
    auto row = db.get_record_by_id("taxes", first);
    QVERIFY(row);
    // Both stamps come from the program's clock in local time, so a new row has them equal.
    QCOMPARE(row->text("created_at"), QString("2025-03-01 14:05:09"));
    QCOMPARE(row->text("updated_at"), QString("2025-03-01 14:05:09"));
    // Empty text is stored as empty text, not NULL.
    QVERIFY(!row->is_null("description"));
    QCOMPARE(row->text("description"), QString(""));

    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 2), QTime(8, 0, 0)));
    // One column is given; the rest of the row and created_at must stay, while updated_at moves to
    // the new time.
    db.update_record("taxes", first, {{"amount", 2.25}});
    row = db.get_record_by_id("taxes", first);
    QCOMPARE(row->number("amount"), 2.25);
    QCOMPARE(row->text("tax_type"), QString("НДС")); // a column left out keeps its value
    QCOMPARE(row->text("created_at"), QString("2025-03-01 14:05:09"));
    QCOMPARE(row->text("updated_at"), QString("2025-03-02 08:00:00"));

    // A missing id (a row another program deleted) changes nothing and says so; ids are never reused
    // after a delete.
    QVERIFY_EXCEPTION_THROWN(db.update_record("taxes", 12345, {{"amount", 9.0}}), StoreError);
    // The failed update must not have created the row either.
    QCOMPARE(db.get_record_by_id("taxes", 12345), std::optional<Record>());
    db.delete_record("taxes", first);
    QCOMPARE(db.get_record_by_id("taxes", first), std::optional<Record>());
    const qint64 second = db.add_record("taxes", {{"date", "2025-03-01"}, {"tax_type", "НДС"}, {"amount", 1.0}});
    // The deleted row had the highest id, the very one a plain rowid table would give out again.
    QVERIFY(second > first);
}

void StoreFoundationTest::edit_over_another_seats_change_refused()
{
    // Every edit of a record kind: the dialog read the row, another seat saved a change to it, then the
    // dialog's save comes. It must store nothing and say so, hand back the row as it is now (a second save,
    // made knowingly over it, goes through), and a row deleted meanwhile must be reported as gone, for the
    // edit and for the delete.
    TestHome home;
    DatabaseManager& db = home.db();
    // Parents for the cases below. Foreign keys are enforced, so assignments, maintenance, oil
    // changes and infrastructure expenses need ids that exist.
    const qint64 vehicle
        = db.add_record("vehicles", {{"license_plate", "А001АА77"}, {"brand", "МАЗ"}, {"model", "5440"}});
    const qint64 driver = db.add_record("drivers", {{"full_name", "Петров П. П."}});
    const qint64 category
        = db.add_record("infrastructure_categories", {{"category_type", "Склад"}, {"name", "Аренда склада"}});
    using Update = std::function<void(qint64, const FieldMap&, const std::optional<Record>&)>;
    // One kind of record with what is needed to play two seats against each other, so that the
    // loop below is the same for every kind.
    struct Case
    {
        const char* table;
        // The columns the kind requires; the others get their defaults or NULL.
        FieldMap row;
        // The column changed by the other seat, spliced into the SQL by name, so it must be a real
        // column of the table.
        const char* other_column;
        QVariant other_value;
        // What this seat tries to save. It has a single key, since the loop verifies the first
        // one.
        FieldMap ours;
        // The third argument is the row as the dialog read it; nullopt asks for a save without a
        // comparison.
        Update update;
        std::function<void(qint64)> remove;
    };
    // In many cases the two seats change different columns, such as current_mileage against notes:
    // the save is refused even though nothing would be overwritten. The incomes case differs by a
    // fraction of a rouble. The infrastructure expense changes its description from NULL to empty
    // text, which the comparison must also see as a change. Calendar notes take the bare text
    // instead of a map, so their lambda unpacks it.
    const QList<Case> cases {
        {"vehicles",
         {{"license_plate", "В002ВВ77"}, {"brand", "КамАЗ"}, {"model", "5490"}},
         "current_mileage",
         1200,
         {{"notes", "наше"}},
         [&](qint64 id, const FieldMap& f, const auto& r) { db.update_vehicle(id, f, r); },
         [&](qint64 id) { db.delete_vehicle(id); }},
        {"drivers",
         {{"full_name", "Иванов И. И."}},
         "phone",
         "+7 900 000-00-01",
         {{"notes", "наше"}},
         [&](qint64 id, const FieldMap& f, const auto& r) { db.update_driver(id, f, r); },
         [&](qint64 id) { db.delete_driver(id); }},
        {"driver_vehicle_assignment",
         {{"driver_id", driver}, {"vehicle_id", vehicle}, {"assignment_date", "2025-01-10"}},
         "notes",
         "их",
         {{"notes", "наше"}},
         [&](qint64 id, const FieldMap& f, const auto& r) { db.update_assignment(id, f, r); },
         [&](qint64 id) { db.delete_assignment(id); }},
        {"incomes",
         {{"date", "2025-01-10"}, {"income_type", "Перевозка"}, {"amount", 1000.5}},
         "amount",
         1000.25,
         {{"amount", 7.0}},
         [&](qint64 id, const FieldMap& f, const auto& r) { db.update_income(id, f, r); },
         [&](qint64 id) { db.delete_income(id); }},
        {"expenses",
         {{"date", "2025-01-10"}, {"category", "Топливо"}, {"amount", 50.0}},
         "description",
         "их",
         {{"amount", 7.0}},
         [&](qint64 id, const FieldMap& f, const auto& r) { db.update_expense(id, f, r); },
         [&](qint64 id) { db.delete_expense(id); }},
        {"taxes",
         {{"date", "2025-01-10"}, {"tax_type", "НДС"}, {"amount", 50.0}},
         "date",
         "2025-01-11",
         {{"amount", 7.0}},
         [&](qint64 id, const FieldMap& f, const auto& r) { db.update_tax(id, f, r); },
         [&](qint64 id) { db.delete_tax(id); }},
        {"infrastructure_expenses",
         {{"date", "2025-01-10"}, {"category_id", category}, {"amount", 50.0}},
         "description",
         QVariant(QString()),
         {{"amount", 7.0}},
         [&](qint64 id, const FieldMap& f, const auto& r) { db.update_infrastructure_expense(id, f, r); },
         [&](qint64 id) { db.delete_infrastructure_expense(id); }},
        {"maintenance",
         {{"date", "2025-01-10"}, {"vehicle_id", vehicle}, {"work_type", "ТО-1"}},
         "work_cost",
         10.0,
         {{"notes", "наше"}},
         [&](qint64 id, const FieldMap& f, const auto& r) { db.update_maintenance(id, f, r); },
         [&](qint64 id) { db.delete_maintenance(id); }},
        {"oil_changes",
         {{"date", "2025-01-10"}, {"vehicle_id", vehicle}, {"mileage", 1000}, {"next_change_km", 16000}},
         "next_change_km",
         15000,
         {{"notes", "наше"}},
         [&](qint64 id, const FieldMap& f, const auto& r) { db.update_oil_change(id, f, r); },
         [&](qint64 id) { db.delete_oil_change(id); }},
        {"equipment",
         {{"item_name", "Домкрат"}},
         "status",
         "Куплено",
         {{"notes", "наше"}},
         [&](qint64 id, const FieldMap& f, const auto& r) { db.update_equipment(id, f, r); },
         [&](qint64 id) { db.delete_equipment(id); }},
        {"calendar_notes",
         {{"date", "2025-01-10"}, {"note", "звонок"}},
         "note",
         "их текст",
         {{"note", "наше"}},
         [&](qint64 id, const FieldMap& f, const auto& r) { db.update_calendar_note(id, f.text("note"), r); },
         [&](qint64 id) { db.delete_calendar_note(id); }},
    };
    for (const Case& k : cases) {
        const QByteArray kind(k.table);
        const qint64 id = db.add_record(k.table, k.row);
        // The row as the dialog would hold it, taken before the other seat writes.
        const std::optional<Record> as_read = db.get_record_by_id(k.table, id);
        QVERIFY2(as_read, kind);
        // The other seat's write changes one column and leaves updated_at alone, so the conflict
        // has to be found in the values; comparing stamps would miss it.
        run_sql(home.db_path(), QString("UPDATE %1 SET %2 = ? WHERE id = ?").arg(k.table, k.other_column),
                {k.other_value, id});
        // Read again after that write, to show later that the refused save altered nothing.
        const Record theirs = *db.get_record_by_id(k.table, id);
        std::optional<Record> current;
        try {
            k.update(id, k.ours, as_read);
            // If the save returns normally this fails the test and names the kind.
            QFAIL(kind + ": a stale edit was stored");
        } catch (const EditConflict& e) {
            QCOMPARE(QString::fromStdString(e.what()),
                     QString("Запись изменена другим пользователем. Данные обновлены."));
            QCOMPARE(e.table(), QString(k.table));
            // Kept beyond the handler because the second save uses it as the row read.
            current = e.current();
        }
        // The whole row is compared, including updated_at, so a refused save may not even touch
        // the stamp.
        QVERIFY2(*db.get_record_by_id(k.table, id) == theirs, kind);
        // The row in the exception must already contain the other seat's value; otherwise the
        // repeated save would be refused again.
        QVERIFY2(current->value(k.other_column) == theirs.value(k.other_column), kind);
        // The row as it is now taken for read: the save goes over it. Without a row read, nothing is checked.
        k.update(id, k.ours, current);
        // The save is confirmed through the one column this seat wrote.
        const QString ours_column = k.ours.keys().first();
        QVERIFY2(db.get_record_by_id(k.table, id)->text(ours_column) == k.ours.text(ours_column), kind);
        // Passing no row at all skips the comparison, so this goes through although earlier reads
        // are out of date.
        k.update(id, k.ours, std::nullopt);

        // Deleted by the other seat: the edit and the delete both say the row is gone.
        const std::optional<Record> before_delete = db.get_record_by_id(k.table, id);
        k.remove(id);
        // For vehicles and drivers the row still exists but is inactive; deleting it a second time
        // must report it as gone all the same.
        QVERIFY_EXCEPTION_THROWN(k.remove(id), RowGone);
        // These two kinds keep their row after deletion, so an edit still finds it and is not
        // expected to report it as gone.
        if (QByteArray(k.table) != "vehicles" && QByteArray(k.table) != "drivers")
            QVERIFY_EXCEPTION_THROWN(k.update(id, k.ours, before_delete), RowGone);
    }

    // The requisites: a dialog that read none while another seat saved the first ones; then a stale edit.
    db.save_company_info({{"inn", "7700000001"}}, Record());
    // An empty Record says that nothing was stored when the dialog opened. The save above has
    // since created the row, so the claim no longer holds.
    QVERIFY_EXCEPTION_THROWN(db.save_company_info({{"inn", "7700000002"}}, Record()), EditConflict);
    const Record read = db.get_company_info();
    // Saved without a row read, so nothing is compared; it plays the other seat.
    db.save_company_info({{"phone", "+7 495 000-00-00"}});
    // The copy read lacks the phone number added since, which makes it stale even though the inn
    // is unchanged.
    QVERIFY_EXCEPTION_THROWN(db.save_company_info({{"inn", "7700000003"}}, read), EditConflict);
    QCOMPARE(db.get_company_info().text("inn"), QString("7700000001"));
    // With a fresh copy the same edit is accepted.
    db.save_company_info({{"inn", "7700000003"}}, db.get_company_info());
    QCOMPARE(db.get_company_info().text("inn"), QString("7700000003"));

    // The settings dialog's keys: one changed by another seat refuses the whole save.
    const QStringList keys {"theme", "salary_percentage", "no_such_key"};
    const Record settings_read = db.read_settings(keys);
    // A key that is not stored is still part of the record, with a null value, so "was missing
    // when read" can be told from "was not asked for".
    QVERIFY(settings_read.contains("no_such_key") && settings_read.is_null("no_such_key"));
    db.set_setting("salary_percentage", "20");
    // The copy read has salary_percentage 15 and the store now has 20. Saving 15 again would
    // silently undo the other seat's change.
    QVERIFY_EXCEPTION_THROWN(db.set_settings({{"theme", "dark"}, {"salary_percentage", "15"}}, settings_read),
                             EditConflict);
    // The theme was not in conflict, yet it must not be stored: the keys are saved together or not
    // at all.
    QCOMPARE(db.get_setting("theme", ""), QString("light"));
    QCOMPARE(db.get_setting("salary_percentage", ""), QString("20"));
    // A new copy of all the keys is read, and saving a part of them is then accepted.
    db.set_settings({{"theme", "dark"}}, db.read_settings(keys));
    QCOMPARE(db.get_setting("theme", ""), QString("dark"));
}

void StoreFoundationTest::same_object_on_second_call()
{
    TestHome home;
    // Compares addresses, so two equal but separate objects would fail.
    QCOMPARE(&DatabaseManager::instance(), &DatabaseManager::instance());
}

// Supplies main() with a QCoreApplication, so no display is needed. Qt Test runs the slots in the
// order the class declares them, and a slot defined below this line runs like the others.
QTEST_GUILESS_MAIN(StoreFoundationTest)
void StoreFoundationTest::records_are_values()
{
    // Rows of a query share their column names and, between copies, their values: a change to one copy
    // must reach no other, and a list of rows must hand out rows that change on their own.
    TestHome home;
    home.db();
    Connection c(home.db_path());
    // The ORDER BY fixes which row comes first; n is NULL in both rows to see that a null column
    // keeps its name.
    QList<Record> rows = c.query("SELECT 1 AS a, 'x' AS b, NULL AS n UNION ALL SELECT 2, 'y', NULL ORDER BY a");
    QCOMPARE(rows.size(), 2);
    // Copied before the changes below, so it shows what the rows held at first.
    const QList<Record> kept = rows;
    Record copy = rows.at(0);
    // Three kinds of change to a copy: an existing value, a new name and a removed one. The last
    // two alter the list of names, which the rows of a query share.
    copy.set("a", 10);
    copy.set("c", "new");
    copy.remove("b");
    rows[1].set("b", "changed");
    // Changing a value keeps its place, a new name goes to the end and a removed one leaves no
    // hole: a, b, n becomes a, n, c.
    QCOMPARE(copy.keys(), (QStringList {"a", "n", "c"}));
    QCOMPARE(copy.integer("a"), 10);
    // The row the copy came from still has its own three names and values.
    QCOMPARE(rows.at(0).keys(), (QStringList {"a", "b", "n"}));
    QCOMPARE(rows.at(0).integer("a"), 1);
    QCOMPARE(rows.at(0).text("b"), QString("x"));
    // A null value is present and null, which is different from a missing name.
    QVERIFY(rows.at(0).contains("n") && rows.at(0).is_null("n"));
    QCOMPARE(rows.at(1).text("b"), QString("changed"));
    // The list was copied earlier, so a change to a row inside the other list must not show
    // through.
    QCOMPARE(kept.at(1).text("b"), QString("y"));
    // Equality goes by content: the untouched first rows are equal, and the second ones differ in
    // b.
    QVERIFY(kept.at(0) == rows.at(0));
    QVERIFY(kept.at(1) != rows.at(1));

    // A name that comes twice keeps its first place and takes the later column's value.
    const auto joined = c.query_one("SELECT 1 AS id, 'p' AS plate, 2 AS id");
    QVERIFY(joined);
    // Three columns give two names. A join that selects two columns called id therefore ends up
    // with the later one unless an alias keeps them apart.
    QCOMPARE(joined->keys(), (QStringList {"id", "plate"}));
    QCOMPARE(joined->integer("id"), 2);
}

void StoreFoundationTest::late_library_gives_all_functions_or_none_data()
{
    QTest::addColumn<QString>("soname");
    QTest::addColumn<QStringList>("functions");
    QTest::addColumn<QString>("refusal"); // empty: every function found
    // zlib is the sample library; this row expects it to be installed under that name.
    QTest::newRow("present") << "libz.so.1" << QStringList {"zlibVersion", "crc32"} << "";
    // The expected text stops after the colon, because what follows comes from the system's loader
    // and varies.
    QTest::newRow("no such library") << "libkorvella_nothing.so.9" << QStringList {"zlibVersion"}
                                     << "не удалось загрузить библиотеку libkorvella_nothing.so.9: ";
    // The missing name stands between two that exist, so finding the first one must not be enough
    // and the message must name the right one.
    QTest::newRow("one function missing") << "libz.so.1" << QStringList {"zlibVersion", "korvella_nothing", "crc32"}
                                          << "в библиотеке libz.so.1 нет функции korvella_nothing";
}

void StoreFoundationTest::late_library_gives_all_functions_or_none()
{
    QFETCH(QString, soname);
    QFETCH(QStringList, functions);
    QFETCH(QString, refusal);
    // Owns the bytes that the pointers below refer to, so it is filled completely first and must
    // live until load() has returned.
    std::vector<QByteArray> names;
    for (const QString& f : functions)
        names.push_back(f.toUtf8());
    std::vector<const char*> pointers;
    for (const QByteArray& n : names)
        pointers.push_back(n.constData());
    // Constructed outside the try block: a library that cannot be found is expected to be reported
    // by load(), not by the constructor.
    LateLibrary library(soname.toStdString());
    try {
        const std::vector<void (*)()> found = library.load(pointers);
        // Reaching this line is right only for the row without an expected refusal.
        QVERIFY2(refusal.isEmpty(), "loaded what is not there");
        // One address per requested name, and the loop below accepts no null among them.
        QCOMPARE(found.size(), pointers.size());
        for (void (*address)() : found)
            QVERIFY(address);
    } catch (const LateLibrary::Unavailable& e) {
        QVERIFY2(!refusal.isEmpty(), e.what());
        // Compared by its beginning, to leave room for the loader's own words.
        QVERIFY2(QString::fromUtf8(e.what()).startsWith(refusal), e.what());
    }
}

void StoreFoundationTest::late_library_fills_each_function_in_its_place()
{
    // Two functions of different types: a table filled out of order calls the wrong one.
#define ZLIB_TEST_FUNCTIONS(F) F(zlibVersion) F(crc32)
    // Both the pointers here and the names passed below are generated from the same macro list, so
    // they cannot drift apart in number or order.
    struct ZlibFunctions
    {
        KORVELLA_LATE_POINTERS(ZLIB_TEST_FUNCTIONS)
    } table;
    LateLibrary library("libz.so.1");
    // Resolves the names and writes the addresses into the struct; after this its members are
    // called like ordinary functions.
    fill_late_functions(library, table, {KORVELLA_LATE_NAMES(ZLIB_TEST_FUNCTIONS)});
#undef ZLIB_TEST_FUNCTIONS
    // A version text comes back only if this member really holds zlibVersion. The library loaded
    // must be the same version as the header used for the build.
    QCOMPARE(QByteArray(table.zlibVersion()), QByteArray(ZLIB_VERSION));
    const char abc[] = "abc";
    // The length 3 leaves out the terminating zero, and 0 is zlib's starting value. 0x352441C2 is
    // the CRC-32 of "abc", so the arguments reached the right function with the right types.
    QCOMPARE(table.crc32(0, reinterpret_cast<const Bytef*>(abc), 3), 0x352441C2ul);
}

#include "store_foundation_test.moc"
