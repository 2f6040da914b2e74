// The fleet registry on screen: the vehicle, driver and assignment dialogs (form, loading, validation,
// field maps, save failures) and the three tabs with their actions, messages and status texts.
#include "app/main_window.h"
#include "registry/assignment_dialog.h"
#include "registry/driver_dialog.h"
#include "registry/vehicle_dialog.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

namespace {

// The dialogs' default dates derive from this day: one year ahead is 2026-03-10, five years ahead
// 2030-03-10. Changing it means changing those texts in the tests.
const QDateTime kNow(QDate(2025, 3, 10), QTime(14, 5, 9));
// The same moment as the store writes it; it has to be kept in step with kNow.
const QString kNowStamp = "2025-03-10 14:05:09";

// A fresh HOME with the clock fixed at kNow.
struct Home : TestHome
{
    // Runs after the TestHome base is complete, so records added by the test carry the fixed time.
    // Tests that move the clock do so later by calling the same function.
    Home() { clock_seam::set_fixed_now(kNow); }
};

// Looks a widget up by type and object name. The warning names the missing child in the test log
// before the null result is used by a caller.
template<typename W> W* child(QWidget& parent, const QString& name)
{
    W* w = parent.findChild<W*>(name);
    if (!w)
        qWarning("no child %s", qPrintable(name));
    return w;
}

// The field is cleared first because typing adds to what is there, as it would for the default
// text of an edited record.
void set_line(QWidget& dialog, const QString& name, const QString& text)
{
    auto* edit = child<QLineEdit>(dialog, name);
    edit->clear();
    type_text(edit, text);
}

// Picks an entry by its exact visible text.
void choose(QWidget& dialog, const QString& name, const QString& text)
{
    auto* combo = child<QComboBox>(dialog, name);
    const int index = combo->findText(text);
    // Index -1 would clear the selection and hide the real cause. The check returns from this
    // helper only, so the calling code goes on, but the test is marked as failed.
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

QStringList row_texts(const QTableWidget* table, int row)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out << (table->item(row, c) ? table->item(row, c)->text() : QString("<none>"));
    return out;
}

QStringList headers(const QTableWidget* table)
{
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c)
        out << table->horizontalHeaderItem(c)->text();
    return out;
}

// Returns the id of the new row by asking for the highest one through a connection of its own.
// That works because the tests add drivers one at a time. All of them get the same licence number.
qint64 add_driver(DatabaseManager& db, const QString& name)
{
    db.add_driver({{"full_name", name}, {"driver_license", "77 01 000001"}});
    Connection c(db.db_path());
    return c.scalar("SELECT MAX(id) FROM drivers").toLongLong();
}

// The smallest set of fields the tests need for a vehicle. With the default argument driver_id is
// null, which means no driver and hence no automatic assignment.
FieldMap vehicle_map(const QString& plate, const QVariant& driver = QVariant())
{
    return {{"license_plate", plate}, {"brand", "KAMAZ"}, {"model", "5490"}, {"driver_id", driver}};
}

// Saving rewrites updated_at even when nothing else changed, so it is removed before rows are
// compared. A row that was not found becomes an empty Record and so differs from a stored one.
Record without_update_stamp(std::optional<Record> r)
{
    if (!r)
        return Record();
    r->remove("updated_at");
    return *r;
}

// Makes the store fail on demand: for "vehicles" and "UPDATE" it creates refuse_vehicles, which
// aborts each update of that table with the text given here. That text is what the user must see
// in the message. The trigger stays until it is dropped by name.
void add_failing_trigger(const QString& path, const QString& table, const QString& when)
{
    Connection c(path);
    c.exec(QString("CREATE TRIGGER refuse_%1 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, 'database is locked'); END")
               .arg(table, when));
}

} // namespace

// Each test builds its own Home, so the tests share no data and can run alone or in any order.
class UiRegistryTest : public QObject
{
    Q_OBJECT

private slots:
    void tabs_buttons_and_columns();
    void vehicle_add_round_trip_and_upper_case();
    void vehicle_dialog_defaults_and_loading_rules();
    void vehicle_validation_data();
    void vehicle_validation();
    void field_validators_data();
    void field_validators();
    void driver_add_round_trip_and_failures();
    void assignment_dialog_flow();
    void assignment_with_times_keeps_its_dates();
    void dialogs_show_their_texts_whole();
    void no_selection_messages_data();
    void no_selection_messages();
    void delete_actions_confirm_and_report();
    void shortcuts_open_dialogs_from_any_tab();
};

