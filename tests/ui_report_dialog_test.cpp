// The report dialog: its widgets, the quick periods on a pinned today, the data it collects for each
// report type, preview and export with their messages, and the main window's "📄 Экспорт в PDF".
#include "pdf_reports_tests.h"

#include "app/features.h"
#include "app/main_window.h"
#include "export/save_location.h"
#include "reports/pdf_layout.h"
#include "reports/report_dialog.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/user_folders.h"
#include "support/pdf_text_reader.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Opens its own connection to the same database file for one statement, for states the tests do
// not build through the manager's own methods: thousands of rows at once, or a dropped table.
void run_sql(DatabaseManager& db, const QString& sql)
{
    Connection c(db.db_path());
    c.exec(sql, {});
}

// Returns the new record's id for use as vehicle_id or driver_id links. Without the last argument
// an invalid QVariant goes in as the driver, which the vehicle list later shows as an empty driver
// name.
qint64 add_vehicle(DatabaseManager& db, const QString& plate, const QVariant& driver = QVariant())
{
    return db.add_record("vehicles",
                         {{"license_plate", plate},
                          {"brand", "КАМАЗ"},
                          {"model", "5490"},
                          {"current_mileage", 120000},
                          {"driver_id", driver}});
}

QList<Record> rows_of(const Record& data)
{
    return pdf_reports::report_rows(data);
}

// The rows' fields as "a | b | c" lines, absent values shown as "∅".
QStringList lines(const QList<Record>& rows)
{
    QStringList out;
    for (const Record& row : rows) {
        QStringList cells;
        // An absent value loses its key as well and prints as a bare "∅", while a present but
        // empty text prints as "vehicle=". The expected strings below depend on that difference.
        for (const auto& entry : row.entries())
            cells << (is_no_value(entry.second) ? QString("∅") : entry.first + "=" + entry.second.toString());
        out << cells.join(" | ");
    }
    return out;
}

} // namespace

// Qt Test runs init before and cleanup after each test, and for quick_periods around each data
// row, so no test may count on records, hooks or dates left by another. A test adds its records,
// drives a real dialog by object names, and checks either the record from collect_data or the
// captured messages, file requests and previews.
class ReportDialogTest : public QObject
{
    Q_OBJECT

private:
    // Owns the test's surroundings, including the database behind home->db(). It is replaced for
    // each test, so a dialog or a reference to the database must not outlive the test that took
    // it.
    std::unique_ptr<TestHome> home;
    template<typename T> T* child(QWidget& dialog, const char* name)
    {
        // Both the object name and the widget type must match, so a renamed or retyped widget ends
        // up here as null. qFatal then aborts the whole run, because QVERIFY returns without a
        // value and cannot be used in a function that returns a pointer.
        T* widget = dialog.findChild<T*>(name);
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    // Writes the start first and does not compare the two dates. Tests also pass a start later
    // than the end to get a period that holds nothing.
    void set_period(ReportDialog& dialog, const QDate& start, const QDate& end)
    {
        child<QDateEdit>(dialog, "report_start_date")->setDate(start);
        child<QDateEdit>(dialog, "report_end_date")->setDate(end);
    }
    // In a combo box that is not editable, a text that matches no item leaves the selection as it
    // was, without an error. A misspelled type would therefore collect the previous report again.
    void choose(ReportDialog& dialog, const QString& type)
    {
        child<QComboBox>(dialog, "report_type")->setCurrentText(type);
    }
    // click() runs the connected slots before it returns, including any modal dialog they open.
    // Hooks and dialog handlers must be in place before the press. A disabled button ignores the
    // click.
    void press(ReportDialog& dialog, const char* name) { child<QPushButton>(dialog, name)->click(); }

private slots:
    void init()
    {
        // The folder of the last save outlives a dialog. Forgetting it makes the first file name
        // proposed in a test start from the exports folder, whatever was saved before.
        save_location::testing::forget_last_folder();
        home = std::make_unique<TestHome>();
        // Dates derived from today become fixed: a dialog opened now starts with 2025-02-15 to
        // 2025-03-15. Pinning here also undoes the other dates that single tests set.
        clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 15), QTime(10, 0)));
        pdf_reports::setup_fonts_in(KORVELLA_BIN_DIR "/modules/pdf_reports/fonts");
    }
    // Also runs after a failed test. The hooks capture the test's local variables by reference,
    // and those are gone by now, so a hook left in place would write through dangling references
    // in a later test.
    void cleanup()
    {
        pdf_reports::testing::set_preview_hook(nullptr);
        ui::testing::set_file_hook(nullptr);
        home.reset();
    }

    void layout_and_defaults();
    void company_line();
    void quick_periods_data();
    void quick_periods();
    void opening_period_on_the_last_of_march();
    void money_reports_collect_in_period();
    void lists_ignore_the_period();
    void maintenance_and_oil_changes_filtered_by_date();
    void every_row_of_the_period();
    void preview_needs_rows();
    void export_asks_for_a_file_and_writes_it();
    void failing_export_keeps_the_existing_file();
    void export_on_a_full_disk_says_so();
    void store_failure_while_collecting_is_shown();
    void main_window_entry();
};

