// The finance ledger screens: the record dialogs (lists, loading, validation, field maps, failures), the
// tabs' summary and totals lines, the add / edit / delete actions with their texts, the shortcuts, and the
// infrastructure table's colours and sorting.
#include "app/main_window.h"
#include "finance/expense_dialog.h"
#include "finance/income_dialog.h"
#include "finance/infrastructure_category_dialog.h"
#include "finance/infrastructure_expense_dialog.h"
#include "finance/tax_dialog.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <libpq-fe.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// The moment at which the tests stop the clock. Expected values further down follow from it: a new
// dialog offers 2025-03-20, rows are stamped "2025-03-20 10:00:00", and a tab's default period
// runs from 2025-02-20 to 2025-03-20. Changing it means recounting the rows that fall in that
// period.
const QDateTime kNow(QDate(2025, 3, 20), QTime(10, 0));

// Call it before a dialog or the window is built, because their default dates are checked right
// after construction, with no reload in between.
void fix_clock()
{
    clock_seam::set_fixed_now(kNow);
}

// Reads the table through a connection of its own, so a check sees what was really stored and not
// what a dialog or the manager holds. The order by id makes last() the row added last, which
// several checks rely on. The table name goes into the SQL as it stands.
QList<Record> rows_of(TestHome& home, const QString& table)
{
    Connection c(home.db_path());
    return c.query("SELECT * FROM " + table + " ORDER BY id");
}

// Writes the vehicle straight through add_record and returns its id. Brand and model are the same
// for each, so the pickers show "<plate> - КАМАЗ 5490" and only the plate decides the order.
qint64 add_vehicle(DatabaseManager& db, const QString& plate)
{
    return db.add_record("vehicles", {{"license_plate", plate}, {"brand", "КАМАЗ"}, {"model", "5490"}});
}

// The caption must match whole, emoji included. The search is kept to one page because captions
// repeat between tabs: "➕ Добавить расход" stands on both tab 5 and tab 10.
QPushButton* button_in(QWidget* page, const QString& text)
{
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    QTest::qFail(qPrintable("no button " + text), __FILE__, __LINE__);
    return nullptr;
}

// Goes by the rows as they are shown now, so after a click on a header it gives the sorted order.
// Each row must have an item in the column.
QStringList column_texts(const QTableWidget* table, int column)
{
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, column)->text();
    return out;
}

// Keeps empty names and the list's order, both of which the checks compare.
QStringList combo_items(const QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// The three ledgers that share the entry dialog.
std::unique_ptr<LedgerEntryDialog> make_entry_dialog(const QString& kind, DatabaseManager* db,
                                                     std::optional<qint64> id = std::nullopt)
{
    // With no id the dialog is an entry form for a new record; with an id it loads that record for
    // editing. A kind other than "income" and "expense" gives the tax dialog.
    if (kind == "income")
        return std::make_unique<IncomeDialog>(db, nullptr, id);
    if (kind == "expense")
        return std::make_unique<ExpenseDialog>(db, nullptr, id);
    return std::make_unique<TaxDialog>(db, nullptr, id);
}

// Shared by the form test and the loading test. Each fetches only the columns it needs, but every
// row has to fill all of them in this order.
void add_entry_columns()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("category_column");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("add_title");
    QTest::addColumn<QString>("edit_title");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("with_vehicle");
    QTest::newRow("income") << "income"
                            << "incomes"
                            << "income_type"
                            << "income_categories"
                            << "Добавить доход"
                            << "Редактировать доход"
                            << "Введите тип дохода" << true;
    QTest::newRow("expense") << "expense"
                             << "expenses"
                             << "category"
                             << "expense_categories"
                             << "Добавить расход"
                             << "Редактировать расход"
                             << "Введите категорию расхода" << true;
    // The tax dialog has no vehicle picker: its vehicle_combo is null, and with_vehicle = false
    // keeps the tests away from it.
    QTest::newRow("tax") << "tax"
                         << "taxes"
                         << "tax_type"
                         << "tax_categories"
                         << "Добавить налог"
                         << "Редактировать налог"
                         << "Введите вид налога" << false;
}

} // namespace

// Qt Test runs the private slots one by one and takes the rows for a test from the slot of the
// same name ending in "_data". Each test makes its own TestHome, so its records are its own and
// the tests do not depend on their order.
class UiFinanceTest : public QObject
{
    Q_OBJECT

private slots:
    void entry_dialog_form_and_validation_data();
    void entry_dialog_form_and_validation();
    void entry_dialog_loading_data();
    void entry_dialog_loading();
    void save_failure_keeps_the_dialog_open_data();
    void save_failure_keeps_the_dialog_open();
    void diesel_typed_with_blanks_counts();
    void unlinked_income_leaves_the_drivers_salary();
    void incomes_summary_line();
    void long_incomes_summary_stays_within_the_window();
    void search_field_filters_the_tab();
    void ledger_actions_data();
    void ledger_actions();
    void shortcuts_open_the_dialogs();
    void infrastructure_totals_and_colours();
    void infrastructure_sorting_survives_reloads();
    void infrastructure_articles_from_the_tab();
    void infrastructure_expense_dialog();
    void failing_refresh_and_delete_are_reported();
    void other_seat_change_reloads_the_tab();
    void edit_over_another_seats_change_keeps_the_input();
    void server_gone_and_back_keeps_the_input();

private:
    // Not a slot, so the test runner does not start it by itself; search_field_filters_the_tab
    // calls it once its incomes are stored.
    void search_in_a_window();
};

void UiFinanceTest::entry_dialog_form_and_validation_data()
{
    add_entry_columns();
}