void UiRegistryTest::tabs_buttons_and_columns()
{
    Home home;
    MainWindow window;
    QCOMPARE(window.tab_widget->tabText(1), QString("🚚 ТС"));
    QCOMPARE(window.tab_widget->tabText(2), QString("👨 Водители"));
    QCOMPARE(window.tab_widget->tabText(3), QString("📋 Назначения"));

    // Gives the buttons of one tab in the order they are found, the tooltip in brackets behind the
    // label. Order, wording and the announced shortcuts are thus compared in one step.
    const auto button_row = [&](int tab) {
        QStringList out;
        for (auto* b : window.tab_widget->widget(tab)->findChildren<QPushButton*>())
            out << b->text() + (b->toolTip().isEmpty() ? "" : " [" + b->toolTip() + "]");
        return out;
    };
    QCOMPARE(button_row(1),
             (QStringList {"➕ Добавить ТС [Горячая клавиша: Ctrl+N]", "✏️ Редактировать",
                           "🗑️ Удалить", "🔄 Обновить"}));
    QCOMPARE(button_row(2),
             (QStringList {"➕ Добавить водителя [Горячая клавиша: Ctrl+D]", "✏️ Редактировать",
                           "🗑️ Удалить", "💰 Расчет зарплаты", "🔄 Обновить"}));
    QCOMPARE(button_row(3),
             (QStringList {"➕ Добавить назначение", "✏️ Редактировать", "🗑️ Удалить",
                           "🔄 Обновить"}));

    auto* vehicles = window.findChild<QTableWidget*>("vehicles_table");
    auto* drivers = window.findChild<QTableWidget*>("drivers_table");
    auto* assignments = window.findChild<QTableWidget*>("assignments_table");
    // Stops here if a table is missing, before the pointers are used below.
    QVERIFY(vehicles && drivers && assignments);
    QCOMPARE(headers(vehicles),
             (QStringList {"ID", "Госномер", "VIN", "Марка", "Модель", "Год", "Категория", "Водитель", "Пробег",
                           "ОСАГО до", "Техосмотр до", "Платон до", "Калибровка"}));
    QCOMPARE(headers(drivers),
             (QStringList {"ID", "ФИО", "Телефон", "ВУ", "Категория", "Срок ВУ", "Медсправка", "Дата приема",
                           "Примечания"}));
    QCOMPARE(headers(assignments),
             (QStringList {"ID", "Водитель", "ТС", "Дата назначения", "Дата снятия", "Примечания"}));
    for (auto* t : {vehicles, drivers, assignments}) {
        // The id stays in column 0 although the user does not see it; row_texts() therefore
        // returns it as its first element.
        QVERIFY(t->isColumnHidden(0));
        QVERIFY(t->alternatingRowColors());
        QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(t->horizontalHeader()->stretchLastSection());
        // With sorting on, a row number is not a fixed identity, which is one reason for keeping
        // the id in the row.
        QVERIFY(t->isSortingEnabled());
    }
}

void UiRegistryTest::vehicle_add_round_trip_and_upper_case()
{
    Home home;
    DatabaseManager& db = home.db();
    add_driver(db, "Петров Петр");
    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;

    // The handler has to be queued before the click: when click() returns, the dialog has already
    // been answered and closed. It fills the form and its result tells how the dialog ended.
    dialogs.then([](QDialog& d) {
        // Plate and VIN are typed in lower case, brand and notes with blanks around them. The
        // stored record further down shows upper case and trimmed text.
        set_line(d, "license_plate", "а123вв777");
        set_line(d, "vin", "wba12345");
        set_line(d, "brand", "  KAMAZ ");
        set_line(d, "model", "5490");
        choose(d, "driver", "Петров Петр");
        choose(d, "engine_type", "Дизель");
        child<QSpinBox>(d, "current_mileage")->setValue(123456);
        child<QDateEdit>(d, "osago_date")->setDate(QDate(2025, 12, 31));
        child<QTextEdit>(d, "notes")->setPlainText("  тягач \n");
        return press_ok(d);
    });
    tab_button(window, 1, "➕ Добавить ТС")->click();
    QCOMPARE(dialogs.titles(), QStringList {"Добавить ТС"});
    QCOMPARE(messages.lines(), QStringList {"Успех: ТС успешно добавлено"});
    QCOMPARE(messages.last().kind, ui::MessageKind::Information);
    QCOMPARE(window.status_bar->currentMessage(), QString("ТС добавлено"));

    const QList<Record> stored = db.get_all_vehicles();
    QCOMPARE(stored.size(), 1);
    const Record v = stored.first();
    // Upper-casing has to work for Cyrillic plates as well as for the Latin VIN.
    QCOMPARE(v.text("license_plate"), QString("А123ВВ777"));
    QCOMPARE(v.text("vin"), QString("WBA12345"));
    QCOMPARE(v.text("brand"), QString("KAMAZ"));
    QCOMPARE(v.text("notes"), QString("тягач"));
    QCOMPARE(v.text("color"), QString("")); // blank, not NULL
    QVERIFY(!v.is_null("color"));
    // The form did not touch this date, so its default is stored: one year after kNow.
    QCOMPARE(v.text("inspection_date"), QString("2026-03-10"));

    auto* vehicles = window.findChild<QTableWidget*>("vehicles_table");
    QCOMPARE(vehicles->rowCount(), 1);
    // Fields left alone show the form's defaults: year 2020, category B and three dates one year
    // ahead. The mileage 123456 is grouped as "123 456" for display only.
    QCOMPARE(row_texts(vehicles, 0),
             (QStringList {QString::number(v.integer("id")), "А123ВВ777", "WBA12345", "KAMAZ", "5490", "2020", "B",
                           "Петров Петр", "123 456", "2025-12-31", "2026-03-10", "2026-03-10", "2026-03-10"}));
    // The automatic assignment shows at once: the assignments tab is reloaded too.
    auto* assignments = window.findChild<QTableWidget*>("assignments_table");
    QCOMPARE(assignments->rowCount(), 1);
    // mid(1) leaves out the id. The start is the full stamp with its time, because the store made
    // this assignment itself; one entered in the assignment dialog holds a date only.
    QCOMPARE(row_texts(assignments, 0).mid(1),
             (QStringList {"Петров Петр", "А123ВВ777", kNowStamp, "", "Автоматическое назначение при создании ТС"}));

    // Reopened and saved unchanged: the same row, and no assignment touched.
    const Record before = without_update_stamp(db.get_vehicle_by_id(v.integer("id")));
    messages.clear();
    // The clock moves on a minute, so an assignment closed and opened again by the save would show
    // a different time or a second row.
    clock_seam::set_fixed_now(kNow.addSecs(60));
    dialogs.then([](QDialog& d) {
        // A lambda returning int cannot use QCOMPARE. A wrong title is answered with Rejected
        // instead, and the missing success message then fails the test.
        if (d.windowTitle() != "Редактировать ТС")
            return int(QDialog::Rejected);
        return press_ok(d);
    });
    // The edit button works on the current row, so one has to be chosen first.
    vehicles->setCurrentCell(0, 1);
    tab_button(window, 1, "✏️ Редактировать")->click();
    QCOMPARE(messages.lines(), QStringList {"Успех: ТС успешно обновлено"});
    QCOMPARE(window.status_bar->currentMessage(), QString("ТС обновлено"));
    QCOMPARE(without_update_stamp(db.get_vehicle_by_id(v.integer("id"))), before);
    QCOMPARE(db.get_assignments().size(), 1);
    // Still open: saving with the same driver neither closed the assignment nor started a new one.
    QVERIFY(db.get_assignments().first().is_null("unassignment_date"));
    // No dialog appeared beyond those the test had prepared an answer for.
    QCOMPARE(dialogs.unexpected(), 0);
}