void ReportDialogTest::layout_and_defaults()
{
    ReportDialog dialog(home->db());
    QCOMPARE(dialog.windowTitle(), QString("📄 Экспорт в PDF"));
    QCOMPARE(dialog.minimumWidth(), 500);
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QStringList groups;
    // findChildren follows the object tree, not the positions on screen, so this list checks the
    // titles together with the order in which the boxes were put in.
    for (QGroupBox* box : dialog.findChildren<QGroupBox*>())
        groups << box->title();
    QCOMPARE(groups, (QStringList {"1. Что экспортируем?", "2. Период", "Быстрый выбор", "3. Дополнительно"}));

    auto* type = child<QComboBox>(dialog, "report_type");
    QStringList types;
    for (int i = 0; i < type->count(); ++i)
        types << type->itemText(i);
    QCOMPARE(types,
             (QStringList {"Доходы", "Расходы", "Налоги", "Инфраструктура", "Транспортные средства", "Водители",
                           "Техобслуживание", "Замена масла"}));
    QCOMPARE(type->currentIndex(), 0);
    QVERIFY(child<QDateEdit>(dialog, "report_start_date")->calendarPopup());

    // The opening period, one month back from today, belongs to none of the quick buttons, so none
    // may be shown as chosen.
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>())
        QVERIFY2(!radio->isChecked(), qPrintable(radio->text()));
    QStringList options;
    // The check mark is appended to the text, so one comparison covers wording, order and default
    // state: the first three options start on and landscape starts off.
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        options << box->text() + (box->isChecked() ? " ✓" : "");
    QCOMPARE(options,
             (QStringList {"Группировать по категориям ✓", "Показывать итоги ✓", "Добавить подпись директора ✓",
                           "Альбомная ориентация"}));
    QStringList buttons;
    for (QAbstractButton* b : dialog.findChild<QDialogButtonBox*>()->buttons())
        buttons << b->text();
    // The third button is only counted; its text is not compared.
    QVERIFY(buttons.contains("👁️ Предпросмотр") && buttons.contains("💾 Экспорт в PDF")
            && buttons.size() == 3);

    // The options reach the record in their order on screen.
    child<QCheckBox>(dialog, "group_by_cat")->setChecked(false);
    child<QCheckBox>(dialog, "landscape")->setChecked(true);
    // One option was switched off and one on, the opposite of their defaults, so the record has to
    // come from the boxes' present state.
    const Record data = dialog.collect_data();
    QCOMPARE(data.keys(),
             (QStringList {"type", "start", "end", "group_by_cat", "show_totals", "signature", "landscape", "rows",
                           "total"}));
    QCOMPARE(data.value("group_by_cat").toBool(), false);
    QCOMPARE(data.value("show_totals").toBool(), true);
    QCOMPARE(data.value("signature").toBool(), true);
    QCOMPARE(data.value("landscape").toBool(), true);
    // With today pinned to 15 March, one month back gives 15 February. The record carries dates as
    // ISO text, not as QDate.
    QCOMPARE(data.text("start"), QString("2025-02-15"));
    QCOMPARE(data.text("end"), QString("2025-03-15"));
}