void UiFinanceTest::entry_dialog_form_and_validation()
{
    QFETCH(QString, kind);
    QFETCH(QString, table);
    QFETCH(QString, category_column);
    QFETCH(QString, setting);
    QFETCH(QString, add_title);
    QFETCH(QString, missing);
    QFETCH(bool, with_vehicle);
    // Declared ahead of the dialogs so that it is destroyed after them: they are given a pointer
    // to its database manager.
    TestHome home;
    fix_clock();
    auto& db = home.db();
    // Added in the reverse of the plates' order, so the picker's "А111АА77" before "В222ВВ77"
    // shows that it sorts by plate and not by id.
    add_vehicle(db, "В222ВВ77");
    add_vehicle(db, "А111АА77");
    // The third vehicle is retired before the dialog is built and must be missing from the picker.
    const qint64 gone = add_vehicle(db, "Е333ЕЕ77");
    run_sql(home.db_path(), QString("UPDATE vehicles SET is_active = 0 WHERE id = %1").arg(gone));
    // Two commas in a row give an empty name, offered like any other.
    db.set_setting(setting, "Первая, Вторая ,,Четвёртая");

    MessageRecorder messages;
    auto dialog = make_entry_dialog(kind, &db);
    QCOMPARE(dialog->windowTitle(), add_title);
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->size(), QSize(500, 300));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    QCOMPARE(dialog->date_edit->date(), kNow.date());
    QVERIFY(dialog->date_edit->calendarPopup());
    QVERIFY(dialog->category_combo->isEditable());
    QCOMPARE(combo_items(dialog->category_combo), (QStringList {"Первая", "Вторая", "", "Четвёртая"}));
    // The lower bound is one kopeck, so an amount of zero cannot be entered at all and needs no
    // message of its own. An untouched form therefore starts at 0.01.
    QCOMPARE(dialog->amount_spin->minimum(), 0.01);
    QCOMPARE(dialog->amount_spin->maximum(), 10000000.0);
    QCOMPARE(dialog->amount_spin->decimals(), 2);
    QCOMPARE(dialog->amount_spin->prefix(), QString("₽ "));
    QCOMPARE(dialog->amount_spin->value(), 0.01);
    QCOMPARE(dialog->description_edit->maximumHeight(), 80);
    QCOMPARE(dialog->vehicle_combo != nullptr, with_vehicle);
    if (with_vehicle) {
        QCOMPARE(combo_items(dialog->vehicle_combo),
                 (QStringList {"Не указано", "А111АА77 - КАМАЗ 5490", "В222ВВ77 - КАМАЗ 5490"}));
    }

    // The empty name and a blank text are refused; nothing is written.
    dialog->category_combo->setCurrentIndex(2);
    // Index 2 is the empty name between the two commas of the setting. It can be picked from the
    // list, so the refusal has to come at OK.
    QCOMPARE(press_ok(*dialog), int(QDialog::Rejected));
    dialog->category_combo->setEditText("   ");
    QCOMPARE(press_ok(*dialog), int(QDialog::Rejected));
    // One message for each refused OK, with the same text whether the name was empty or only
    // blanks. The dialog stays usable: the valid entry below is made in the same one.
    QCOMPARE(messages.lines(), (QStringList {"Ошибка: " + missing, "Ошибка: " + missing}));
    QVERIFY(rows_of(home, table).isEmpty());

    // A valid entry: trimmed texts, the vehicle only when one is chosen.
    dialog->date_edit->setDate(QDate(2025, 3, 5));
    dialog->category_combo->setEditText("  Своя категория ");
    dialog->amount_spin->setValue(1500.5);
    dialog->description_edit->setPlainText("  рейс \n");
    // There is no vehicle_id key here: while the picker rests untouched on "Не указано", the map
    // leaves the vehicle out instead of giving it as null. The loading test shows why that
    // difference matters.
    FieldMap expected {
        {"date", "2025-03-05"}, {category_column, "Своя категория"}, {"amount", 1500.5}, {"description", "рейс"}};
    QCOMPARE(dialog->field_map(), expected);
    if (with_vehicle) {
        dialog->vehicle_combo->setCurrentIndex(1);
        // Item 1 is the first plate in order, "А111АА77", although it was added second. The
        // expected id is taken from the picker's own data for that reason.
        expected.set("vehicle_id", dialog->vehicle_combo->itemData(1));
        QCOMPARE(dialog->field_map(), expected);
    }
    QCOMPARE(press_ok(*dialog), int(QDialog::Accepted));
    const QList<Record> stored = rows_of(home, table);
    // One row after three presses of OK: the two refused ones left nothing behind.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0].text(category_column), QString("Своя категория"));
    QCOMPARE(stored[0].text("created_at"), QString("2025-03-20 10:00:00"));
    if (with_vehicle)
        QCOMPARE(stored[0].value("vehicle_id"), expected.value("vehicle_id"));

    // An empty description is stored as empty text, not NULL.
    auto second = make_entry_dialog(kind, &db);
    // Nothing is typed before this OK. The defaults alone make a valid entry: the fixed day, the
    // first category of the setting, and 0.01.
    QCOMPARE(press_ok(*second), int(QDialog::Accepted));
    const Record plain = rows_of(home, table).last();
    QVERIFY(!plain.is_null("description"));
    QCOMPARE(plain.text(category_column), QString("Первая"));
    if (with_vehicle)
        QVERIFY(plain.is_null("vehicle_id"));
}

void UiFinanceTest::entry_dialog_loading_data()
{
    add_entry_columns();
}

void UiFinanceTest::entry_dialog_loading()
{
    QFETCH(QString, kind);
    QFETCH(QString, table);
    QFETCH(QString, category_column);
    QFETCH(QString, edit_title);
    QFETCH(bool, with_vehicle);
    TestHome home;
    fix_clock();
    auto& db = home.db();
    const qint64 active = add_vehicle(db, "А111АА77");
    // Still active while the entry is linked to it; it is retired after that, so the entry points
    // to a vehicle that the picker does not list.
    const qint64 retired = add_vehicle(db, "Е333ЕЕ77");

    FieldMap old_type {{"date", "2024-12-31"},
                       {category_column, "Снятая с учёта категория"},
                       {"amount", 777.77},
                       {"description", "старое"}};
    if (with_vehicle)
        old_type.set("vehicle_id", retired);
    const qint64 id = db.add_record(table, old_type);
    run_sql(home.db_path(), QString("UPDATE vehicles SET is_active = 0 WHERE id = %1").arg(retired));

    auto dialog = make_entry_dialog(kind, &db, id);
    QCOMPARE(dialog->windowTitle(), edit_title);
    QCOMPARE(dialog->date_edit->date(), QDate(2024, 12, 31));
    // The stored category is not in the settings list. It appears as the text of the editable
    // field and is not added to the choices, hence the negative findText below.
    QCOMPARE(dialog->category_combo->currentText(), QString("Снятая с учёта категория"));
    QVERIFY(dialog->category_combo->findText("Снятая с учёта категория") < 0);
    QCOMPARE(dialog->amount_spin->value(), 777.77);
    QCOMPARE(dialog->description_edit->toPlainText(), QString("старое"));
    if (with_vehicle) {
        // The retired vehicle is not offered; the map has no vehicle, so the stored one stays.
        QCOMPARE(dialog->vehicle_combo->currentText(), QString("Не указано"));
        QVERIFY(!dialog->field_map().contains("vehicle_id"));
    }
    // OK with nothing changed. The save writes only the keys of the map, so the category is kept
    // from the text field and the retired vehicle is kept because its key is absent.
    QCOMPARE(press_ok(*dialog), int(QDialog::Accepted));
    Record stored = rows_of(home, table).first();
    QCOMPARE(stored.text(category_column), QString("Снятая с учёта категория"));
    if (with_vehicle)
        QCOMPARE(stored.integer("vehicle_id"), retired);

    if (with_vehicle) {
        // Moved away from "Не указано" and back, the picker no longer keeps the retired vehicle.
        auto touched = make_entry_dialog(kind, &db, id);
        // The picker already stands at index 0, and setting the same index again would be no
        // change. The step to 1 and back makes it a choice by the user. From then on the map holds
        // vehicle_id with a null value, which unlinks, where an absent key keeps what is stored.
        touched->vehicle_combo->setCurrentIndex(1);
        touched->vehicle_combo->setCurrentIndex(0);
        QVERIFY(touched->field_map().contains("vehicle_id"));
        QVERIFY(touched->field_map().value("vehicle_id").isNull());

        // An active vehicle is selected; choosing "Не указано" unlinks the entry from it.
        db.update_record(table, id, {{"vehicle_id", active}});
        auto again = make_entry_dialog(kind, &db, id);
        QCOMPARE(again->vehicle_combo->currentText(), QString("А111АА77 - КАМАЗ 5490"));
        // Here the picker starts on the active vehicle, so a single move to index 0 is a real
        // change and is enough to put the null into the map.
        again->vehicle_combo->setCurrentIndex(0);
        QCOMPARE(press_ok(*again), int(QDialog::Accepted));
        QVERIFY(rows_of(home, table).first().is_null("vehicle_id"));
    }

    // An id that no longer exists leaves the defaults.
    auto missing = make_entry_dialog(kind, &db, 9999);
    QCOMPARE(missing->date_edit->date(), kNow.date());
    QCOMPARE(missing->amount_spin->value(), 0.01);
}

void UiFinanceTest::save_failure_keeps_the_dialog_open_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("failure");
    QTest::newRow("income") << "income"
                            << "incomes"
                            << "Не удалось сохранить доход: диск переполнен";
    QTest::newRow("expense") << "expense"
                             << "expenses"
                             << "Не удалось сохранить расход: диск переполнен";
    QTest::newRow("tax") << "tax"
                         << "taxes"
                         << "Не удалось сохранить налог: диск переполнен";
    QTest::newRow("infrastructure") << "infrastructure"
                                    << "infrastructure_expenses"
                                    << "Не удалось сохранить расход: диск переполнен";
    QTest::newRow("article") << "article"
                             << "infrastructure_categories"
                             << "Не удалось добавить категорию: диск переполнен";
}

