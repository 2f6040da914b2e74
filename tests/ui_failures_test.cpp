// A store that fails under every kind of user action: each one ends in a warning "Ошибка" with SQLite's
// reason, nothing of the failed operation stays in the file, and the program goes on. The store is made
// to fail on purpose after the window is up: tables dropped, or triggers that refuse a change.
#include "app/features.h"
#include "app/main_window.h"
#include "module_manager/module_manager.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <SQLiteCpp/Database.h>

#include <QAction>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kVehiclesTab = 1;
constexpr int kIncomesTab = 4;
constexpr int kTaxesTab = 6;

// One row of every record kind, so each tab has a row to edit and delete.
void fill_office(DatabaseManager& db)
{
    db.add_driver({{"full_name", "Иванов Иван"}, {"phone", "89991234567"}});
    const qint64 driver = db.get_all_drivers().first().integer("id");
    const qint64 vehicle
        = db.add_vehicle({{"license_plate", "А100АА77"}, {"brand", "КАМАЗ"}, {"model", "5490"}, {"driver_id", driver}});
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    db.add_income({{"date", today}, {"income_type", "Наработка ТС"}, {"amount", 1000.0}, {"vehicle_id", vehicle}});
    db.add_expense({{"date", today}, {"category", "Запчасти"}, {"amount", 100.0}, {"vehicle_id", vehicle}});
    db.add_tax({{"date", today}, {"tax_type", "НДС"}, {"amount", 10.0}});
    db.add_maintenance({{"vehicle_id", vehicle}, {"date", today}, {"work_type", "ТО-1"}, {"work_cost", 50.0}});
    db.add_oil_change({{"vehicle_id", vehicle}, {"date", today}, {"mileage", 1000}, {"next_change_km", 11000}});
    db.add_equipment({{"item_name", "Шина 315/70"}});
    const std::optional<qint64> article = db.add_infrastructure_category("building", "Аренда склада");
    db.add_infrastructure_expense({{"date", today}, {"category_id", *article}, {"amount", 5.0}});
}

void select_first_row(MainWindow& window, int tab)
{
    for (QTableWidget* table : window.tab_widget->widget(tab)->findChildren<QTableWidget*>()) {
        if (table->rowCount() > 0)
            table->setCurrentCell(0, 1);
    }
}

// Every message shown is a warning "Ошибка", the question before a deletion or (the backup copies the
// file whatever it holds) the backup's success.
void expect_only_warnings(const MessageRecorder& messages)
{
    for (const ui::ShownMessage& m : messages.messages()) {
        QVERIFY2(m.title == "Ошибка" || m.title == "Подтверждение удаления" || m.text.startsWith("Резервная копия"),
                 qPrintable(m.title + ": " + m.text));
    }
}

} // namespace

class UiFailuresTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void every_button_menu_and_shortcut_survives_a_store_without_tables();
    void each_kind_of_action_reports_the_reason_data();
    void each_kind_of_action_reports_the_reason();
    void export_that_fails_writes_no_file();
    void backup_that_fails_keeps_the_database();
    void edit_of_a_row_deleted_elsewhere_says_so();
    void delete_of_a_row_deleted_elsewhere_says_so();
    void rows_of_any_type_are_shown();
    void plugin_that_throws_leaves_no_transaction();

private:
    QTemporaryDir plugins_;
};

void UiFailuresTest::init()
{
    settle_feature_flags();
#ifdef KORVELLA_HAVE_PDF_REPORTS
    // The test runs away from the program's folder; the report component is built in all the same.
    PDF_MODULE_AVAILABLE = true;
#endif
    // No plug-ins but those a test lays out.
    module_manager_testing::set_plugin_folder(plugins_.path());
    module_manager_testing::set_console_hook([](const QString&) {});
}

void UiFailuresTest::cleanup()
{
    module_manager_testing::set_plugin_folder(QString());
    module_manager_testing::set_console_hook(nullptr);
    ui::testing::set_file_hook(nullptr);
}