void ReportDialogTest::company_line()
{
    const QString none = "Предприятие: не указано (меню Файл → Сведения о предприятии)";
    {
        ReportDialog dialog(home->db());
        QCOMPARE(child<QLabel>(dialog, "company_label")->text(), none);
        QVERIFY(child<QLabel>(dialog, "company_label")->styleSheet().contains("#666"));
    }
    // A saved company with an empty short name must give the same hint as no saved company at all.
    // Each state gets a new dialog, so what is tested is the label at opening.
    home->db().save_company_info({{"short_name", ""}});
    {
        ReportDialog dialog(home->db());
        QCOMPARE(child<QLabel>(dialog, "company_label")->text(), none);
    }
    home->db().save_company_info({{"short_name", "ООО «Север»"}});
    ReportDialog dialog(home->db());
    QCOMPARE(child<QLabel>(dialog, "company_label")->text(), QString("Предприятие: ООО «Север»"));
}

void ReportDialogTest::quick_periods_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    const QDate march15(2025, 3, 15);
    // The current month and year end today, not on their last day: from 15 March the month is 1 to
    // 15 March. Last month is a whole calendar month, 1 to 28 February in the next row.
    QTest::newRow("current month") << march15 << "quick_current_month" << QDate(2025, 3, 1) << march15;
    QTest::newRow("last month") << march15 << "quick_last_month" << QDate(2025, 2, 1) << QDate(2025, 2, 28);
    QTest::newRow("current year") << march15 << "quick_current_year" << QDate(2025, 1, 1) << march15;
    QTest::newRow("all time") << march15 << "quick_all_time" << QDate(2000, 1, 1) << march15;
    // Going back from January has to change the year too: 10 January 2025 gives December 2024.
    QTest::newRow("last month in january")
        << QDate(2025, 1, 10) << "quick_last_month" << QDate(2024, 12, 1) << QDate(2024, 12, 31);
    // February has no 31st, so going back from 31 March must still land in February, and its last
    // day is the 29th in 2024.
    QTest::newRow("last month after a leap february")
        << QDate(2024, 3, 31) << "quick_last_month" << QDate(2024, 2, 1) << QDate(2024, 2, 29);
}

void ReportDialogTest::quick_periods()
{
    QFETCH(QDate, today);
    QFETCH(QString, button);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    // Replaces the date from init, and has to come before the dialog is built so that its opening
    // dates and its buttons share one today.
    clock_seam::set_fixed_now(QDateTime(today, QTime(9, 0)));
    ReportDialog dialog(home->db());
    // Another button first: switching moves the dates to the new button's period.
    const char* other = button == "quick_all_time" ? "quick_current_month" : "quick_all_time";
    // The other button is all time, except in the all time row, where it is the current month. It
    // is thus never the button under test, and the next click is a real switch.
    child<QRadioButton>(dialog, other)->click();
    child<QRadioButton>(dialog, qPrintable(button))->click();
    QCOMPARE(child<QDateEdit>(dialog, "report_start_date")->date(), start);
    QCOMPARE(child<QDateEdit>(dialog, "report_end_date")->date(), end);
    QVERIFY(!child<QRadioButton>(dialog, other)->isChecked());

    // The dates stay editable, the button stays checked, and clicking it again changes nothing.
    set_period(dialog, QDate(2023, 5, 5), QDate(2023, 6, 6));
    QVERIFY(child<QRadioButton>(dialog, qPrintable(button))->isChecked());
    // The button is already checked, so this click emits clicked but no toggled. The start typed
    // by hand, 2023-05-05, has to survive it.
    child<QRadioButton>(dialog, qPrintable(button))->click();
    QCOMPARE(child<QDateEdit>(dialog, "report_start_date")->date(), QDate(2023, 5, 5));
}

void ReportDialogTest::opening_period_on_the_last_of_march()
{
    clock_seam::set_fixed_now(QDateTime(QDate(2025, 3, 31), QTime(9, 0)));
    ReportDialog dialog(home->db());
    // There is no 31 February, so one month back from 31 March is cut to the month's last day, 28
    // February 2025, and does not run over into March.
    QCOMPARE(child<QDateEdit>(dialog, "report_start_date")->date(), QDate(2025, 2, 28));
    QCOMPARE(child<QDateEdit>(dialog, "report_end_date")->date(), QDate(2025, 3, 31));
}