// A trigger refuses the insert inside the store, so validation passes and the failure comes from
// the write itself. The message has to join the dialog's own opening words with the trigger's
// text, and the dialog has to stay open.
void UiFinanceTest::save_failure_keeps_the_dialog_open()
{
    QFETCH(QString, kind);
    QFETCH(QString, table);
    QFETCH(QString, failure);
    TestHome home;
    auto& db = home.db();
    // RAISE(ABORT) undoes the statement and hands its text over as the error, so "диск переполнен"
    // can be looked for word for word in the message.
    run_sql(home.db_path(),
            QString("CREATE TRIGGER refuse BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'диск переполнен'); END")
                .arg(table));
    // Counted beforehand because the table of articles need not be empty in a new store; what
    // matters is that the number does not change.
    const int before = rows_of(home, table).size();
    MessageRecorder messages;
    std::unique_ptr<QDialog> dialog;
    // The article dialog and the infrastructure dialog are not LedgerEntryDialogs, so the three
    // kinds meet in a plain QDialog pointer. The article needs a name first, since an empty one is
    // refused before the store is asked; the other forms are valid with their defaults.
    if (kind == "article") {
        auto article = std::make_unique<InfrastructureCategoryDialog>(&db, "salary");
        article->name_edit->setText("Новая должность");
        dialog = std::move(article);
    } else if (kind == "infrastructure") {
        dialog = std::make_unique<InfrastructureExpenseDialog>(&db);
    } else {
        dialog = make_entry_dialog(kind, &db);
    }
    // Looked up by object name, as the dialog is known only as a QDialog here. A dialog without a
    // description field skips this and the matching check at the end.
    if (auto* description = dialog->findChild<QTextEdit*>("description_edit"))
        description->setPlainText("ввод пользователя");
    QCOMPARE(press_ok(*dialog), int(QDialog::Rejected));
    QCOMPARE(messages.lines(), QStringList {"Ошибка: " + failure});
    QCOMPARE(rows_of(home, table).size(), before);
    if (auto* description = dialog->findChild<QTextEdit*>("description_edit"))
        QCOMPARE(description->toPlainText(), QString("ввод пользователя"));
}

void UiFinanceTest::diesel_typed_with_blanks_counts()
{
    TestHome home;
    fix_clock();
    auto& db = home.db();
    // Both expenses are saved, each for 1000, but only the first counts as diesel: its blanks are
    // trimmed away and the name then matches exactly. The second differs in its first letter's
    // case.
    for (const QString& typed : {QString("  Дизельное топливо  "), QString("дизельное топливо")}) {
        ExpenseDialog dialog(&db);
        dialog.category_combo->setEditText(typed);
        dialog.amount_spin->setValue(1000);
        QCOMPARE(press_ok(dialog), int(QDialog::Accepted));
    }
    // 1000 and not 2000 shows that the comparison respects case; 0 would mean that the blanks were
    // stored with the name.
    QCOMPARE(db.get_diesel_expense("2025-03-01", "2025-03-31"), 1000.0);
}

void UiFinanceTest::unlinked_income_leaves_the_drivers_salary()
{
    TestHome home;
    fix_clock();
    auto& db = home.db();
    const qint64 v = add_vehicle(db, "А111АА77");
    const qint64 d = db.add_record("drivers", {{"full_name", "Иванов И. И."}});
    // The assignment has no end date and begins before the income's day, so the income of
    // 2025-03-05 on this vehicle falls to this driver.
    db.add_record("driver_vehicle_assignment",
                  {{"driver_id", d}, {"vehicle_id", v}, {"assignment_date", "2025-03-01"}});
    const qint64 id = db.add_record(
        "incomes", {{"date", "2025-03-05"}, {"income_type", "Наработка ТС"}, {"vehicle_id", v}, {"amount", 10000.0}});
    // 15 % of the vehicle's 10000 is 1500. The link from income to driver goes through the vehicle
    // alone, so clearing the vehicle takes the whole sum out.
    QCOMPARE(db.calculate_driver_salary(d, "2025-03-01", "2025-03-31").number("salary"), 1500.0);

    // The income linked to the wrong vehicle by mistake: "Не указано" unlinks it, and it no longer
    // counts in the driver's salary.
    auto dialog = make_entry_dialog("income", &db, id);
    dialog->vehicle_combo->setCurrentIndex(0);
    QCOMPARE(press_ok(*dialog), int(QDialog::Accepted));
    QVERIFY(db.get_income_by_id(id)->is_null("vehicle_id"));
    // Same driver, period and assignment as above; only the income's vehicle is gone, and the
    // salary drops from 1500 to 0.
    QCOMPARE(db.calculate_driver_salary(d, "2025-03-01", "2025-03-31").number("salary"), 0.0);
}