void UiRegistryTest::vehicle_dialog_defaults_and_loading_rules()
{
    Home home;
    DatabaseManager& db = home.db();
    const qint64 gone = add_driver(db, "Уволенный");
    add_driver(db, "Борисов");
    add_driver(db, "Алексеев");
    // Chosen to meet the loading rules: a category the form does not offer, no year, one date
    // filled and one empty, and a driver who will be deleted before the record is opened.
    const qint64 v = db.add_vehicle({{"license_plate", "А123ВВ777"},
                                     {"brand", "MAN"},
                                     {"model", "TGX"},
                                     {"category", "CE"},
                                     {"engine_type", "Дизель"},
                                     {"osago_date", "2025-07-01"},
                                     {"inspection_date", ""},
                                     {"driver_id", gone}});
    db.delete_driver(gone);
    {
        Connection c(db.db_path());
        // Written past the store, because the state wanted is a vehicle still pointing at a driver
        // who is no longer listed. The block closes the connection before the dialogs read the
        // data.
        c.exec("UPDATE vehicles SET driver_id = ? WHERE id = ?", {gone, v}); // names a driver who left
    }

    VehicleDialog fresh(&db);
    QCOMPARE(fresh.windowTitle(), QString("Добавить ТС"));
    QCOMPARE(fresh.minimumWidth(), 600);
    QCOMPARE(child<QLabel>(fresh, "required_hint")->text(), QString("* - обязательные поля"));
    auto* drivers = child<QComboBox>(fresh, "driver");
    QStringList names;
    for (int i = 0; i < drivers->count(); ++i)
        names << drivers->itemText(i);
    // The entry for no driver comes first, the others follow by name and not in the order they
    // were added (Борисов was added before Алексеев). The deleted driver is missing.
    QCOMPARE(names, (QStringList {"Не назначен", "Алексеев", "Борисов"}));
    QCOMPARE(child<QLineEdit>(fresh, "license_plate")->placeholderText(), QString("Например: А123ВВ777"));
    QCOMPARE(child<QSpinBox>(fresh, "current_mileage")->suffix(), QString(" км"));
    const FieldMap defaults = fresh.field_map();
    // Compares names and order at once, so a field added to the form must be added here as well.
    QCOMPARE(defaults.keys(),
             (QStringList {"license_plate",
                           "vin",
                           "brand",
                           "model",
                           "year",
                           "category",
                           "engine_type",
                           "engine_volume",
                           "engine_power",
                           "max_weight",
                           "empty_weight",
                           "color",
                           "country",
                           "tachograph_date",
                           "osago_date",
                           "inspection_date",
                           "platon_device_date",
                           "current_mileage",
                           "notes",
                           "driver_id"}));
    QCOMPARE(defaults.integer("year"), qint64(2020));
    QCOMPARE(defaults.text("category"), QString("B"));
    QCOMPARE(defaults.text("engine_type"), QString("Бензин"));
    QCOMPARE(defaults.text("tachograph_date"), QString("2026-03-10"));
    // The first entry of the driver list is passed on as null, not as an empty text or 0.
    QVERIFY(defaults.is_null("driver_id"));

    VehicleDialog edit(&db, nullptr, v);
    QCOMPARE(edit.windowTitle(), QString("Редактировать ТС"));
    // Taken without touching the form, so it shows exactly what loading made of the stored record,
    // and what a plain OK would write back.
    const FieldMap loaded = edit.field_map();
    QCOMPARE(loaded.text("category"), QString("B")); // "CE" is not offered: first item kept
    QCOMPARE(loaded.text("engine_type"), QString("Дизель"));
    QCOMPARE(loaded.integer("year"), qint64(2020)); // no year stored
    // A stored date replaces the default of one year ahead, unlike the empty one checked next.
    QCOMPARE(loaded.text("osago_date"), QString("2025-07-01"));
    QCOMPARE(loaded.text("inspection_date"), QString("2026-03-10")); // empty text keeps the default
    QVERIFY(loaded.is_null("driver_id")); // the driver has left
}