void ReportDialogTest::money_reports_collect_in_period()
{
    DatabaseManager& db = home->db();
    const qint64 truck = add_vehicle(db, "А123ВС77");
    // Two of the incomes lie exactly on the first and last day of the period tested below, so both
    // bounds must be inclusive.
    db.add_income({{"date", "2025-03-01"}, {"income_type", "Фрахт"}, {"vehicle_id", truck}, {"amount", 100.0}});
    db.add_income({{"date", "2025-03-10"}, {"income_type", "Аренда"}, {"amount", 200.0}});
    db.add_income({{"date", "2025-03-15"}, {"income_type", "Фрахт"}, {"vehicle_id", truck}, {"amount", 300.5}});
    db.add_income({{"date", "2025-02-28"}, {"income_type", "Фрахт"}, {"amount", 5000.0}}); // before the period
    db.add_expense(
        {{"date", "2025-03-05"}, {"category", "Дизельное топливо"}, {"vehicle_id", truck}, {"amount", 40.0}});
    db.add_tax({{"date", "2025-03-06"}, {"tax_type", "НДС"}, {"amount", 70.0}});
    const auto article = db.add_infrastructure_category("building", "Аренда склада");
    db.add_infrastructure_expense({{"date", "2025-03-07"}, {"category_id", *article}, {"amount", 90.0}});

    ReportDialog dialog(home->db());
    set_period(dialog, QDate(2025, 3, 1), QDate(2025, 3, 15));
    Record data = dialog.collect_data();
    // 100 + 200 + 300.5 = 600.5. The 5000 of 28 February would show at once if the start were not
    // applied.
    QCOMPARE(data.value("total").toDouble(), 600.5);
    // Rows come newest first, not in the order they were added. The income without a vehicle has
    // an absent value there, hence "∅".
    QCOMPARE(lines(rows_of(data)),
             (QStringList {"date=2025-03-15 | category=Фрахт | vehicle=А123ВС77 | amount=300.5",
                           "date=2025-03-10 | category=Аренда | ∅ | amount=200",
                           "date=2025-03-01 | category=Фрахт | vehicle=А123ВС77 | amount=100"}));

    // Each type has one record in the period, so its line and total can be given exactly. Tax and
    // infrastructure rows have no vehicle but carry an empty text for it, unlike the income above.
    const struct
    {
        const char* type;
        const char* line;
        double total;
    } cases[] = {
        {"Расходы", "date=2025-03-05 | category=Дизельное топливо | vehicle=А123ВС77 | amount=40", 40},
        {"Налоги", "date=2025-03-06 | category=НДС | vehicle= | amount=70", 70},
        {"Инфраструктура", "date=2025-03-07 | category=Аренда склада | vehicle= | amount=90", 90},
    };
    for (const auto& c : cases) {
        choose(dialog, c.type);
        data = dialog.collect_data();
        // Shows that choose really switched the type; otherwise the rows of the previous report
        // would be compared.
        QCOMPARE(data.text("type"), QString(c.type));
        QCOMPARE(lines(rows_of(data)), QStringList {c.line});
        QCOMPARE(data.value("total").toDouble(), c.total);
    }

    // A start after the end gives no rows for a dated report.
    choose(dialog, "Доходы");
    set_period(dialog, QDate(2025, 3, 15), QDate(2025, 3, 1));
    QVERIFY(rows_of(dialog.collect_data()).isEmpty());
}

void ReportDialogTest::lists_ignore_the_period()
{
    DatabaseManager& db = home->db();
    const qint64 driver = db.add_record("drivers",
                                        {{"full_name", "Сидоров А. В."},
                                         {"phone", "+79991234567"},
                                         {"driver_license", "77 АВ 123456"},
                                         {"license_expiry_date", "2026-05-01"},
                                         {"medical_certificate_expiry", "2025-12-31"}});
    add_vehicle(db, "А123ВС77", driver);
    add_vehicle(db, "В456ОР99");
    const qint64 gone = add_vehicle(db, "Е789КХ77");
    // The deleted vehicle must stay out of both the rows and the count: three were added and two
    // are expected.
    db.delete_vehicle(gone);

    ReportDialog dialog(home->db());
    set_period(dialog, QDate(2025, 3, 15), QDate(2025, 3, 1)); // even a period that holds nothing
    choose(dialog, "Транспортные средства");
    Record data = dialog.collect_data();
    // For a list the total is the number of rows, whereas for the money reports it is the sum of
    // the amounts.
    QCOMPARE(data.value("total").toInt(), 2);
    QStringList plates;
    for (const Record& row : rows_of(data)) {
        QCOMPARE(row.keys(), (QStringList {"license_plate", "brand", "model", "current_mileage", "driver_name"}));
        plates << row.text("license_plate") + " " + row.text("driver_name");
    }
    // Sorted here because this test makes no claim about the order of the vehicles. The plate
    // without a driver keeps the trailing space from joining it to an empty name.
    plates.sort();
    QCOMPARE(plates, (QStringList {"А123ВС77 Сидоров А. В.", "В456ОР99 "}));

    choose(dialog, "Водители");
    data = dialog.collect_data();
    QCOMPARE(data.value("total").toInt(), 1);
    // The row uses shorter keys than the stored record: driver_license becomes license, and the
    // two expiry dates become license_expiry and medical_expiry.
    QCOMPARE(lines(rows_of(data)),
             QStringList {"full_name=Сидоров А. В. | phone=+79991234567 | license=77 АВ 123456 | "
                          "license_expiry=2026-05-01 | medical_expiry=2025-12-31"});
}