void UiFinanceTest::incomes_summary_line()
{
    TestHome home;
    fix_clock();
    auto& db = home.db();
    const qint64 v = add_vehicle(db, "А111АА77");
    // The empty name between the commas also becomes a choice in the tab's filter; its effect is
    // tested further down.
    db.set_setting("income_categories", "Наработка ТС,Аренда ТС,,Прочие доходы");
    // 101 incomes on distinct days: the oldest is the only rent.
    for (int i = 0; i <= 100; ++i) {
        // Day 0 is 2024-12-01 and day 100 is 2025-03-11. The first is a rent of 1000 with no
        // vehicle, the other hundred bring 1 each on the same vehicle, so the whole period comes
        // to 1100 and the rent is the one row that a limit of 100 leaves out.
        const bool rent = i == 0;
        db.add_income({{"date", QDate(2024, 12, 1).addDays(i).toString("yyyy-MM-dd")},
                       {"income_type", rent ? "Аренда ТС" : "Наработка ТС"},
                       {"vehicle_id", rent ? QVariant() : QVariant(v)},
                       {"amount", rent ? 1000.0 : 1.0},
                       {"description", QString("№%1").arg(i)}});
    }
    MainWindow window;
    auto* table = window.findChild<QTableWidget*>("incomes_table");
    auto* summary = window.findChild<QLabel*>("income_summary_label");
    auto* start = window.findChild<QDateEdit*>("income_start_date");
    auto* end = window.findChild<QDateEdit*>("income_end_date");
    auto* category = window.findChild<QComboBox*>("income_category_filter");
    auto* vehicle = window.findChild<QComboBox*>("income_vehicle_filter");
    QVERIFY(table && summary && start && end && category && vehicle);
    // The default period is the month up to the fixed day, both ends given by the clock.
    QCOMPARE(start->date(), QDate(2025, 2, 20));
    QCOMPARE(end->date(), QDate(2025, 3, 20));
    QCOMPARE(combo_items(category), (QStringList {"Все", "Наработка ТС", "Аренда ТС", "", "Прочие доходы"}));
    QCOMPARE(combo_items(vehicle), (QStringList {"Все", "А111АА77"}));
    QCOMPARE(summary->styleSheet(), QString("background-color: #E8F5E9; padding: 5px; border-radius: 3px;"));

    start->setDate(QDate(2024, 1, 1));
    window.refresh_incomes();
    // 101 incomes lie in the period now and the table stops at 100, newest first. The row left out
    // is "№0", the rent, which is worth ten times all the listed rows together.
    QCOMPARE(table->rowCount(), 100);
    QVERIFY(table->isColumnHidden(0));
    QCOMPARE(table->item(0, 1)->text(), QString("2025-03-11"));
    QCOMPARE(table->item(0, 2)->text(), QString("Наработка ТС"));
    QCOMPARE(table->item(0, 3)->text(), QString("А111АА77"));
    QCOMPARE(table->item(0, 4)->text(), QString("1,00 ₽"));
    QCOMPARE(table->item(0, 5)->text(), QString("№100"));
    // "Всего" over every income of the period, not only the 100 latest listed, and the line says that
    // rows are left out; the categories over the whole period.
    const QString categories
        = "Аренда ТС: 1 000,00 ₽ (1 шт.) Наработка ТС: 100,00 ₽ (100 шт.) ";
    // The rent shows in both the total and its category although its row is not listed, so neither
    // can have been added up from the table.
    QCOMPARE(summary->text(),
             "Всего: 1 100,00 ₽ | показаны 100 последних из 101 | " + categories);
    auto* rows_note = window.findChild<QLabel*>("income_rows_note");
    auto* show_all = window.findChild<QPushButton*>("income_show_all");
    QVERIFY(rows_note && show_all);
    // isHidden() tells only whether a widget was hidden itself, not whether its parent was. The
    // note and the button share a parent that is hidden as a whole, so it has to be asked
    // separately.
    QVERIFY(!rows_note->isHidden() && !show_all->isHidden() && !show_all->parentWidget()->isHidden());
    QCOMPARE(rows_note->text(), QString("показаны 100 последних из 101"));

    // "Показать все" lists every row of the period; "Применить" goes back to the latest 100.
    show_all->click();
    QCOMPARE(table->rowCount(), 101);
    // The last of the 101 rows is the oldest, the rent that was left out before.
    QCOMPARE(table->item(100, 5)->text(), QString("№0"));
    QVERIFY(show_all->parentWidget()->isHidden());
    QCOMPARE(summary->text(), "Всего: 1 100,00 ₽ | " + categories);
    button_in(window.tab_widget->widget(4), "Применить")->click();
    QCOMPARE(table->rowCount(), 100);

    // An income added to the period raises "Всего", whichever rows are listed.
    db.add_income({{"date", "2024-06-01"}, {"income_type", "Прочие доходы"}, {"amount", 45000.0}});
    // The added income is older than all the others and so is not among the 100 listed. Still the
    // total goes from 1100 to 46100 and the count from 101 to 102.
    window.refresh_incomes();
    QVERIFY(
        summary->text().startsWith("Всего: 46 100,00 ₽ | показаны 100 последних из 102 | "));
    // The newest id is the income just added. Removing it brings back the 101 rows that the checks
    // below count on.
    db.delete_income(rows_of(home, "incomes").last().value("id").toLongLong());

    // The empty name acts like "Все"; a category or vehicle narrows the table and "Всего" only.
    category->setCurrentIndex(3);
    window.refresh_incomes();
    QCOMPARE(table->rowCount(), 100);
    QVERIFY(
        summary->text().startsWith("Всего: 1 100,00 ₽ | показаны 100 последних из 101 | "));
    category->setCurrentText("Аренда ТС");
    window.refresh_incomes();
    QCOMPARE(column_texts(table, 5), QStringList {"№0"});
    // The total follows the category filter, 1000 for the rent alone, while the category part
    // still describes the whole period.
    QCOMPARE(summary->text(), "Всего: 1 000,00 ₽ | " + categories);
    category->setCurrentIndex(0);
    vehicle->setCurrentIndex(1);
    start->setDate(QDate(2025, 3, 10));
    // From 2025-03-10 on only "№99" and "№100" remain, 1 each. The category part now shows 2,00 as
    // well, because the period itself has shrunk.
    window.refresh_incomes();
    QCOMPARE(column_texts(table, 5), (QStringList {"№100", "№99"}));
    QCOMPARE(summary->text(), QString("Всего: 2,00 ₽ | Наработка ТС: 2,00 ₽ (2 шт.) "));

    // A start after the end: nothing, and no category part.
    start->setDate(QDate(2025, 3, 21));
    window.refresh_incomes();
    QCOMPARE(table->rowCount(), 0);
    // An empty result still gives a total of zero, and the separator stays with nothing after it.
    QCOMPARE(summary->text(), QString("Всего: 0,00 ₽ | "));

    // "Очистить" puts the period and both lists back and reloads.
    button_in(window.tab_widget->widget(4), "Очистить")->click();
    QCOMPARE(start->date(), QDate(2025, 2, 20));
    QCOMPARE(vehicle->currentIndex(), 0);
    QCOMPARE(table->rowCount(), 20); // one income a day from 2025-02-20 to 2025-03-11
    QCOMPARE(summary->text(), QString("Всего: 20,00 ₽ | Наработка ТС: 20,00 ₽ (20 шт.) "));
}

// Every record tab has its "🔍" field; Enter lists the rows that hold the text (with the tab's other
// filters), and "Всего" adds up those rows; an emptied field lists every row again.
void UiFinanceTest::search_field_filters_the_tab()
{
    TestHome home;
    fix_clock();
    auto& db = home.db();
    // Both incomes lie in the tab's default period, so the tab lists them at once and what
    // disappears later does so because of the search.
    db.add_income(
        {{"date", "2025-03-10"}, {"income_type", "Наработка ТС"}, {"amount", 100.0}, {"description", "Рейс в Тверь"}});
    db.add_income(
        {{"date", "2025-03-11"}, {"income_type", "Наработка ТС"}, {"amount", 50.0}, {"description", "Рейс в Казань"}});
    // The window lives inside this call. When it returns, the window and its fields are already
    // destroyed, which is what the wait below has to come after.
    search_in_a_window();
    // The field's clear button fades in and out through an animation of the toolkit's that only notices at
    // its next tick that its button is gone, then deletes itself: give it those ticks before the process
    // ends, as a running program's event loop does (else the leak checker counts it).
    QTest::qWait(100);
}

// Expects the two incomes of its caller, 100 and 50, and a clock that is already fixed.
void UiFinanceTest::search_in_a_window()
{
    MainWindow window;
    for (const char* name :
         {"vehicle_search", "driver_search", "assignment_search", "income_search", "expense_search", "tax_search",
          "maintenance_search", "oil_changes_search", "equipment_search", "infrastructure_search"}) {
        // Fields are found by object name, so renaming one in the window breaks this loop with
        // that name in the message.
        auto* field = window.findChild<QLineEdit*>(name);
        QVERIFY2(field, name);
        QCOMPARE(field->placeholderText(), QString("🔍 Поиск"));
    }
    auto* search = window.findChild<QLineEdit*>("income_search");
    auto* table = window.findChild<QTableWidget*>("incomes_table");
    auto* summary = window.findChild<QLabel*>("income_summary_label");
    QCOMPARE(table->rowCount(), 2);
    // Cyrillic letters are sent as text with an unknown key, since there is no key code to press
    // for them. The word is typed in lower case and must still find "Тверь": the search ignores
    // case outside the Latin letters too.
    for (const QChar ch : QString("тверь"))
        QTest::sendKeyEvent(QTest::Click, search, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    // Typing alone is not what applies the search here; Enter is. The total then covers the one
    // matching row, 100 of the 150.
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(column_texts(table, 5), QStringList {"Рейс в Тверь"});
    QVERIFY(summary->text().startsWith("Всего: 100,00 ₽ | "));
    // No Enter after this: emptying the field must reload the tab by itself, back to both rows and
    // 150.
    search->clear();
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(summary->text().startsWith("Всего: 150,00 ₽ | "));
    // "Очистить" empties the field with the other filters.
    search->setText("Казань");
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(table->rowCount(), 1);
    button_in(window.tab_widget->widget(4), "Очистить")->click();
    QVERIFY(search->text().isEmpty());
    QCOMPARE(table->rowCount(), 2);
}

void UiFinanceTest::long_incomes_summary_stays_within_the_window()
{
    TestHome home;
    fix_clock();
    auto& db = home.db();
    // Twelve different categories, one income each, give the category part twelve long entries.
    for (int i = 0; i < 12; ++i) {
        db.add_income({{"date", "2025-03-10"},
                       {"income_type", QString("Перевозка сборных грузов по договору %1").arg(i)},
                       {"amount", 1234567.0},
                       {"description", ""}});
    }
    MainWindow window;
    auto* summary = window.findChild<QLabel*>("income_summary_label");
    // The last of the categories 0 to 11 is present, so the label holds the full text and the line
    // has not been shortened to fit.
    QVERIFY(summary->text().contains("договору 11: 1 234 567,00 ₽ (1 шт.) "));
    // Every figure stays readable in a window of its minimum width: the line wraps, it is not cut off.
    QVERIFY(summary->fontMetrics().horizontalAdvance(summary->text()) > 1200);
    // A label that did not wrap would ask for the width of its whole text and force the window
    // wider than 1200. With wrapping its minimum is only a small part of that.
    QVERIFY2(summary->minimumSizeHint().width() < 1200,
             qPrintable(QString::number(summary->minimumSizeHint().width())));
}

void UiFinanceTest::ledger_actions_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("table_name");
    QTest::addColumn<QString>("add_button");
    // Where the amount stands differs from table to table, so the column comes with the row of
    // data.
    QTest::addColumn<int>("amount_column");
    QTest::addColumn<QString>("noun");
    QTest::addColumn<QString>("capital");
    QTest::addColumn<QString>("edit_title");
    QTest::newRow("incomes") << 4 << "incomes_table"
                             << "➕ Добавить доход" << 4 << "доход"
                             << "Доход"
                             << "Редактировать доход";
    QTest::newRow("expenses") << 5 << "expenses_table"
                              << "➕ Добавить расход" << 4 << "расход"
                              << "Расход"
                              << "Редактировать расход";
    // The amount is in column 3 because the tax table has no vehicle column before it; the incomes
    // have the vehicle in column 3 and the amount in column 4.
    QTest::newRow("taxes") << 6 << "taxes_table"
                           << "➕ Добавить налог" << 3 << "налог"
                           << "Налог"
                           << "Редактировать налог";
    // All the texts equal those of the expenses. Only the tab and the table's name tell the two
    // apart, which is why the buttons are looked up on the page and not in the window.
    QTest::newRow("infrastructure") << 10 << "infrastructure_table"
                                    << "➕ Добавить расход" << 4 << "расход"
                                    << "Расход"
                                    << "Редактировать расход";
}