void UiRegistryTest::vehicle_validation_data()
{
    QTest::addColumn<QString>("plate");
    QTest::addColumn<QString>("brand");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("message");

    // The checks go in the order plate, brand, model, and the rows each leave one of them
    // unfilled. A brand of blanks counts as empty, since the text is trimmed before the check.
    QTest::newRow("no plate") << ""
                              << "KAMAZ"
                              << "5490"
                              << "Ошибка: Введите госномер ТС";
    QTest::newRow("blank brand") << "Х001ХХ77"
                                 << "   "
                                 << "5490"
                                 << "Ошибка: Введите марку ТС";
    QTest::newRow("no model") << "Х001ХХ77"
                              << "KAMAZ"
                              << ""
                              << "Ошибка: Введите модель ТС";
    // The stored plate is В777ВВ77. The comparison ignores case, while the message repeats the
    // plate as it was typed.
    QTest::newRow("active plate in other case") << "в777вв77"
                                                << "KAMAZ"
                                                << "5490"
                                                << "Ошибка: ТС с госномером в777вв77 уже существует";
    // A deleted vehicle is no longer listed, but its row stays and still holds the unique plate.
    // The dialog's own check passes, so the refusal comes from the database and its reason is
    // shown.
    QTest::newRow("plate of a deleted vehicle")
        << "Е500ЕЕ77"
        << "KAMAZ"
        << "5490"
        << "Ошибка: Не удалось сохранить ТС: UNIQUE constraint failed: vehicles.license_plate";
}

void UiRegistryTest::vehicle_validation()
{
    QFETCH(QString, plate);
    QFETCH(QString, brand);
    QFETCH(QString, model);
    QFETCH(QString, message);

    Home home;
    DatabaseManager& db = home.db();
    db.add_vehicle(vehicle_map("В777ВВ77"));
    // Adds the vehicle and deletes it by the id just returned, which leaves its plate occupied
    // though the list does not show it.
    db.delete_vehicle(db.add_vehicle(vehicle_map("Е500ЕЕ77")));
    MessageRecorder messages;

    VehicleDialog dialog(&db);
    set_line(dialog, "license_plate", plate);
    // setText() is used here because the values are only passed through, including the one made of
    // blanks.
    child<QLineEdit>(dialog, "brand")->setText(brand);
    child<QLineEdit>(dialog, "model")->setText(model);
    // Rejected means that OK did not accept the form.
    QCOMPARE(press_ok(dialog), int(QDialog::Rejected));
    QCOMPARE(messages.lines(), QStringList {message});
    QCOMPARE(messages.last().kind, ui::MessageKind::Warning);
    // Only В777ВВ77 is active; the refused save added nothing, and the deleted vehicle is not
    // counted.
    QCOMPARE(db.get_all_vehicles().size(), 1);
    QCOMPARE(child<QLineEdit>(dialog, "license_plate")->text(), plate); // the input stays for correction
}

void UiRegistryTest::field_validators_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");

    QTest::newRow("plate: Cyrillic letters and digits") << "vehicle"
                                                        << "license_plate"
                                                        << "А123ВВ777"
                                                        << "А123ВВ777";
    // A refused character is dropped and typing goes on: of "А1 2-3" the blank and the hyphen
    // vanish and "А123" remains.
    QTest::newRow("plate: space and hyphen refused") << "vehicle"
                                                     << "license_plate"
                                                     << "А1 2-3"
                                                     << "А123";
    // The tenth character has no effect; the first nine stay.
    QTest::newRow("plate: at most 9 characters") << "vehicle"
                                                 << "license_plate"
                                                 << "А123ВВ7770"
                                                 << "А123ВВ777";
    // The field leaves the case alone while typing; the change to capitals shows up only in the
    // saved record.
    QTest::newRow("VIN: lower-case Latin accepted") << "vehicle"
                                                    << "vin"
                                                    << "wba1"
                                                    << "wba1";
    // From "WOBIAQЖ9" the letters O, I, Q and Ж are dropped one by one, which leaves W, B, A and
    // 9.
    QTest::newRow("VIN: O, I, Q and Cyrillic refused") << "vehicle"
                                                       << "vin"
                                                       << "WOBIAQЖ9"
                                                       << "WBA9";
    // Three letters and fourteen digits make 17 characters, so the final X is refused.
    QTest::newRow("VIN: at most 17 characters") << "vehicle"
                                                << "vin"
                                                << "WBA12345678901234X"
                                                << "WBA12345678901234";
    // The limit concerns digits, not characters: this text has 18 characters but only 11 digits.
    QTest::newRow("phone: brackets, spaces, hyphens") << "driver"
                                                      << "phone"
                                                      << "+7 (999) 123-45-67"
                                                      << "+7 (999) 123-45-67";
    // The x and the dot are refused, and 8999 with 1234567 makes eleven digits. The 8 and 9 that
    // follow would be the twelfth and are dropped as well.
    QTest::newRow("phone: twelfth digit and letters refused") << "driver"
                                                              << "phone"
                                                              << "8999x1234567.89"
                                                              << "89991234567";
}

void UiRegistryTest::field_validators()
{
    QFETCH(QString, dialog);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);

    Home home;
    VehicleDialog vehicle(&home.db());
    DriverDialog driver(&home.db());
    // Both branches are cast because the conditional operator needs one common type, and the two
    // dialog classes are different.
    QWidget& form = dialog == "vehicle" ? static_cast<QWidget&>(vehicle) : static_cast<QWidget&>(driver);
    auto* edit = child<QLineEdit>(form, field);
    // The text has to arrive as key presses: QLineEdit::setText() bypasses the validator, and
    // nothing would be filtered.
    type_text(edit, typed);
    QCOMPARE(edit->text(), kept);
}