void ReportDialogTest::maintenance_and_oil_changes_filtered_by_date()
{
    DatabaseManager& db = home->db();
    const qint64 truck = add_vehicle(db, "А123ВС77");
    // One date after the period, its two bounds and one date before it: only the bounds may remain
    // in either report.
    for (const char* date : {"2025-03-16", "2025-03-15", "2025-03-01", "2025-02-28"}) {
        db.add_maintenance({{"date", date},
                            {"vehicle_id", truck},
                            {"mileage", 150000},
                            {"work_type", "ТО-2"},
                            {"work_cost", 1000.0},
                            {"parts_cost", 500.0}});
        db.add_oil_change({{"date", date}, {"vehicle_id", truck}, {"mileage", 150000}, {"next_change_km", 38000}});
    }
    ReportDialog dialog(home->db());
    set_period(dialog, QDate(2025, 3, 1), QDate(2025, 3, 15));
    choose(dialog, "Техобслуживание");
    Record data = dialog.collect_data();
    // The total counts the records. Each costs 1000 + 500, but the costs are not added up into it.
    QCOMPARE(data.value("total").toInt(), 2);
    QCOMPARE(lines(rows_of(data)),
             (QStringList {"date=2025-03-15 | license_plate=А123ВС77 | work_type=ТО-2 | mileage=150000 | "
                           "work_cost=1000 | parts_cost=500",
                           "date=2025-03-01 | license_plate=А123ВС77 | work_type=ТО-2 | mileage=150000 | "
                           "work_cost=1000 | parts_cost=500"}));
    choose(dialog, "Замена масла");
    data = dialog.collect_data();
    QCOMPARE(lines(rows_of(data)),
             (QStringList {"date=2025-03-15 | license_plate=А123ВС77 | mileage=150000 | next_change_km=38000",
                           "date=2025-03-01 | license_plate=А123ВС77 | mileage=150000 | next_change_km=38000"}));
}

void ReportDialogTest::every_row_of_the_period()
{
    DatabaseManager& db = home->db();
    const qint64 truck = add_vehicle(db, "А123ВС77");
    // 12 000 incomes of 2025 and one of 2024, 10 001 maintenance records of 2025 and two of 2018: a cap on
    // the newest rows would cut the first report and empty the second.
    run_sql(db,
            QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000) "
                    "INSERT INTO incomes (date, income_type, vehicle_id, amount) "
                    "SELECT date('2025-01-01', '+' || (i % 300) || ' days'), 'Фрахт', %1, i * 0.01 FROM n")
                .arg(truck));
    run_sql(db, "INSERT INTO incomes (date, income_type, amount) VALUES ('2024-12-31', 'Фрахт', 1000000)");
    run_sql(db,
            QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10001) "
                    "INSERT INTO maintenance (date, vehicle_id, mileage, work_type, work_cost, parts_cost) "
                    "SELECT '2025-02-01', %1, 1000, 'ТО-1', 1, 1 FROM n")
                .arg(truck));
    for (const char* date : {"2018-06-01", "2018-01-01"})
        db.add_maintenance({{"date", date}, {"vehicle_id", truck}, {"mileage", 9000}, {"work_type", "ТО-2"}});

    ReportDialog dialog(db);
    // The dates of the 12 000 incomes are 0 to 299 days after 2025-01-01, so the last is
    // 2025-10-27 and the whole set lies in this period.
    set_period(dialog, QDate(2025, 1, 1), QDate(2025, 12, 31));
    Record data = dialog.collect_data();
    // Should the income of 31 December 2024 slip in, there would be 12 001 rows and the sum
    // checked next would be larger by 1 000 000. That sum is compared in whole hundredths, so
    // floating-point error in adding 0.01 steps does not matter.
    QCOMPARE(rows_of(data).size(), 12000);
    // 0.01 × (1 + … + 12 000), summed as the store sums it.
    QCOMPARE(qRound64(data.value("total").toDouble() * 100), qint64(72006000));
    // Each date occurs 40 times, so equal dates are normal; the check is only that the first row
    // is not older than the last.
    QCOMPARE(rows_of(data).first().text("date") >= rows_of(data).last().text("date"), true);

    choose(dialog, "Техобслуживание");
    set_period(dialog, QDate(2018, 1, 1), QDate(2018, 12, 31));
    data = dialog.collect_data();
    // Both old records must come through although 10 001 newer ones exist. They were added without
    // costs, which come back as 0 and not as absent values.
    QCOMPARE(lines(rows_of(data)),
             (QStringList {"date=2018-06-01 | license_plate=А123ВС77 | work_type=ТО-2 | mileage=9000 | work_cost=0 | "
                           "parts_cost=0",
                           "date=2018-01-01 | license_plate=А123ВС77 | work_type=ТО-2 | mileage=9000 | work_cost=0 | "
                           "parts_cost=0"}));
}