void UiFinanceTest::ledger_actions()
{
    QFETCH(int, tab);
    QFETCH(QString, table_name);
    QFETCH(QString, add_button);
    QFETCH(int, amount_column);
    QFETCH(QString, noun);
    QFETCH(QString, capital);
    QFETCH(QString, edit_title);
    TestHome home;
    fix_clock();
    MainWindow window;
    QWidget* page = window.tab_widget->widget(tab);
    auto* table = page->findChild<QTableWidget*>(table_name);
    QVERIFY(table);
    // Made after the window, so that anything shown while the window starts stays out of the lines
    // compared below.
    MessageRecorder messages;
    DialogDriver dialogs;

    // Nothing chosen: a warning, no dialog, no question.
    button_in(page, "✏️ Редактировать")->click();
    button_in(page, "🗑️ Удалить")->click();
    QCOMPARE(messages.lines(),
             (QStringList {"Ошибка: Выберите " + noun + " для редактирования",
                           "Ошибка: Выберите " + noun + " для удаления"}));
    QCOMPARE(dialogs.titles(), QStringList {});
    messages.clear();

    // Gives back a handler for one dialog. The amount is captured by value because the handler
    // runs later, when the dialog opens. What press_ok returns becomes the dialog's result, so a
    // refused save ends as a cancelled dialog and the status text is missing.
    const auto with_amount = [](double amount) {
        return [amount](QDialog& d) {
            d.findChild<QDoubleSpinBox*>("amount_spin")->setValue(amount);
            // Longer than 30 characters on purpose of the deletion question on tab 10, which
            // quotes only the beginning of the description.
            d.findChild<QTextEdit*>("description_edit")->setPlainText("Оплата по счёту № 15 от марта, склад и двор");
            return press_ok(d);
        };
    };
    // The handler has to be queued before the click: the dialog is run inside the click, which
    // returns only once the dialog is closed.
    dialogs.then(with_amount(1500));
    button_in(page, add_button)->click();
    QCOMPARE(window.status_bar->currentMessage(), capital + " добавлен");
    QCOMPARE(column_texts(table, amount_column), QStringList {"1 500,00 ₽"});

    table->setCurrentCell(0, 1);
    // The handler returns a result, so the checking macros, which leave with a plain return,
    // cannot be used in it. If the dialog is not the edit form or has not loaded 1500, it is
    // rejected, and the missing "обновлен" then fails the test.
    dialogs.then([&](QDialog& d) {
        if (d.windowTitle() != edit_title || d.findChild<QDoubleSpinBox*>("amount_spin")->value() != 1500)
            return int(QDialog::Rejected);
        return with_amount(2000)(d);
    });
    button_in(page, "✏️ Редактировать")->click();
    QCOMPARE(window.status_bar->currentMessage(), capital + " обновлен");
    QCOMPARE(column_texts(table, amount_column), QStringList {"2 000,00 ₽"});

    // A cancelled dialog changes nothing and confirms nothing.
    window.status_bar->clearMessage();
    button_in(page, add_button)->click(); // no handler: the dialog is rejected
    QCOMPARE(dialogs.unexpected(), 1);
    QCOMPARE(window.status_bar->currentMessage(), QString());
    QCOMPARE(table->rowCount(), 1);

    QString question = "Вы уверены, что хотите удалить " + noun + " на сумму 2 000,00 ₽?";
    // The infrastructure tab adds the description, cut after 30 characters: "Оплата по счёту № 15
    // от марта," is exactly 30, and "..." follows.
    if (tab == 10)
        question = "Вы уверены, что хотите удалить расход на сумму 2 000,00 "
                   "₽\n(Оплата "
                   "по "
                   "счёту "
                   "№ "
                   "15 "
                   "от "
                   "марта,...) "
                   "?";
    table->setCurrentCell(0, 1);
    // Applies to the next question only. The second click on the same button gets the recorder's
    // usual answer, which is to go ahead, and so the row is deleted that time.
    messages.answer_next(QMessageBox::No);
    button_in(page, "🗑️ Удалить")->click();
    QCOMPARE(table->rowCount(), 1);
    button_in(page, "🗑️ Удалить")->click();
    QCOMPARE(messages.lines(),
             (QStringList {"Подтверждение удаления: " + question, "Подтверждение удаления: " + question}));
    // The question is a warning with both buttons, not a plain notice; its kind and buttons are
    // recorded along with its text.
    QCOMPARE(messages.last().kind, ui::MessageKind::Warning);
    QCOMPARE(messages.last().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(window.status_bar->currentMessage(), capital + " удален");
    // Both queued handlers were used, so the add and the edit really opened their dialogs.
    QCOMPARE(dialogs.pending(), 0);
}

void UiFinanceTest::shortcuts_open_the_dialogs()
{
    TestHome home;
    MainWindow window;
    window.activateWindow();
    // Shortcuts act only in the active window, and a window becomes active some time after it is
    // asked to. Without the wait the first keys could be lost.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    DialogDriver dialogs;
    // The first tab and the infrastructure tab, which has an expense form of its own: Ctrl+E must
    // open the ledger's dialog from there as well. The titles alone are compared, so each dialog
    // is simply cancelled.
    for (int tab : {0, 10}) {
        window.tab_widget->setCurrentIndex(tab);
        for (auto key : {Qt::Key_I, Qt::Key_E, Qt::Key_T}) {
            dialogs.then([](QDialog&) { return int(QDialog::Rejected); });
            QTest::keyClick(&window, key, Qt::ControlModifier);
        }
    }
    QCOMPARE(dialogs.titles(),
             (QStringList {"Добавить доход", "Добавить расход", "Добавить налог", "Добавить доход", "Добавить расход",
                           "Добавить налог"}));
}

void UiFinanceTest::infrastructure_totals_and_colours()
{
    TestHome home;
    fix_clock();
    auto& db = home.db();
    const qint64 roof = *db.add_infrastructure_category("building", "Ремонт кровли");
    const qint64 coal = *db.add_infrastructure_category("purchase", "Уголь");
    const qint64 guard = *db.add_infrastructure_category("salary", "Сторож");
    // Rows are added newest first and with an empty description, so the order and the totals
    // checked below depend on date, article and amount only.
    const auto add = [&](const QString& date, qint64 article, double amount) {
        db.add_infrastructure_expense(
            {{"date", date}, {"category_id", article}, {"amount", amount}, {"description", ""}});
    };
    add("2025-03-21", guard, 99999.0); // the day after the period
    add("2025-03-20", roof, 300.0); // on the end day, the newest listed
    add("2025-03-10", coal, 700.0);
    add("2025-03-05", guard, 45000.0);
    add("2025-03-01", coal, 0.5);

    MainWindow window;
    auto* table = window.findChild<QTableWidget*>("infrastructure_table");
    auto* total = window.findChild<QLabel*>("infrastructure_total_label");
    auto* summary = window.findChild<QLabel*>("infrastructure_summary_label");
    auto* type_filter = window.findChild<QComboBox*>("infrastructure_type_filter");
    QVERIFY(table && total && summary && type_filter);
    QCOMPARE(combo_items(type_filter),
             (QStringList {"Все", "Покупки на содержание ремонт", "Зарплата сотрудников",
                           "Содержание зданий и территории"}));
    QCOMPARE(column_texts(table, 1), (QStringList {"2025-03-20", "2025-03-10", "2025-03-05", "2025-03-01"}));
    QCOMPARE(column_texts(table, 3), (QStringList {"Ремонт кровли", "Уголь", "Сторож", "Уголь"}));
    // 300 + 700 + 45000 + 0.5 = 46000.5. The end day's 300 is included, and the 99999 of the day
    // after is not.
    QCOMPARE(total->text(), QString("ИТОГО: 46 000,50 ₽"));
    // First-appearance order, not the types' order nor the totals'.
    QCOMPARE(
        summary->text(),
        QString("По видам затрат: Содержание зданий и территории: 300,00 ₽  "
                "Покупки на содержание ремонт: 700,50 ₽  Зарплата "
                "сотрудников: "
                "45 "
                "000,00 "
                "₽ "
                " "));
    // One colour for each listed row, chosen by the type of its article: the second and fourth
    // rows are both purchases and share theirs. Every cell of the row has it, hidden columns
    // included.
    const QStringList colours {"#ff9800", "#2196f3", "#4caf50", "#2196f3"};
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c)
            QCOMPARE(table->item(r, c)->foreground().color().name(), colours[r]);
    }

    // The filter starts with "Все", so index 2 is the salaries.
    type_filter->setCurrentIndex(2);
    button_in(window.tab_widget->widget(10), "Применить фильтры")->click();
    QCOMPARE(column_texts(table, 2), QStringList {"Зарплата сотрудников"});
    // Total and breakdown both follow the type filter on this tab. In the incomes line the
    // category part keeps to the period alone.
    QCOMPARE(total->text(), QString("ИТОГО: 45 000,00 ₽"));
    QCOMPARE(summary->text(),
             QString("По видам затрат: Зарплата сотрудников: 45 000,00 ₽  "));

    // The overview's figure for the period equals the tab's total with "Все".
    button_in(window.tab_widget->widget(10), "Очистить")->click();
    QCOMPARE(type_filter->currentIndex(), 0);
    QCOMPARE(total->text(), "ИТОГО: " + QString("46 000,50 ₽"));
    // The same bounds as the tab's default period, both days included, counted by the store and
    // not by the window.
    QCOMPARE(db.get_infrastructure_total("2025-02-20", "2025-03-20"), 46000.5);
}