void UiFailuresTest::every_button_menu_and_shortcut_survives_a_store_without_tables()
{
    TestHome home;
    fill_office(home.db());
    MessageRecorder messages;
    MainWindow window;
    messages.clear();
    // Every table of the program is gone while the window still shows the rows it loaded.
    Connection c(home.db_path());
    c.exec("PRAGMA foreign_keys = OFF");
    for (const Record& t : c.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))
        c.exec(QString("DROP TABLE \"%1\"").arg(t.text("name")));

    // Every dialog that gets as far as opening is confirmed with OK (the save then fails inside it).
    int dialogs = 0;
    const auto previous_hook = ui::testing::dialog_hook();
    ui::testing::set_dialog_hook([&dialogs](QDialog& dialog) {
        ++dialogs;
        auto* box = dialog.findChild<QDialogButtonBox*>();
        if (box && box->button(QDialogButtonBox::Ok))
            box->button(QDialogButtonBox::Ok)->click();
        return static_cast<int>(QDialog::Rejected);
    });
    ui::testing::set_file_hook([&home](const QString&, const QString&) { return home.path() + "/out.xlsx"; });
    // The calculator starts a real program, and "Выход" closes the window: the sweep leaves both out.
    const QStringList left_out {"🖩 Калькулятор", "Калькулятор", "❌ Выход"};

    int actions = 0;
    for (int tab = 0; tab < window.tab_widget->count(); ++tab) {
        window.tab_widget->setCurrentIndex(tab);
        for (QPushButton* b : window.tab_widget->widget(tab)->findChildren<QPushButton*>()) {
            select_first_row(window, tab);
            b->click();
            ++actions;
        }
        for (QDateEdit* date : window.tab_widget->widget(tab)->findChildren<QDateEdit*>()) {
            date->setDate(date->date().addDays(-1));
            ++actions;
        }
    }
    QList<QAction*> triggers = window.actions();
    for (QAction* menu : window.menuBar()->actions())
        triggers << menu->menu()->actions();
    for (QAction* a : triggers) {
        if (a->isSeparator() || left_out.contains(a->text()))
            continue;
        a->trigger();
        ++actions;
    }
    ui::testing::set_dialog_hook(previous_hook);
    if (window.calendar_dialog)
        window.calendar_dialog->close();

    expect_only_warnings(messages);
    int reasons = 0;
    for (const ui::ShownMessage& m : messages.messages())
        reasons += m.text.contains("no such table") ? 1 : 0;
    // Most actions read or write the store; each of those told the user why it failed.
    QVERIFY2(reasons >= actions / 2, qPrintable(QString("%1 reasons for %2 actions").arg(reasons).arg(actions)));

    // With the tables back (as at the next start) the same window works again.
    home.db().init_database();
    messages.clear();
    window.refresh_all_tabs();
    QCOMPARE(messages.count(), 0);
    QVERIFY(window.isVisible());
}

void UiFailuresTest::each_kind_of_action_reports_the_reason_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a tab's reload") << "DROP TABLE taxes"
                                    << "taxes: 🔄 Обновить"
                                    << "no such table: taxes";
    QTest::newRow("a deletion") << "CREATE TRIGGER keep BEFORE DELETE ON taxes BEGIN SELECT RAISE(ABORT, 'запись "
                                   "защищена'); END"
                                << "taxes: 🗑️ Удалить"
                                << "запись защищена";
    // The vehicle's soft deletion closes its open assignment first: refused at the vehicle, neither stays.
    QTest::newRow("a deletion over two tables")
        << "CREATE TRIGGER keep BEFORE UPDATE OF is_active ON vehicles BEGIN SELECT RAISE(ABORT, 'ТС "
           "заблокировано'); END"
        << "vehicles: 🗑️ Удалить"
        << "ТС заблокировано";
    QTest::newRow("a calculation") << "DROP TABLE driver_vehicle_assignment"
                                   << "menu: 💰 Расчет зарплаты всех водителей"
                                   << "no such table";
    QTest::newRow("a dialog's loading") << "DROP TABLE taxes"
                                        << "taxes: ✏️ Редактировать"
                                        << "no such table: taxes";
    QTest::newRow("a dialog's loading (vehicles)") << "DROP TABLE drivers"
                                                   << "vehicles: ✏️ Редактировать"
                                                   << "no such table: drivers";
    QTest::newRow("the overview's figures") << "DROP TABLE expenses"
                                            << "overview: period"
                                            << "no such table: expenses";
    QTest::newRow("the settings dialog") << "DROP TABLE settings"
                                         << "menu: ⚙️ Настройки"
                                         << "no such table: settings";
    QTest::newRow("the company dialog") << "DROP TABLE company_info"
                                        << "menu: 🏢 Сведения о предприятии"
                                        << "no such table: company_info";
#ifdef KORVELLA_HAVE_PDF_REPORTS
    // The report dialog reads the company line as it opens.
    QTest::newRow("the report dialog") << "DROP TABLE company_info"
                                       << "menu: 📄 Экспорт в PDF"
                                       << "no such table: company_info";
#endif
}