void ReportDialogTest::preview_needs_rows()
{
    QList<Record> previewed;
    // Stands in for the preview window and keeps the record it would have shown, so the test can
    // tell whether a preview was asked for and with which rows.
    pdf_reports::testing::set_preview_hook([&](const Record& data) { previewed << data; });
    MessageRecorder messages;
    ReportDialog dialog(home->db());
    press(dialog, "preview_button");
    QCOMPARE(messages.lines(), QStringList {"Предпросмотр: Нет данных за выбранный период"});
    QCOMPARE(messages.last().kind, ui::MessageKind::Information);
    QVERIFY(previewed.isEmpty());

    // Added while the dialog is already open: the next press must find it, so the data has to be
    // collected at each press and not once at opening.
    home->db().add_income({{"date", "2025-03-10"}, {"income_type", "Фрахт"}, {"amount", 10.0}});
    messages.clear();
    press(dialog, "preview_button");
    QCOMPARE(messages.count(), 0);
    QCOMPARE(previewed.size(), 1);
    QCOMPARE(rows_of(previewed[0]).size(), 1);
    // Rejected is also the result of a dialog that has not been closed, so this shows that the
    // preview did not accept the dialog.
    QCOMPARE(dialog.result(), int(QDialog::Rejected)); // still open, nothing accepted

    // Without a hook the real preview opens modally, on the first page of the report.
    pdf_reports::testing::set_preview_hook(nullptr);
    DialogDriver dialogs;
    QString page;
    // Must be queued before the press, since the modal preview keeps the click from returning
    // until this handler has answered. The "?" makes a missing label fail the comparison below
    // instead of dereferencing null.
    dialogs.then([&page](QDialog& preview) {
        page = preview.findChild<QLabel*>("page_label") ? preview.findChild<QLabel*>("page_label")->text() : "?";
        return int(QDialog::Rejected);
    });
    press(dialog, "preview_button");
    QCOMPARE(dialogs.titles(), QStringList {"👁️ Предпросмотр отчёта"});
    QCOMPARE(page, QString("Страница: 1 / 1"));
}