void UiRegistryTest::driver_add_round_trip_and_failures()
{
    Home home;
    DatabaseManager& db = home.db();
    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;

    // One dialog takes three presses of OK. The first two are refused with a message each and
    // leave it open, with the name typed in between still in place.
    dialogs.then([](QDialog& d) {
        press_ok(d); // nothing typed
        set_line(d, "full_name", "  Сидоров Сидор ");
        press_ok(d); // no licence
        set_line(d, "driver_license", "99 00 123456");
        set_line(d, "phone", "8 999 123 45 67");
        choose(d, "license_category", "C1E");
        child<QTextEdit>(d, "address")->setPlainText(" г. Тверь ");
        return press_ok(d);
    });
    tab_button(window, 2, "➕ Добавить водителя")->click();
    QCOMPARE(dialogs.titles(), QStringList {"Добавить водителя"});
    // Just the two refusals: unlike a vehicle, a saved driver is reported in the status bar only.
    QCOMPARE(messages.lines(),
             (QStringList {"Ошибка: Введите ФИО водителя", "Ошибка: Введите номер водительского удостоверения"}));
    QCOMPARE(window.status_bar->currentMessage(), QString("Водитель добавлен"));

    const QList<Record> drivers = db.get_all_drivers();
    QCOMPARE(drivers.size(), 1);
    const Record d = drivers.first();
    QCOMPARE(d.text("full_name"), QString("Сидоров Сидор"));
    QCOMPARE(d.text("phone"), QString("8 999 123 45 67")); // stored as typed
    QCOMPARE(d.text("address"), QString("г. Тверь"));
    QCOMPARE(d.text("notes"), QString(""));
    // This date and the next three are the form's defaults: the licence ends five years after
    // kNow, the medical certificate one year after, employment starts on the day itself, and the
    // birth date is a fixed one.
    QCOMPARE(d.text("license_expiry_date"), QString("2030-03-10"));
    QCOMPARE(d.text("medical_certificate_expiry"), QString("2026-03-10"));
    QCOMPARE(d.text("employment_date"), QString("2025-03-10"));
    QCOMPARE(d.text("birth_date"), QString("1980-01-01"));
    auto* table = window.findChild<QTableWidget*>("drivers_table");
    // The phone is formatted for the table only: the stored "8 999 123 45 67" appears as "+7 (999)
    // 123-45-67", the leading 8 turned into +7.
    QCOMPARE(row_texts(table, 0),
             (QStringList {QString::number(d.integer("id")), "Сидоров Сидор", "+7 (999) 123-45-67", "99 00 123456",
                           "C1E", "2030-03-10", "2026-03-10", "2025-03-10", ""}));

    // Reopened and saved unchanged: the same row.
    const Record before = without_update_stamp(db.get_driver_by_id(d.integer("id")));
    messages.clear();
    dialogs.then([](QDialog& dlg) { return press_ok(dlg); });
    table->setCurrentCell(0, 1);
    tab_button(window, 2, "✏️ Редактировать")->click();
    QCOMPARE(dialogs.titles().last(), QString("Редактировать водителя"));
    QCOMPARE(messages.count(), 0); // no success box for drivers
    QCOMPARE(window.status_bar->currentMessage(), QString("Водитель обновлен"));
    // The record comes back equal field by field, so loading and saving lose nothing, the phone as
    // it was typed included.
    QCOMPARE(without_update_stamp(db.get_driver_by_id(d.integer("id"))), before);

    // A failing store keeps the dialog open with the reason.
    add_failing_trigger(db.db_path(), "drivers", "UPDATE");
    // The status text of the earlier save is removed, so the empty text expected below really
    // means that the failed save reported no success.
    window.status_bar->clearMessage();
    dialogs.then([](QDialog& dlg) { return press_ok(dlg); });
    // No row is chosen again, so the driver must still be the current row after the list was
    // reloaded by the save before. Otherwise the message would ask for a selection.
    tab_button(window, 2, "✏️ Редактировать")->click();
    QCOMPARE(messages.lines(), QStringList {"Ошибка: Не удалось сохранить водителя: database is locked"});
    QCOMPARE(window.status_bar->currentMessage(), QString());
}