void UiFailuresTest::each_kind_of_action_reports_the_reason()
{
    QFETCH(QString, breakage);
    QFETCH(QString, action);
    QFETCH(QString, reason);
    TestHome home;
    fill_office(home.db());
    MessageRecorder messages;
    MainWindow window;
    messages.clear();
    const int open_assignments = scalar(home.db_path(),
                                        "SELECT COUNT(*) FROM driver_vehicle_assignment "
                                        "WHERE unassignment_date IS NULL")
                                     .toInt();
    run_sql(home.db_path(), breakage);

    DialogDriver dialogs;
    dialogs.then([](QDialog& d) { return press_ok(d); }); // the salary period, when asked
    const QString where = action.section(": ", 0, 0);
    const QString what = action.section(": ", 1);
    if (where == "menu") {
        QAction* a = menu_action(window, what);
        QVERIFY(a);
        a->trigger();
    } else if (where == "overview") {
        window.overview_start_date->setDate(window.overview_start_date->date().addDays(-1));
    } else {
        const int tab = where == "taxes" ? kTaxesTab : kVehiclesTab;
        window.tab_widget->setCurrentIndex(tab);
        select_first_row(window, tab);
        QPushButton* b = tab_button(window, tab, what);
        QVERIFY(b);
        b->click();
    }

    expect_only_warnings(messages);
    QVERIFY(messages.count() >= 1);
    const ui::ShownMessage& last = messages.last();
    QCOMPARE(last.title, QString("Ошибка"));
    if (!reason.isEmpty())
        QVERIFY2(last.text.contains(reason), qPrintable(last.text));
    else
        QVERIFY(!last.text.isEmpty());
    // A dialog whose loading failed never opened.
    if (what == "✏️ Редактировать")
        QCOMPARE(dialogs.pending(), 1);
    // Nothing of a refused deletion stays: the row and the vehicle's open assignment are both there.
    if (what == "🗑️ Удалить") {
        QCOMPARE(
            scalar(home.db_path(),
                   where == "taxes" ? "SELECT COUNT(*) FROM taxes" : "SELECT COUNT(*) FROM vehicles WHERE is_active")
                .toInt(),
            1);
        QCOMPARE(
            scalar(home.db_path(), "SELECT COUNT(*) FROM driver_vehicle_assignment WHERE unassignment_date IS NULL")
                .toInt(),
            open_assignments);
        QCOMPARE(scalar(home.db_path(), "SELECT COUNT(*) FROM vehicles WHERE driver_id IS NOT NULL").toInt(), 1);
    }
    // The program goes on: another tab still reloads without a word.
    messages.clear();
    window.refresh_incomes();
    QCOMPARE(messages.count(), 0);
}

void UiFailuresTest::export_that_fails_writes_no_file()
{
    TestHome home;
    fill_office(home.db());
    MessageRecorder messages;
    MainWindow window;
    messages.clear();
    run_sql(home.db_path(), "DROP TABLE maintenance");
    const QString path = home.path() + "/отчёт.xlsx";
    ui::testing::set_file_hook([&path](const QString&, const QString&) { return path; });
    menu_action(window, "📊 Экспорт в Excel")->trigger();
    QCOMPARE(messages.lines(), QStringList {"Ошибка: Ошибка при экспорте: no such table: maintenance"});
    QVERIFY(!QFileInfo::exists(path));
}

void UiFailuresTest::edit_of_a_row_deleted_elsewhere_says_so()
{
    // Another program deletes the income while its edit dialog is open: OK says the row is gone instead
    // of "Доход обновлен", and the dialog stays open with its input.
    TestHome home;
    fill_office(home.db());
    MainWindow window;
    select_first_row(window, kIncomesTab);
    MessageRecorder messages;
    DialogDriver dialogs;
    int result = -1;
    dialogs.then([&](QDialog& d) {
        run_sql(home.db_path(), "DELETE FROM incomes");
        result = press_ok(d);
        return int(QDialog::Rejected);
    });
    window.edit_income();
    QCOMPARE(dialogs.unexpected(), 0);
    QCOMPARE(messages.lines(), QStringList {"Ошибка: Не удалось сохранить доход: Запись уже удалена"});
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(window.statusBar()->currentMessage() != "Доход обновлен");
    QCOMPARE(count_rows(home.db_path(), "incomes"), 0);
}

void UiFailuresTest::delete_of_a_row_deleted_elsewhere_says_so()
{
    // Another program deleted the income after the tab was filled: the delete says the row is gone
    // (not "Доход удален") and the tab no longer shows it.
    TestHome home;
    fill_office(home.db());
    MainWindow window;
    select_first_row(window, kIncomesTab);
    run_sql(home.db_path(), "DELETE FROM incomes");
    MessageRecorder messages;
    messages.answer_next(QMessageBox::Yes);
    window.guarded([&window] { window.delete_income(); });
    QCOMPARE(messages.lines().mid(1), QStringList {"Ошибка: Запись уже удалена"});
    QVERIFY(window.statusBar()->currentMessage() != "Доход удален");
    QCOMPARE(window.findChild<QTableWidget*>("incomes_table")->rowCount(), 0);
}