void ReportDialogTest::export_asks_for_a_file_and_writes_it()
{
    QTemporaryDir out;
    const QString path = out.filePath("report.pdf");
    QStringList asked;
    QString answer;
    // The answer is captured by reference, so the test changes what the chooser returns between
    // presses. Empty, as it starts, means that the user cancelled.
    ui::testing::set_file_hook([&](const QString& caption, const QString& dir) {
        asked << caption + " | " + dir;
        return answer;
    });
    MessageRecorder messages;
    ReportDialog dialog(home->db());

    // No rows: the warning, and no file chooser.
    press(dialog, "export_button");
    QCOMPARE(messages.lines(), QStringList {"Ошибка: Нет данных за выбранный период"});
    QVERIFY(asked.isEmpty());

    add_vehicle(home->db(), "А123ВС77");
    // Vehicles are listed whatever the period, but its start goes into the proposed file name,
    // which is why 2000-01-01 is expected there.
    child<QRadioButton>(dialog, "quick_all_time")->click();
    choose(dialog, "Транспортные средства");
    messages.clear();
    press(dialog, "export_button"); // cancelled chooser: nothing
    // Named by the report's start; the dialog opens in the user folder's exports.
    QCOMPARE(
        asked,
        QStringList {"Сохранить PDF | " + user_subfolder("exports") + "/отчёт_Транспортные средства_2000-01-01.pdf"});
    QCOMPARE(messages.count(), 0);

    answer = out.filePath("report"); // typed without its extension
    press(dialog, "export_button");
    // The chooser returned "report", and the message names "report.pdf": the extension is added
    // before saving, and the user is told the final path.
    QCOMPARE(messages.lines(), QStringList {"Успех: Отчёт сохранён:\n" + path});
    // The next one is proposed in the folder saved into last.
    asked.clear();
    // This chooser is cancelled again, so the income report is not written and report.pdf still
    // holds the vehicle report read below.
    answer.clear();
    choose(dialog, "Доходы");
    home->db().add_income({{"date", "2025-03-10"}, {"income_type", "Фрахт"}, {"amount", 10.0}});
    press(dialog, "export_button");
    QCOMPARE(asked, QStringList {"Сохранить PDF | " + out.filePath("отчёт_Доходы_2000-01-01.pdf")});
    const PdfText pdf = read_pdf_text(path);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    // value(0) gives a default page when the file has none, so an empty PDF fails the check
    // instead of reading out of range.
    QVERIFY(pdf.pages.value(0).find("Отчёт: Транспортные средства"));
    QVERIFY(pdf.pages.value(0).find("Всего ТС: 1"));
    QVERIFY(pdf.pages.value(0).find("М.П."));
}

void ReportDialogTest::export_on_a_full_disk_says_so()
{
    // The folder on a disk with room for the report saved last month, not for this one.
    QTemporaryDir out;
    // With 4 KiB memory pages this disk has room for two, and the old report takes one of them.
    // Where mounting is not allowed the test is skipped, not failed.
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=8k", "tmpfs", out.path()}) != 0)
        QSKIP("a small disk cannot be mounted here (mount needs root)");
    // Runs on each way out, including a failed check. Being declared after the temporary folder,
    // it runs before that folder is removed, and the lazy option detaches the mount even while a
    // file on it is still open.
    const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"-l", out.path()}); });
    const QString path = out.filePath("report.pdf");
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("%PDF-1.4 the report of last month");
    existing.close();
    home->db().add_income({{"date", "2025-03-10"}, {"income_type", "Фрахт"}, {"amount", 10.0}});

    ui::testing::set_file_hook([&](const QString&, const QString&) { return path; });
    MessageRecorder messages;
    ReportDialog dialog(home->db());
    press(dialog, "export_button");
    QCOMPARE(messages.count(), 1);
    // The message must hold three parts: the fixed heading, the full path, and the reason given by
    // the system at the end.
    QVERIFY2(messages.last().text.startsWith("Не удалось сохранить PDF:\n") && messages.last().text.contains(path)
                 && messages.last().text.endsWith(": Нет места на диске"),
             qPrintable(messages.last().text));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("%PDF-1.4 the report of last month"));
    // Hidden files are listed too, so a partly written temporary file left next to the report
    // would fail the test.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"report.pdf"});
}

void ReportDialogTest::failing_export_keeps_the_existing_file()
{
    QTemporaryDir out;
    const QString path = out.filePath("report.pdf");
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("%PDF-1.4 the report of last month");
    existing.close();
    home->db().add_income({{"date", "2025-03-10"}, {"income_type", "Фрахт"}, {"amount", 10.0}});

    QString answer = path + "/inside.pdf"; // below a plain file: not even root can create it
    // Returns whatever answer holds at the time of the press: first the impossible path, later the
    // existing file.
    ui::testing::set_file_hook([&](const QString&, const QString&) { return answer; });
    MessageRecorder messages;
    ReportDialog dialog(home->db());
    press(dialog, "export_button");
    QCOMPARE(messages.count(), 1);
    QVERIFY2(messages.last().text.startsWith("Не удалось сохранить PDF:\n") && messages.last().text.contains(answer),
             qPrintable(messages.last().text));
    QCOMPARE(messages.last().title, QString("Ошибка"));

    // The report fails half-way (the company information cannot be read): the file at the path is untouched.
    answer = path;
    // The table is dropped only now because the dialog reads the company when it is built. Dropped
    // earlier, it would break the opening and not the export.
    run_sql(home->db(), "DROP TABLE company_info");
    messages.clear();
    press(dialog, "export_button");
    QCOMPARE(messages.count(), 1);
    QVERIFY2(messages.last().text.startsWith("Не удалось сохранить PDF:\n"), qPrintable(messages.last().text));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("%PDF-1.4 the report of last month"));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList {"report.pdf"});
}