void UiRegistryTest::assignment_dialog_flow()
{
    Home home;
    DatabaseManager& db = home.db();
    const qint64 a = add_driver(db, "Антонов");
    // Added without a driver, so the vehicle starts with no assignment and the one made in the
    // dialog is the only row.
    const qint64 v = db.add_vehicle(vehicle_map("А001АА77"));
    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;

    dialogs.then([](QDialog& d) {
        // Checks inside the handler answer Rejected when they fail. The dialog then ends without
        // saving, and the messages and status text compared after the click do not match.
        if (d.size() != QSize(500, 350))
            return int(QDialog::Rejected);
        // OK is pressed with nothing chosen and again with only the driver chosen. Each press must
        // bring its own message and leave the dialog open.
        press_ok(d);
        choose(d, "driver", "Антонов");
        press_ok(d);
        choose(d, "vehicle", "А001АА77 - KAMAZ 5490");
        child<QDateEdit>(d, "assignment_date")->setDate(QDate(2025, 3, 1));
        // The end date takes part only while its box is checked; unchecking puts it back to today.
        auto* has_end = child<QCheckBox>(d, "has_unassignment_date");
        auto* end = child<QDateEdit>(d, "unassignment_date");
        if (end->isEnabled() || end->displayFormat() != "dd.MM.yyyy" || end->specialValueText() != "Не указана")
            return int(QDialog::Rejected);
        // Checking the box enables the date. The date set here must not survive the unchecking, so
        // that a hidden old value cannot return later.
        has_end->setChecked(true);
        end->setDate(QDate(2025, 4, 1));
        if (!end->isEnabled())
            return int(QDialog::Rejected);
        has_end->setChecked(false);
        // Today is 10 March 2025, the day of the fixed clock.
        if (end->isEnabled() || end->date() != QDate(2025, 3, 10))
            return int(QDialog::Rejected);
        child<QTextEdit>(d, "notes")->setPlainText(" рейс ");
        return press_ok(d);
    });
    tab_button(window, 3, "➕ Добавить назначение")->click();
    QCOMPARE(messages.lines(), (QStringList {"Ошибка: Выберите водителя", "Ошибка: Выберите ТС"}));
    QCOMPARE(window.status_bar->currentMessage(), QString("Назначение добавлено"));
    auto* assignments = window.findChild<QTableWidget*>("assignments_table");
    // The start is stored as a plain date, the end is empty because its box was left unchecked,
    // and the notes are trimmed.
    QCOMPARE(row_texts(assignments, 0).mid(1), (QStringList {"Антонов", "А001АА77", "2025-03-01", "", "рейс"}));
    // The vehicles tab is reloaded with the new current driver.
    QCOMPARE(row_texts(window.findChild<QTableWidget*>("vehicles_table"), 0).at(7), QString("Антонов"));
    // Saving an open assignment also writes the driver into the vehicle's own record.
    QCOMPARE(db.get_vehicle_by_id(v)->integer("driver_id"), a);

    // The same driver, vehicle and start again: the store refuses it, the dialog stays open.
    messages.clear();
    // The end date differs from the stored row, but driver, vehicle and start are the same, and
    // these three together must be unique.
    dialogs.then([](QDialog& d) {
        choose(d, "driver", "Антонов");
        choose(d, "vehicle", "А001АА77 - KAMAZ 5490");
        child<QDateEdit>(d, "assignment_date")->setDate(QDate(2025, 3, 1));
        child<QCheckBox>(d, "has_unassignment_date")->setChecked(true);
        return press_ok(d);
    });
    tab_button(window, 3, "➕ Добавить назначение")->click();
    QCOMPARE(messages.lines(),
             QStringList {"Ошибка: Не удалось сохранить назначение: UNIQUE constraint failed: "
                          "driver_vehicle_assignment.driver_id, driver_vehicle_assignment.vehicle_id, "
                          "driver_vehicle_assignment.assignment_date"});
    // The list still has the one row from before.
    QCOMPARE(assignments->rowCount(), 1);

    // Editing with the end date checked takes the driver off the vehicle.
    dialogs.then([](QDialog& d) {
        child<QCheckBox>(d, "has_unassignment_date")->setChecked(true);
        // An end on 9 March lies one day before the fixed today, so the assignment is over and the
        // vehicle has no current driver.
        child<QDateEdit>(d, "unassignment_date")->setDate(QDate(2025, 3, 9));
        return press_ok(d);
    });
    assignments->setCurrentCell(0, 1);
    tab_button(window, 3, "✏️ Редактировать")->click();
    QCOMPARE(dialogs.titles(),
             (QStringList {"Добавить назначение", "Добавить назначение", "Редактировать назначение"}));
    QCOMPARE(window.status_bar->currentMessage(), QString("Назначение обновлено"));
    QCOMPARE(row_texts(assignments, 0).at(4), QString("2025-03-09"));
    // The vehicles tab is reloaded after an edit too, and its driver column is now empty.
    QCOMPARE(row_texts(window.findChild<QTableWidget*>("vehicles_table"), 0).at(7), QString(""));
    QCOMPARE(dialogs.unexpected(), 0);
}

void UiRegistryTest::assignment_with_times_keeps_its_dates()
{
    Home home;
    DatabaseManager& db = home.db();
    const qint64 a = add_driver(db, "Антонов");
    const qint64 b = add_driver(db, "Борисов");
    // Both stamps of this assignment have a time of day, which the date fields of the dialog
    // cannot show. The test follows what happens to that hidden part when the form is saved.
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 1), QTime(23, 50, 0)));
    // Adding the vehicle with a driver opens the assignment automatically, stamped with the time
    // just set.
    const qint64 v = db.add_vehicle(vehicle_map("А001АА77", a));
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 5), QTime(8, 15, 30)));
    db.update_vehicle(v, vehicle_map("А001АА77", b)); // closes A's assignment with the update stamp
    clock_seam::set_fixed_now(kNow);
    Connection c(db.db_path());
    // The driver has only one assignment, so his id is enough to find it; the new one belongs to
    // the other driver.
    const qint64 closed = c.scalar("SELECT id FROM driver_vehicle_assignment WHERE driver_id = ?", {a}).toLongLong();
    MessageRecorder messages;

    {
        AssignmentDialog dialog(&db, nullptr, closed);
        QCOMPARE(child<QDateEdit>(dialog, "assignment_date")->date(), QDate(2025, 3, 1));
        QVERIFY(child<QCheckBox>(dialog, "has_unassignment_date")->isChecked());
        QVERIFY(child<QDateEdit>(dialog, "unassignment_date")->isEnabled());
        QCOMPARE(child<QDateEdit>(dialog, "unassignment_date")->date(), QDate(2025, 3, 5));
        // Accepted without touching anything. Had the dialog written back what its fields show,
        // the times 23:50:00 and 08:15:30 would be lost.
        QCOMPARE(press_ok(dialog), int(QDialog::Accepted));
    }
    auto stored = db.get_assignment_by_id(closed);
    QCOMPARE(stored->text("assignment_date"), QString("2025-03-01 23:50:00"));
    QCOMPARE(stored->text("unassignment_date"), QString("2025-03-05 08:15:30"));

    {
        // A date the user changes is written as a date.
        AssignmentDialog dialog(&db, nullptr, closed);
        // Only the start is changed. It loses its time, while the untouched end keeps its full
        // stamp: the two dates are decided separately.
        child<QDateEdit>(dialog, "assignment_date")->setDate(QDate(2025, 2, 28));
        QCOMPARE(press_ok(dialog), int(QDialog::Accepted));
    }
    stored = db.get_assignment_by_id(closed);
    QCOMPARE(stored->text("assignment_date"), QString("2025-02-28"));
    QCOMPARE(stored->text("unassignment_date"), QString("2025-03-05 08:15:30"));

    // A deleted driver is not offered: the dialog shows the prompt and refuses to save.
    db.delete_driver(a);
    {
        AssignmentDialog dialog(&db, nullptr, closed);
        QCOMPARE(child<QComboBox>(dialog, "driver")->currentText(), QString("Выберите водителя"));
        // The vehicle is still offered and stays selected; only the driver has to be chosen again.
        QCOMPARE(child<QComboBox>(dialog, "vehicle")->currentText(), QString("А001АА77 - KAMAZ 5490"));
        QCOMPARE(press_ok(dialog), int(QDialog::Rejected));
    }
    // The list covers all three dialogs, so the two accepted saves before brought no message.
    QCOMPARE(messages.lines(), QStringList {"Ошибка: Выберите водителя"});
}