void UiFailuresTest::backup_that_fails_keeps_the_database()
{
    TestHome home;
    fill_office(home.db());
    MessageRecorder messages;
    MainWindow window;
    messages.clear();
    // A file where the backups folder should be.
    const QString backups = home.user_folder() + "/backups";
    QDir(backups).removeRecursively();
    QFile blocker(backups);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QFile db_file(home.db_path());
    QVERIFY(db_file.open(QIODevice::ReadOnly));
    const QByteArray before = db_file.readAll();
    db_file.close();

    menu_action(window, "💾 Создать резервную копию")->trigger();
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().title, QString("Ошибка"));
    QVERIFY2(messages.last().text.startsWith("Не удалось создать бэкап: "), qPrintable(messages.last().text));
    QVERIFY(db_file.open(QIODevice::ReadOnly));
    QCOMPARE(db_file.readAll(), before);
}

void UiFailuresTest::rows_of_any_type_are_shown()
{
    // Rows as a plug-in or another program may have left them: text and blobs in money columns, an
    // infinity, dates with a time, names with quotes. Every tab and the overview load them.
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 vehicle = db.add_vehicle(
        {{"license_plate", "В200ВВ77"}, {"brand", "МАЗ"}, {"model", "6430"}, {"current_mileage", "много"}});
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    db.add_income({{"date", today}, {"income_type", "Наработка ТС"}, {"amount", "двенадцать"}});
    db.add_income({{"date", today}, {"income_type", "Аренда ТС"}, {"amount", qInf()}, {"vehicle_id", vehicle}});
    db.add_expense({{"date", today}, {"category", "Запчасти"}, {"amount", QByteArray("\x01\x02", 2)}});
    db.add_tax({{"date", today + " 10:00:00"}, {"tax_type", "'); --"}, {"amount", -0.001}});
    db.add_oil_change({{"vehicle_id", vehicle}, {"date", today}, {"mileage", "x"}, {"next_change_km", qInf()}});
    db.add_equipment({{"item_name", "  \u00a0"}, {"priority", "высокий"}, {"price", qInf()}});

    MessageRecorder messages;
    MainWindow window;
    // An infinite interval is never due (the notice once showed a plan of -9223372036854775808 km).
    QCOMPARE(messages.count(), 1);
    QVERIFY2(messages.last().text.contains("Масло в норме") && !messages.last().text.contains("-92233"),
             qPrintable(messages.last().text));
    messages.clear();
    window.refresh_all_tabs();
    QCOMPARE(messages.count(), 0);
    const QStringList amounts = [&] {
        QStringList out;
        auto* table = window.findChild<QTableWidget*>("incomes_table");
        for (int row = 0; row < table->rowCount(); ++row) {
            for (int column = 0; column < table->columnCount(); ++column)
                out << (table->item(row, column) ? table->item(row, column)->text() : QString());
        }
        return out;
    }();
    QVERIFY2(amounts.contains("∞ ₽"), qPrintable(amounts.join(" | ")));
    QVERIFY2(amounts.contains("0,00 ₽"), qPrintable(amounts.join(" | ")));
}

void UiFailuresTest::plugin_that_throws_leaves_no_transaction()
{
    TestHome home;
    home.db();
    const QString target = plugins_.path() + "/writer/" + ModuleManager::module_file_name();
    QDir().mkpath(QFileInfo(target).path());
    QVERIFY(QFile::copy(QString(WRITING_PLUGIN), target));
    QStringList console;
    module_manager_testing::set_console_hook([&console](const QString& line) { console << line; });

    MainWindow window; // on_install writes a note, then throws
    QCOMPARE(console.size(), 1);
    QVERIFY2(console.first().contains("сбой после записи"), qPrintable(console.first()));
    const auto write_at_once = [&home] {
        SQLite::Database other(home.db_path().toStdString(), SQLite::OPEN_READWRITE, 0);
        other.exec("BEGIN IMMEDIATE");
        other.exec("INSERT INTO calendar_notes (date, note) VALUES ('2025-01-01', 'другая программа')");
        other.exec("COMMIT");
    };
    write_at_once();

    MessageRecorder messages;
    QAction* entry = nullptr;
    for (QAction* a : window.modules_menu->actions()) {
        if (a->text() == "Пишущий модуль")
            entry = a;
    }
    QVERIFY(entry);
    entry->trigger(); // a transaction of its own, then something that is no std::exception
    QCOMPARE(messages.lines(), QStringList {"Ошибка: неизвестная ошибка в подключаемом модуле"});
    write_at_once();
    QCOMPARE(scalar(home.db_path(), "SELECT COUNT(*) FROM calendar_notes WHERE note LIKE 'модуль%'").toInt(), 0);
    QCOMPARE(scalar(home.db_path(), "SELECT COUNT(*) FROM calendar_notes").toInt(), 2);
}

QTEST_MAIN(UiFailuresTest)
#include "ui_failures_test.moc"