void ReportDialogTest::store_failure_while_collecting_is_shown()
{
    QList<Record> previewed;
    pdf_reports::testing::set_preview_hook([&](const Record& data) { previewed << data; });
    MessageRecorder messages;
    ReportDialog dialog(home->db());
    // isVisible is false for a dialog that was never shown, so without this the last check could
    // not tell whether the failure closed it.
    dialog.show();
    // Income is the type selected at opening, so both presses read the missing table. Each must
    // report it separately, and export must stop before asking for a file.
    run_sql(home->db(), "DROP TABLE incomes");
    press(dialog, "preview_button");
    press(dialog, "export_button");
    QCOMPARE(messages.count(), 2);
    for (const ui::ShownMessage& m : messages.messages()) {
        QCOMPARE(m.title, QString("Ошибка"));
        QVERIFY2(m.text.startsWith("Не удалось получить данные отчёта: ") && m.text.contains("incomes"),
                 qPrintable(m.text));
    }
    QVERIFY(previewed.isEmpty());
    QVERIFY(dialog.isVisible());
}

void ReportDialogTest::main_window_entry()
{
    MainWindow window;
    QAction* entry = nullptr;
    for (QAction* action : window.findChild<QMenu*>("file_menu")->actions()) {
        if (action->text() == "📄 Экспорт в PDF")
            entry = action;
    }
    QVERIFY(entry);
    // The flag is a global that the menu entry consults when triggered, so the test can switch it
    // while the window exists. Its value is kept here and put back at the end.
    const bool available = PDF_MODULE_AVAILABLE;

    PDF_MODULE_AVAILABLE = false;
    {
        MessageRecorder messages;
        // No handler is queued, so a dialog opened by the entry would count as unexpected. Without
        // the module only the message may appear.
        DialogDriver dialogs;
        entry->trigger();
        QCOMPARE(messages.lines(),
                 QStringList {"Модуль не найден: Модуль PDF-отчетов не установлен.\n\nПожалуйста, "
                              "убедитесь, что папка 'modules/pdf_reports' существует и содержит все "
                              "необходимые файлы."});
        QCOMPARE(dialogs.unexpected(), 0);
    }

    PDF_MODULE_AVAILABLE = true;
    {
        MessageRecorder messages;
        DialogDriver dialogs;
        // Queued for one dialog only, the one opened by the first trigger below. The handler
        // closes it at once, which lets trigger return.
        dialogs.then([](QDialog& d) {
            return d.findChild<QComboBox*>("report_type") ? int(QDialog::Rejected) : int(QDialog::Accepted);
        });
        entry->trigger();
        QCOMPARE(dialogs.titles(), QStringList {"📄 Экспорт в PDF"});
        QCOMPARE(messages.count(), 0);

        // The dialog cannot read the company information: the warning, and the program goes on.
        run_sql(home->db(), "DROP TABLE company_info");
        // Building the dialog now fails, as its company line needs the dropped table. The failure
        // has to end as one message, with no dialog left for the driver to count.
        entry->trigger();
        QCOMPARE(messages.count(), 1);
        QVERIFY2(messages.last().text.startsWith("Не удалось открыть диалог PDF: "), qPrintable(messages.last().text));
        QCOMPARE(dialogs.unexpected(), 0);
    }
    PDF_MODULE_AVAILABLE = available;
}

// Lets the test runner create the test without seeing the class, which is declared only in this
// source; that is also why the moc output is included below. The object has no parent, so
// ownership passes with the pointer.
QObject* make_report_dialog_test()
{
    return new ReportDialogTest;
}

#include "ui_report_dialog_test.moc"