void UiFinanceTest::infrastructure_sorting_survives_reloads()
{
    TestHome home;
    fix_clock();
    auto& db = home.db();
    const qint64 coal = *db.add_infrastructure_category("purchase", "Уголь");
    const auto add = [&](const QString& date, double amount, const QString& text) {
        db.add_infrastructure_expense(
            {{"date", date}, {"category_id", coal}, {"amount", amount}, {"description", text}});
    };
    // The three possible orders all differ: by date 900, 1500, 50; by amount 50, 900, 1500; by the
    // shown text 1500, 50, 900. Each check can therefore tell which one was used.
    add("2025-03-12", 900.0, "девятьсот");
    add("2025-03-11", 1500.0, "полторы тысячи");
    add("2025-03-10", 50.0, "пятьдесят");

    MainWindow window;
    window.tab_widget->setCurrentIndex(10);
    QWidget* page = window.tab_widget->widget(10);
    auto* table = window.findChild<QTableWidget*>("infrastructure_table");
    // Before any click the rows keep the store's order, latest first.
    QCOMPARE(column_texts(table, 5), (QStringList {"девятьсот", "полторы тысячи", "пятьдесят"}));

    // The clicks below aim at positions in the header, which are final only when the window is on
    // the screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QHeaderView* header = table->horizontalHeader();
    // Clicks the middle of a section. The position is relative to the header's viewport, which is
    // also the widget that receives the mouse event.
    const auto click_header = [&](int section) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2));
    };
    click_header(4);
    // By the amounts, ascending, not by the texts (where "1 500,00 ₽" would come before "50,00 ₽").
    QCOMPARE(column_texts(table, 4), (QStringList {"50,00 ₽", "900,00 ₽", "1 500,00 ₽"}));

    MessageRecorder messages;
    DialogDriver dialogs;
    // The new expense takes the fixed day, 2025-03-20, as its date, so it is the newest in the
    // store. In the sorted table it must still land between 50 and 900.
    dialogs.then([](QDialog& d) {
        d.findChild<QDoubleSpinBox*>("amount_spin")->setValue(200);
        d.findChild<QTextEdit*>("description_edit")->setPlainText("двести");
        return press_ok(d);
    });
    button_in(page, "➕ Добавить расход")->click();
    QCOMPARE(column_texts(table, 4), (QStringList {"50,00 ₽", "200,00 ₽", "900,00 ₽", "1 500,00 ₽"}));
    QCOMPARE(column_texts(table, 5), (QStringList {"пятьдесят", "двести", "девятьсот", "полторы тысячи"}));

    // Edit opens the row's own expense.
    table->setCurrentCell(2, 1);
    // In the table as sorted, row 2 is the 900. In the store's order, latest first, the same
    // position would be the 1500, so an action that took the row number for a place in the loaded
    // list would open the wrong expense.
    double opened = 0;
    dialogs.then([&](QDialog& d) {
        opened = d.findChild<QDoubleSpinBox*>("amount_spin")->value();
        return int(QDialog::Rejected);
    });
    button_in(page, "✏️ Редактировать")->click();
    QCOMPARE(opened, 900.0);

    // Delete removes exactly the confirmed expense.
    button_in(page, "🗑️ Удалить")->click();
    // The cut adds "..." even to a description that is short enough to be quoted in full.
    QCOMPARE(messages.last().text,
             QString("Вы уверены, что хотите удалить расход на сумму 900,00 "
                     "₽\n(девятьсот...) "
                     "?"));
    QStringList left;
    // The store's own order, latest first, is untouched by how the table is sorted. The 900 is
    // gone and its three neighbours are all there.
    for (const Record& r : db.get_infrastructure_expenses())
        left << r.text("description");
    QCOMPARE(left, (QStringList {"двести", "полторы тысячи", "пятьдесят"}));
    QCOMPARE(column_texts(table, 4), (QStringList {"50,00 ₽", "200,00 ₽", "1 500,00 ₽"}));

    // A second click on the same header reverses the order. That it comes out descending also
    // shows that the reloads in between had kept the ascending one.
    click_header(4);
    QCOMPARE(column_texts(table, 4), (QStringList {"1 500,00 ₽", "200,00 ₽", "50,00 ₽"}));
    button_in(page, "🔄 Обновить")->click();
    QCOMPARE(column_texts(table, 4), (QStringList {"1 500,00 ₽", "200,00 ₽", "50,00 ₽"}));

    // Dates sort by the day, earliest first on the first click.
    click_header(1);
    QCOMPARE(column_texts(table, 1), (QStringList {"2025-03-10", "2025-03-11", "2025-03-20"}));
    QCOMPARE(column_texts(table, 5), (QStringList {"пятьдесят", "полторы тысячи", "двести"}));
}