void UiRegistryTest::dialogs_show_their_texts_whole()
{
    Home home;
    DatabaseManager& db = home.db();
    // A long name and a long model make the combo boxes ask for much room, which puts the
    // fixed-size dialog under pressure.
    add_driver(db, "Константинопольский Константин Константинович");
    db.add_vehicle({{"license_plate", "А123ВВ777"}, {"brand", "MERCEDES-BENZ"}, {"model", "ACTROS 1845 LS 4x2"}});

    // Each widget gets at least the width it asks for and lies inside the dialog.
    const auto shown_whole = [](QWidget& dialog, QWidget* w) {
        // mapTo() turns the widget's corner into dialog coordinates, whatever containers lie
        // between, so the two rectangles can be compared.
        const QRect area = QRect(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        return w->width() >= w->sizeHint().width() && dialog.rect().contains(area);
    };

    AssignmentDialog assignment(&db);
    assignment.show();
    QVERIFY(QTest::qWaitForWindowExposed(&assignment));
    QCOMPARE(assignment.size(), QSize(500, 350)); // the fixed size holds
    auto* has_end = child<QCheckBox>(assignment, "has_unassignment_date");
    auto* end = child<QDateEdit>(assignment, "unassignment_date");
    QVERIFY(shown_whole(assignment, has_end));
    QVERIFY(shown_whole(assignment, end));
    QCOMPARE(has_end->text(), QString("Указать дату снятия"));
    // The check box and the date still share one line.
    QVERIFY(qAbs(has_end->geometry().center().y() - end->geometry().center().y()) < end->height());
    auto* notes = child<QTextEdit>(assignment, "notes");
    // The dialog has one button box, found by type alone.
    auto* ok = assignment.findChild<QDialogButtonBox*>();
    QVERIFY(shown_whole(assignment, notes));
    // The lower edge of the notes must not reach below the upper edge of the buttons.
    QVERIFY(notes->mapTo(&assignment, QPoint(0, notes->height())).y() <= ok->mapTo(&assignment, QPoint(0, 0)).y());
    QVERIFY(shown_whole(assignment, child<QLabel>(assignment, "required_hint")));

    // Placeholders are shown in full, not cut at the field's edge.
    VehicleDialog vehicle(&db);
    DriverDialog driver(&db);
    // The casts give both pointers one type, which the braced list needs.
    for (QDialog* dialog : {static_cast<QDialog*>(&vehicle), static_cast<QDialog*>(&driver)}) {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        for (auto* edit : dialog->findChildren<QLineEdit*>()) {
            if (edit->placeholderText().isEmpty())
                continue;
            // Strictly wider than the text, measured in the field's own font, so the result
            // follows the font of the machine the test runs on.
            QVERIFY2(edit->width() > edit->fontMetrics().horizontalAdvance(edit->placeholderText()),
                     qPrintable(edit->placeholderText()));
        }
    }
}

void UiRegistryTest::no_selection_messages_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    // Tabs are given by index: 1 vehicles, 2 drivers, 3 assignments. Several tabs share the same
    // button labels, so the index decides which button is pressed.
    QTest::newRow("edit vehicle") << 1 << "✏️ Редактировать"
                                  << "Ошибка: Выберите ТС для редактирования";
    QTest::newRow("delete vehicle") << 1 << "🗑️ Удалить"
                                    << "Ошибка: Выберите ТС для удаления";
    QTest::newRow("edit driver") << 2 << "✏️ Редактировать"
                                 << "Ошибка: Выберите водителя для редактирования";
    QTest::newRow("delete driver") << 2 << "🗑️ Удалить"
                                   << "Ошибка: Выберите водителя для удаления";
    QTest::newRow("edit assignment") << 3 << "✏️ Редактировать"
                                     << "Ошибка: Выберите назначение для редактирования";
    QTest::newRow("delete assignment") << 3 << "🗑️ Удалить"
                                       << "Ошибка: Выберите назначение для удаления";
}