void UiFinanceTest::infrastructure_articles_from_the_tab()
{
    TestHome home;
    fix_clock();
    auto& db = home.db();
    MainWindow window;
    QWidget* page = window.tab_widget->widget(10);
    MessageRecorder messages;
    DialogDriver dialogs;
    // A new store already has articles, so the checks compare with this number and not with zero.
    const int before = db.get_infrastructure_categories().size();

    // An empty name is refused; an existing article closes the dialog as added, writing nothing.
    dialogs.then([&](QDialog& d) {
        // The form is judged inside the handler while it is open. A wrong title, size or heading
        // rejects the dialog, and the status text checked below then does not appear.
        const bool shape = d.windowTitle() == "Добавить новую позицию" && d.size() == QSize(400, 150)
            && d.findChild<QLabel*>("heading_label")->text().contains("<b>Покупки на содержание ремонт</b>");
        auto* name = d.findChild<QLineEdit*>("name_edit");
        if (!shape || name->placeholderText() != "Введите наименование")
            return int(QDialog::Rejected);
        type_text(name, "  ");
        if (press_ok(d) == QDialog::Accepted)
            return int(QDialog::Accepted);
        name->clear();
        type_text(name, " Цемент ");
        // Trimmed, the name is that of an article the store already has. The dialog is accepted
        // and the status says "добавлена", but the number of articles stays the same.
        return press_ok(d);
    });
    button_in(page, "➕ Новая покупка")->click();
    QCOMPARE(messages.lines(), QStringList {"Ошибка: Введите наименование"});
    QCOMPARE(window.status_bar->currentMessage(), QString("Новая позиция добавлена"));
    QCOMPARE(db.get_infrastructure_categories().size(), before);

    // A new position is offered at once in the expense dialog, at its place by name.
    dialogs.then([](QDialog& d) {
        type_text(d.findChild<QLineEdit*>("name_edit"), "Агроном");
        return press_ok(d);
    });
    button_in(page, "➕ Новая должность")->click();
    QCOMPARE(db.get_infrastructure_categories().size(), before + 1);
    // Built after the new position was stored, so its lists already contain it with no reload of
    // the tab.
    InfrastructureExpenseDialog dialog(&db, &window);
    // Index 1 is the salaries here: this list has no "Все" in front, so its indexes are one lower
    // than in the tab's filter.
    dialog.type_combo->setCurrentIndex(1);
    QCOMPARE(dialog.article_combo->itemText(0), QString("Агроном"));
    QCOMPARE(dialog.article_combo->itemText(1), QString("Бухгалтер"));
}

void UiFinanceTest::infrastructure_expense_dialog()
{
    TestHome home;
    fix_clock();
    auto& db = home.db();
    MessageRecorder messages;
    const qint64 guard = *db.add_infrastructure_category("salary", "Сторож");
    db.add_infrastructure_expense(
        {{"date", "2025-01-15"}, {"category_id", guard}, {"amount", 12345.6}, {"description", "январь"}});
    const qint64 id = db.get_infrastructure_expenses().first().integer("id");

    InfrastructureExpenseDialog fresh(&db);
    QCOMPARE(fresh.windowTitle(), QString("Добавить расход"));
    QCOMPARE(fresh.size(), QSize(500, 300));
    QCOMPARE(combo_items(fresh.type_combo),
             (QStringList {"Покупки на содержание ремонт", "Зарплата сотрудников", "Содержание зданий и территории"}));
    // A new form opens on the first type, the purchases, and offers just the articles of that
    // type.
    QCOMPARE(fresh.article_combo->count(), db.get_infrastructure_categories_by_type("purchase").size());
    QCOMPARE(fresh.amount_spin->value(), 0.01);
    QCOMPARE(fresh.amount_spin->prefix(), QString("₽ "));

    InfrastructureExpenseDialog edit(&db, nullptr, id);
    QCOMPARE(edit.windowTitle(), QString("Редактировать расход"));
    QCOMPARE(edit.date_edit->date(), QDate(2025, 1, 15));
    // The record stores only the article. The type has to be worked out from it first, since the
    // type decides which articles the second list offers.
    QCOMPARE(edit.type_combo->currentData().toString(), QString("salary"));
    QCOMPARE(edit.article_combo->currentText(), QString("Сторож"));
    QCOMPARE(
        edit.field_map(),
        (FieldMap {{"date", "2025-01-15"}, {"category_id", guard}, {"amount", 12345.6}, {"description", "январь"}}));

    // A type without active articles: the store refuses the row and its reason is shown.
    run_sql(home.db_path(), "UPDATE infrastructure_categories SET is_active = 0 WHERE category_type = 'building'");
    // The form was open before the articles were switched off. Changing the type reads the
    // articles anew, so the list comes up empty instead of showing what was active earlier.
    fresh.type_combo->setCurrentIndex(2);
    QCOMPARE(fresh.article_combo->count(), 0);
    QVERIFY(fresh.field_map().is_null("category_id"));
    QCOMPARE(press_ok(fresh), int(QDialog::Rejected));
    // The dialog does not check for a missing article itself; the column's NOT NULL rule stops the
    // row, and the store's text is passed on after the dialog's own words.
    QCOMPARE(messages.lines(),
             QStringList {"Ошибка: Не удалось сохранить расход: NOT NULL constraint failed: "
                          "infrastructure_expenses.category_id"});
    QCOMPARE(db.get_infrastructure_expenses().size(), 1);
}

void UiFinanceTest::failing_refresh_and_delete_are_reported()
{
    TestHome home;
    fix_clock();
    auto& db = home.db();
    db.add_income({{"date", "2025-03-10"}, {"income_type", "Аренда ТС"}, {"amount", 10.0}, {"description", ""}});
    MainWindow window;
    MessageRecorder messages;
    auto* incomes = window.findChild<QTableWidget*>("incomes_table");
    run_sql(home.db_path(),
            "CREATE TRIGGER keep BEFORE DELETE ON incomes BEGIN SELECT RAISE(ABORT, 'запись защищена'); END");
    incomes->setCurrentCell(0, 1);
    // The question is answered with the recorder's usual go-ahead, and the refusal comes after it.
    // That is why only the last message is examined.
    button_in(window.tab_widget->widget(4), "🗑️ Удалить")->click();
    QCOMPARE(messages.last().title, QString("Ошибка"));
    QCOMPARE(messages.last().text, QString("запись защищена"));
    // The row is still listed, in step with the store, where the trigger kept it.
    QCOMPARE(incomes->rowCount(), 1);

    run_sql(home.db_path(), "DROP TABLE taxes");
    button_in(window.tab_widget->widget(6), "🔄 Обновить")->click();
    QCOMPARE(messages.lines().last(), QString("Ошибка: no such table: taxes"));
    // The window goes on working.
    window.refresh_incomes();
    QCOMPARE(incomes->rowCount(), 1);
}

// Another seat adds a tax straight on the server: the server's notice reaches this program through its
// session's socket and the taxes tab shows the row without "🔄 Обновить"; the program's own change is no
// notice to itself.
void UiFinanceTest::other_seat_change_reloads_the_tab()
{
    if (!testing_on_server())
        QSKIP("the other seats' changes come from a server");
    TestHome home;
    MessageRecorder messages;
    MainWindow window;
    auto* taxes = window.findChild<QTableWidget*>("taxes_table");
    QCOMPARE(taxes->rowCount(), 0);
    // A plain libpq session, so the change does not pass through the program's own code, as it
    // would not from another machine.
    PGconn* other = PQconnectdb(test_server_uri().toUtf8().constData());
    QCOMPARE(PQstatus(other), CONNECTION_OK);
    // Dated with the real current day, so that the row falls in the period the tab shows; this
    // test does not fix the clock itself.
    const QByteArray insert = "INSERT INTO taxes (date, tax_type, amount) VALUES ('"
        + QDate::currentDate().toString("yyyy-MM-dd").toUtf8() + "', 'НДС', 1234.5)";
    PQclear(PQexec(other, insert.constData()));
    PQfinish(other);
    // Waits up to five seconds with the event loop running. The loop is needed: without it the
    // notice on the socket would not be read. An insert that failed would show up here too, as a
    // table that stays empty.
    QTRY_COMPARE_WITH_TIMEOUT(taxes->rowCount(), 1, 5000);
    QVERIFY(taxes->item(0, 3) && !taxes->item(0, 3)->text().isEmpty());
    // Only errors are ruled out, since the recorder was there before the window and may hold a
    // notice from its start.
    for (const ui::ShownMessage& m : messages.messages())
        QVERIFY2(m.title != "Ошибка", qPrintable(m.text));
}

void UiFinanceTest::edit_over_another_seats_change_keeps_the_input()
{
    // The accountant edits an income while another seat saves a change to it: OK says so, the tab behind
    // shows the other seat's amount, the dialog stays open with what was typed, and a second OK, made
    // knowingly, stores it.
    TestHome home;
    fix_clock();
    auto& db = home.db();
    const qint64 id
        = db.add_record("incomes", {{"date", "2025-03-05"}, {"income_type", "Перевозка"}, {"amount", 1000.0}});
    MessageRecorder messages;
    MainWindow window;
    auto* incomes = window.findChild<QTableWidget*>("incomes_table");
    // Looks for the amount in any column of the first row, the only income here. Blanks are taken
    // out first, so "1 750,00 ₽" is compared as "1750,00₽" whatever kind of blank separates the
    // thousands.
    const auto tab_shows = [incomes](const QString& digits) {
        for (int c = 0; c < incomes->columnCount(); ++c) {
            const QTableWidgetItem* item = incomes->item(0, c);
            if (item && item->text().remove(QRegularExpression("\\s")).startsWith(digits))
                return true;
        }
        return false;
    };
    QVERIFY(tab_shows("1000,00"));
    // Loaded before the other seat's change, so the dialog knows the row as it was with 1000. That
    // order is what makes the first OK a conflict.
    auto dialog = make_entry_dialog("income", &db, id);
    dialog->amount_spin->setValue(2500);
    dialog->description_edit->setPlainText("ввод пользователя");

    // The change time is a second past the fixed 10:00:00, so it cannot equal a stamp that the
    // program makes while its clock stands still.
    const QByteArray change
        = "UPDATE incomes SET amount = 1750, updated_at = '2025-03-20 10:00:01' WHERE id = " + QByteArray::number(id);
    if (testing_on_server()) {
        // The other seat is a session of its own.
        PGconn* other = PQconnectdb(test_server_uri().toUtf8().constData());
        QCOMPARE(PQstatus(other), CONNECTION_OK);
        PGresult* done = PQexec(other, change.constData());
        QCOMPARE(PQresultStatus(done), PGRES_COMMAND_OK);
        PQclear(done);
        PQfinish(other);
    } else {
        run_sql(home.db_path(), QString::fromUtf8(change));
    }

    messages.clear();
    // The tab behind already shows the other seat's amount when the box says the data were reloaded.
    bool shown_when_told = false;
    // The recorder's hook is kept and called from the new one, so the message is still recorded
    // and answered. The new hook looks at the tab at the very moment the box would appear; a look
    // after OK could not tell whether the reload came before or after it.
    const ui::testing::MessageHook recording = ui::testing::message_hook();
    ui::testing::set_message_hook([&](const ui::ShownMessage& m) {
        shown_when_told = tab_shows("1750,00");
        return recording(m);
    });
    QCOMPARE(press_ok(*dialog), int(QDialog::Rejected));
    // Put back straight away, because the temporary hook refers to local variables of this test.
    ui::testing::set_message_hook(recording);
    QVERIFY(shown_when_told);
    QCOMPARE(messages.lines(), QStringList {"Ошибка: Запись изменена другим пользователем. Данные обновлены."});
    // The refused OK wrote nothing: the store keeps the other seat's 1750 and the dialog keeps its
    // own 2500.
    QCOMPARE(rows_of(home, "incomes").at(0).number("amount"), 1750.0);
    QVERIFY(tab_shows("1750,00"));
    QCOMPARE(dialog->amount_spin->value(), 2500.0);
    QCOMPARE(dialog->description_edit->toPlainText(), QString("ввод пользователя"));

    messages.clear();
    // The conflict is reported once. With the newer state of the row now known to the dialog, the
    // same input goes through and replaces 1750 with 2500.
    QCOMPARE(press_ok(*dialog), int(QDialog::Accepted));
    QCOMPARE(messages.count(), 0);
    QCOMPARE(rows_of(home, "incomes").at(0).number("amount"), 2500.0);
    QCOMPARE(rows_of(home, "incomes").at(0).text("description"), QString("ввод пользователя"));
}

void UiFinanceTest::server_gone_and_back_keeps_the_input()
{
    // The server goes away under a running program (its session cut, no new one let in): the save says so
    // with the reason and the dialog keeps what was typed; once the server is back the same OK stores it.
    if (!testing_on_server())
        QSKIP("the server's going away needs a server");
    TestHome home;
    fix_clock();
    auto& db = home.db();
    // The name is needed for the commands below, where it stands unquoted, so it is taken as word
    // characters only.
    const QString database = QRegularExpression("dbname=(\\w+)").match(test_server_uri()).captured(1);
    QVERIFY(!database.isEmpty());
    // This session must belong to a database other than the test's own. It cuts every session of
    // that one and is still needed afterwards to let connections in again.
    PGconn* admin = PQconnectdb(qgetenv("KORVELLA_TEST_SERVER").constData());
    QCOMPARE(PQstatus(admin), CONNECTION_OK);
    // Both results count as success: a command such as ALTER DATABASE returns no rows, a SELECT
    // does. The status is read before PQclear frees the result.
    const auto run = [admin](const QString& sql) {
        PGresult* r = PQexec(admin, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(r);
        PQclear(r);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    };
    // Opened and filled in while the server still answers, so that only the save meets the
    // failure.
    auto dialog = make_entry_dialog("tax", &db);
    dialog->amount_spin->setValue(1234.5);
    dialog->description_edit->setPlainText("ввод пользователя");

    // New connections are barred before the running ones are cut. The other way round, the program
    // could connect again between the two steps and the save would succeed.
    QVERIFY(run("ALTER DATABASE " + database + " ALLOW_CONNECTIONS false"));
    QVERIFY(run("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + database + "'"));
    MessageRecorder messages;
    QCOMPARE(press_ok(*dialog), int(QDialog::Rejected));
    QCOMPARE(messages.count(), 1);
    // The reason is the server's or the library's own wording, so the check asks only that
    // something follows the dialog's opening words.
    QVERIFY2(messages.lines().first().startsWith("Ошибка: Не удалось сохранить налог: ")
                 && messages.lines().first().size() > QString("Ошибка: Не удалось сохранить налог: ").size(),
             qPrintable(messages.lines().first()));
    QCOMPARE(dialog->amount_spin->value(), 1234.5);
    QCOMPARE(dialog->description_edit->toPlainText(), QString("ввод пользователя"));

    // Must come before the second OK; the program is given no other sign that the server is back
    // and has to connect anew by itself.
    QVERIFY(run("ALTER DATABASE " + database + " ALLOW_CONNECTIONS true"));
    PQfinish(admin);
    messages.clear();
    QCOMPARE(press_ok(*dialog), int(QDialog::Accepted));
    QCOMPARE(messages.count(), 0);
    const QList<Record> taxes = rows_of(home, "taxes");
    // Exactly one tax: the failed attempt left none, and the repeated OK did not store it twice.
    QCOMPARE(taxes.size(), 1);
    QCOMPARE(taxes.at(0).number("amount"), 1234.5);
    QCOMPARE(taxes.at(0).text("description"), QString("ввод пользователя"));
}

// Supplies main() with an application object and runs the class's slots. The include after it is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(UiFinanceTest)
#include "ui_finance_test.moc"