void UiRegistryTest::no_selection_messages()
{
    QFETCH(int, tab);
    QFETCH(QString, button);
    QFETCH(QString, message);
    // The store is new and the tables are empty, so there is no row that could be current.
    Home home;
    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;
    tab_button(window, tab, button)->click();
    QCOMPARE(messages.lines(), QStringList {message});
    // The message replaces the dialog; no form may open without a record.
    QCOMPARE(dialogs.titles(), QStringList());
}

void UiRegistryTest::delete_actions_confirm_and_report()
{
    Home home;
    DatabaseManager& db = home.db();
    // Only the first vehicle has a driver and with him an automatic assignment, which the later
    // steps see closed and then deleted.
    const qint64 a = add_driver(db, "Антонов");
    add_driver(db, "Борисов");
    db.add_vehicle(vehicle_map("А001АА77", a));
    db.add_vehicle(vehicle_map("В002ВВ77"));
    MainWindow window;
    MessageRecorder messages;
    auto* vehicles = window.findChild<QTableWidget*>("vehicles_table");
    auto* drivers = window.findChild<QTableWidget*>("drivers_table");
    auto* assignments = window.findChild<QTableWidget*>("assignments_table");

    // No: nothing happens.
    messages.answer_next(QMessageBox::No);
    // Row 1 is the second vehicle, as the number of the plate in the question confirms.
    vehicles->setCurrentCell(1, 1);
    tab_button(window, 1, "🗑️ Удалить")->click();
    QCOMPARE(messages.lines(), QStringList {"Подтверждение удаления: Вы уверены, что хотите удалить ТС В002ВВ77?"});
    QCOMPARE(messages.last().kind, ui::MessageKind::Warning);
    // The question must offer both answers. Only this first one is answered in advance with No;
    // the later deletions go through without a prepared answer.
    QCOMPARE(messages.last().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(vehicles->rowCount(), 2);

    // A failing deletion is reported with its reason; the lists stay as they were.
    add_failing_trigger(db.db_path(), "vehicles", "UPDATE");
    messages.clear();
    vehicles->setCurrentCell(0, 1);
    tab_button(window, 1, "🗑️ Удалить")->click();
    QCOMPARE(messages.lines(),
             (QStringList {"Подтверждение удаления: Вы уверены, что хотите удалить ТС А001АА77?",
                           "Ошибка: database is locked"}));
    // No success text after a failure.
    QCOMPARE(window.status_bar->currentMessage(), QString());
    QCOMPARE(db.get_all_vehicles().size(), 2);
    // The assignment is still current, so the failed deletion has not closed it halfway.
    QVERIFY(db.get_current_assignments().size() == 1);
    {
        Connection c(db.db_path());
        // The trigger is removed by the name it was created under, refuse_ and the table, so that
        // the next deletion can succeed.
        c.exec("DROP TRIGGER refuse_vehicles");
    }

    // Yes: the vehicle goes, its assignment is closed and shown so.
    messages.clear();
    vehicles->setCurrentCell(0, 1);
    tab_button(window, 1, "🗑️ Удалить")->click();
    QCOMPARE(window.status_bar->currentMessage(), QString("ТС удалено"));
    QCOMPARE(vehicles->rowCount(), 1);
    QCOMPARE(row_texts(vehicles, 0).at(1), QString("В002ВВ77"));
    // Column 4 is the end date. The row stays in the list after its vehicle is deleted, and the
    // assignments tab has been reloaded to show it closed.
    QVERIFY(!row_texts(assignments, 0).at(4).isEmpty());

    // Drivers.
    messages.clear();
    // Row 1 is the second driver, who has no assignment; the first one is needed for the last
    // step.
    drivers->setCurrentCell(1, 1);
    tab_button(window, 2, "🗑️ Удалить")->click();
    QCOMPARE(messages.lines(),
             QStringList {"Подтверждение удаления: Вы уверены, что хотите удалить водителя Борисов?"});
    QCOMPARE(window.status_bar->currentMessage(), QString("Водитель удален"));
    QCOMPARE(drivers->rowCount(), 1);

    // Assignments: the question names the driver and the plate.
    messages.clear();
    // The vehicle is already deleted, yet the row and the question still show its plate.
    assignments->setCurrentCell(0, 1);
    tab_button(window, 3, "🗑️ Удалить")->click();
    QCOMPARE(messages.lines(),
             QStringList {"Подтверждение удаления: Вы уверены, что хотите удалить назначение водителя Антонов на ТС "
                          "А001АА77?"});
    QCOMPARE(window.status_bar->currentMessage(), QString("Назначение удалено"));
    QCOMPARE(assignments->rowCount(), 0);
}

void UiRegistryTest::shortcuts_open_dialogs_from_any_tab()
{
    Home home;
    MainWindow window;
    window.activateWindow();
    // Shortcuts reach only the active window, so keys sent earlier could be lost.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    DialogDriver dialogs;
    // Neither tab 5 nor tab 0 contains the add buttons, so the keys must work for the whole window
    // and not only for the tab they belong to.
    window.tab_widget->setCurrentIndex(5);
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    window.tab_widget->setCurrentIndex(0);
    QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
    // Two titles in this order: each shortcut opened exactly one dialog, and the first was closed
    // before the second key was sent.
    QCOMPARE(dialogs.titles(), (QStringList {"Добавить ТС", "Добавить водителя"}));
    QCOMPARE(window.status_bar->currentMessage(), QString()); // cancelled: nothing reloaded or reported
}

// Gives this test a program of its own with a QApplication, which the widgets need.
QTEST_MAIN(UiRegistryTest)
#include "ui_registry_test.moc"
