// The service schedule module: due points and states of a job as a table of cases, a vehicle's pace
// fitted to its readings, the module's tables and templates, a job done through the maintenance log, the
// once-a-day box at start-up, and the window with "Отметить выполненным", its export and its print.
#include "app/features.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "module_manager/module_manager.h"
#include "modules/schedule/item_dialog.h"
#include "modules/schedule/schedule_dialog.h"
#include "modules/schedule/schedule_list.h"
#include "modules/schedule/schedule_notice.h"
#include "modules/schedule/schedule_rules.h"
#include "modules/schedule/schedule_store.h"
#include "reports/pdf_layout.h"
#include "reports/pdf_preview_dialog.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/pdf_text_reader.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace schedule;

Q_DECLARE_METATYPE(std::optional<QDate>)

namespace {

const QDate today(2025, 3, 20);

std::optional<QDate> date_or_none(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return QDate::fromString(text, "yyyy-MM-dd");
}

std::optional<int> int_or_none(int v)
{
    return v > 0 ? std::optional<int>(v) : std::nullopt;
}

std::optional<qint64> km_or_none(qint64 v)
{
    return v > 0 ? std::optional<qint64>(v) : std::nullopt;
}

qint64 add_vehicle(DatabaseManager& db, const QString& plate, int mileage, int active = 1,
                   const QString& osago = "2026-01-01")
{
    return db.add_record("vehicles",
                         FieldMap {{"license_plate", plate},
                                   {"brand", "КАМАЗ"},
                                   {"model", "5490"},
                                   {"current_mileage", mileage},
                                   {"osago_date", osago},
                                   {"inspection_date", "2026-01-01"},
                                   {"platon_device_date", "2026-01-01"},
                                   {"tachograph_date", "2026-01-01"},
                                   {"is_active", active}});
}

void maintenance(DatabaseManager& db, qint64 vehicle, const QString& date, const QVariant& mileage,
                 const QString& work_type)
{
    db.add_maintenance({{"date", date},
                        {"vehicle_id", vehicle},
                        {"mileage", mileage},
                        {"work_type", work_type},
                        {"work_cost", 0.0},
                        {"parts_cost", 0.0}});
}

const Row* find_row(const QList<Row>& rows, const QString& holder, const QString& what)
{
    for (const Row& r : rows) {
        if (r.holder == holder && r.what == what)
            return &r;
    }
    return nullptr;
}

// A program folder of its own holding only this module, so the start-up shows only its box.
struct ModuleFolder
{
    QTemporaryDir dir;
    ModuleFolder()
    {
        QDir(dir.path()).mkpath("schedule");
        QFile::link(SCHEDULE_MODULE, dir.path() + "/schedule/module.so");
        module_manager_testing::set_plugin_folder(dir.path());
    }
    ~ModuleFolder() { module_manager_testing::set_plugin_folder(QString()); }
};

QStringList titles(const MessageRecorder& messages)
{
    QStringList out;
    for (const ui::ShownMessage& m : messages.messages())
        out << m.title;
    return out;
}

} // namespace

class UiScheduleTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        EXCEL_AVAILABLE = true;
        PDF_MODULE_AVAILABLE = true;
        pdf_reports::setup_fonts_in(KORVELLA_BIN_DIR "/modules/pdf_reports/fonts");
    }
    void init() { clock_seam::set_fixed_now(QDateTime(today, QTime(9, 0))); }
    void cleanup() { clock_seam::use_real_clock(); }

    void due_and_state_data();
    void due_and_state();
    void pace_from_readings_data();
    void pace_from_readings();
    void forecast_date_and_the_earlier_of_two();
    void tables_made_once_and_templates_applied();
    void completion_through_the_maintenance_log_and_the_readings_of_waybills();
    void daily_box_after_the_notice_once_a_day();
    void window_marks_a_job_done_through_the_maintenance_dialog();
    void job_dialog_refuses_then_stores();
    void export_and_print_of_the_list();
};

void UiScheduleTest::due_and_state_data()
{
    QTest::addColumn<int>("interval_km");
    QTest::addColumn<int>("interval_months");
    QTest::addColumn<int>("lead_km");
    QTest::addColumn<int>("lead_days");
    QTest::addColumn<bool>("anchor_due");
    QTest::addColumn<QString>("start_date");
    QTest::addColumn<qint64>("start_km");
    QTest::addColumn<QString>("done_date"); // a maintenance record that counts as the job
    QTest::addColumn<qint64>("done_km");
    QTest::addColumn<qint64>("current_km");
    QTest::addColumn<QString>("on"); // the day judged
    QTest::addColumn<QString>("due_date");
    QTest::addColumn<qint64>("due_km");
    QTest::addColumn<QString>("state");

    // By kilometres: due at 110 000, lead 1 000: every boundary of the three states and of overdue.
    QTest::newRow("km: 2 001 left") << 10000 << 0 << 1000 << 0 << false << "" << qint64(100000) << "" << qint64(0)
                                    << qint64(107999) << "2025-03-20"
                                    << "" << qint64(110000) << "В норме";
    QTest::newRow("km: 2 000 left") << 10000 << 0 << 1000 << 0 << false << "" << qint64(100000) << "" << qint64(0)
                                    << qint64(108000) << "2025-03-20"
                                    << "" << qint64(110000) << "Скоро";
    QTest::newRow("km: 1 000 left") << 10000 << 0 << 1000 << 0 << false << "" << qint64(100000) << "" << qint64(0)
                                    << qint64(109000) << "2025-03-20"
                                    << "" << qint64(110000) << "Срочно";
    QTest::newRow("km: reached") << 10000 << 0 << 1000 << 0 << false << "" << qint64(100000) << "" << qint64(0)
                                 << qint64(110000) << "2025-03-20"
                                 << "" << qint64(110000) << "Срочно";
    QTest::newRow("km: 1 past") << 10000 << 0 << 1000 << 0 << false << "" << qint64(100000) << "" << qint64(0)
                                << qint64(110001) << "2025-03-20"
                                << "" << qint64(110000) << "Просрочено";
    // By months: due 10 July, lead 14 days.
    QTest::newRow("months: 15 days left")
        << 0 << 6 << 0 << 14 << false << "2025-01-10" << qint64(0) << "" << qint64(0) << qint64(0) << "2025-06-25"
        << "2025-07-10" << qint64(0) << "Скоро";
    QTest::newRow("months: 14 days left")
        << 0 << 6 << 0 << 14 << false << "2025-01-10" << qint64(0) << "" << qint64(0) << qint64(0) << "2025-06-26"
        << "2025-07-10" << qint64(0) << "Срочно";
    QTest::newRow("months: 29 days left")
        << 0 << 6 << 0 << 14 << false << "2025-01-10" << qint64(0) << "" << qint64(0) << qint64(0) << "2025-06-11"
        << "2025-07-10" << qint64(0) << "В норме";
    QTest::newRow("months: the due day") << 0 << 6 << 0 << 14 << false << "2025-01-10" << qint64(0) << "" << qint64(0)
                                         << qint64(0) << "2025-07-10"
                                         << "2025-07-10" << qint64(0) << "Срочно";
    QTest::newRow("months: the day after")
        << 0 << 6 << 0 << 14 << false << "2025-01-10" << qint64(0) << "" << qint64(0) << qint64(0) << "2025-07-11"
        << "2025-07-10" << qint64(0) << "Просрочено";
    // Month ends: 31 January + 1 month is 28 February; counted from the due point, the next is 31 March
    // (from the base), not 28 March.
    QTest::newRow("31 January + 1 month")
        << 0 << 1 << 0 << 0 << false << "2025-01-31" << qint64(0) << "" << qint64(0) << qint64(0) << "2025-02-01"
        << "2025-02-28" << qint64(0) << "В норме";
    QTest::newRow("31 January, anchor due, done 28 February") << 0 << 1 << 0 << 0 << true << "2025-01-31" << qint64(0)
                                                              << "2025-02-28" << qint64(0) << qint64(0) << "2025-03-01"
                                                              << "2025-03-31" << qint64(0) << "В норме";
    // Whichever comes first: the worse of the two states.
    QTest::newRow("both: months overdue, km fine")
        << 50000 << 12 << 2000 << 14 << false << "2024-03-01" << qint64(100000) << "" << qint64(0) << qint64(110000)
        << "2025-03-20"
        << "2025-03-01" << qint64(150000) << "Просрочено";
    QTest::newRow("both: km urgent, months fine") << 50000 << 12 << 2000 << 14 << false << "2024-12-01"
                                                  << qint64(100000) << "" << qint64(0) << qint64(148500) << "2025-03-20"
                                                  << "2025-12-01" << qint64(150000) << "Срочно";
    // A job done two months late (due 1 January, done 1 March): from when it was done, or from the due point.
    QTest::newRow("anchor done, done late") << 0 << 12 << 0 << 30 << false << "2024-01-01" << qint64(0) << "2025-03-01"
                                            << qint64(0) << qint64(0) << "2025-03-20"
                                            << "2026-03-01" << qint64(0) << "В норме";
    QTest::newRow("anchor due, done late") << 0 << 12 << 0 << 30 << true << "2024-01-01" << qint64(0) << "2025-03-01"
                                           << qint64(0) << qint64(0) << "2025-03-20"
                                           << "2026-01-01" << qint64(0) << "В норме";
    QTest::newRow("anchor due, done early within the lead") << 0 << 12 << 0 << 30 << true << "2024-01-01" << qint64(0)
                                                            << "2024-12-15" << qint64(0) << qint64(0) << "2024-12-20"
                                                            << "2026-01-01" << qint64(0) << "В норме";
    QTest::newRow("anchor due, done before the lead") << 0 << 12 << 0 << 10 << true << "2024-01-01" << qint64(0)
                                                      << "2024-12-01" << qint64(0) << qint64(0) << "2024-12-20"
                                                      << "2025-01-01" << qint64(0) << "Скоро";
    QTest::newRow("anchor done, km, done late") << 10000 << 0 << 0 << 0 << false << "2024-01-01" << qint64(100000)
                                                << "2025-01-01" << qint64(112000) << qint64(113000) << "2025-03-20"
                                                << "" << qint64(122000) << "В норме";
    QTest::newRow("anchor due, km, done late") << 10000 << 0 << 0 << 0 << true << "2024-01-01" << qint64(100000)
                                               << "2025-01-01" << qint64(112000) << qint64(113000) << "2025-03-20"
                                               << "" << qint64(120000) << "В норме";
    // A record from before the start entered by hand does not count.
    QTest::newRow("record older than the start") << 10000 << 0 << 0 << 0 << false << "2025-01-01" << qint64(100000)
                                                 << "2024-06-01" << qint64(95000) << qint64(105000) << "2025-03-20"
                                                 << "" << qint64(110000) << "В норме";
    QTest::newRow("no start, no record") << 10000 << 12 << 0 << 0 << false << "" << qint64(0) << "" << qint64(0)
                                         << qint64(105000) << "2025-03-20"
                                         << "" << qint64(0) << "Нет данных";
}

void UiScheduleTest::due_and_state()
{
    QFETCH(int, interval_km);
    QFETCH(int, interval_months);
    QFETCH(int, lead_km);
    QFETCH(int, lead_days);
    QFETCH(bool, anchor_due);
    QFETCH(QString, start_date);
    QFETCH(qint64, start_km);
    QFETCH(QString, done_date);
    QFETCH(qint64, done_km);
    QFETCH(qint64, current_km);
    QFETCH(QString, on);
    QFETCH(QString, due_date);
    QFETCH(qint64, due_km);
    QFETCH(QString, state);

    ItemRule rule;
    rule.interval_km = int_or_none(interval_km);
    rule.interval_months = int_or_none(interval_months);
    rule.lead_km = int_or_none(lead_km);
    rule.lead_days = int_or_none(lead_days);
    rule.anchor_due = anchor_due;
    rule.start_date = date_or_none(start_date);
    rule.start_km = km_or_none(start_km);
    std::optional<Completion> last;
    if (!done_date.isEmpty())
        last = Completion {*date_or_none(done_date), km_or_none(done_km)};
    const Judgement j = judge(rule, last, current_km, *date_or_none(on), std::nullopt);
    QCOMPARE(j.due_date, date_or_none(due_date));
    QCOMPARE(j.due_km, km_or_none(due_km));
    QCOMPARE(state_text(j.state), state);
}

void UiScheduleTest::pace_from_readings_data()
{
    QTest::addColumn<QString>("readings"); // "days before today:km" separated by blanks
    QTest::addColumn<double>("km_per_day"); // 0: "нет данных"
    QTest::addColumn<int>("ignored");

    QTest::newRow("fitted over three") << "20:100000 10:103000 0:106000" << 300.0 << 0;
    // Least squares, not the two ends: (0,0) (10,2000) (20,6000) gives 300 km/day.
    QTest::newRow("least squares") << "20:100000 10:102000 0:106000" << 300.0 << 0;
    QTest::newRow("one reading") << "5:100000" << 0.0 << 0;
    QTest::newRow("6 days apart") << "6:100000 0:101800" << 0.0 << 0;
    QTest::newRow("7 days apart") << "7:100000 0:102100" << 300.0 << 0;
    QTest::newRow("older than 90 days left out") << "120:10000 20:100000 0:106000" << 300.0 << 0;
    // A reading below an earlier one is left out and reported; the fit runs over the rest.
    QTest::newRow("odometer went down") << "20:100000 15:99000 10:103000 0:106000" << 300.0 << 1;
    QTest::newRow("only the lower ones left") << "10:100000 3:90000 0:95000" << 0.0 << 2;
}

void UiScheduleTest::pace_from_readings()
{
    QFETCH(QString, readings);
    QFETCH(double, km_per_day);
    QFETCH(int, ignored);
    QList<Reading> list;
    for (const QString& part : readings.split(' ')) {
        const QStringList p = part.split(':');
        list.append({today.addDays(-p[0].toInt()), p[1].toLongLong(), "ТО"});
    }
    const Pace pace = fit_pace(list, today);
    if (km_per_day == 0.0) {
        QVERIFY(!pace.km_per_day);
        QCOMPARE(pace_text(pace), QString("нет данных"));
    } else {
        QVERIFY(pace.km_per_day);
        QVERIFY2(qAbs(*pace.km_per_day - km_per_day) < 1e-9, qPrintable(QString::number(*pace.km_per_day)));
    }
    QCOMPARE(pace.ignored.size(), ignored);
}

void UiScheduleTest::forecast_date_and_the_earlier_of_two()
{
    ItemRule rule;
    rule.interval_km = 10000;
    rule.interval_months = 12;
    rule.start_date = QDate(2024, 6, 1);
    rule.start_km = 100000;
    // 3 000 km left at 300 km a day: ten days.
    Judgement j = judge(rule, std::nullopt, 107000, today, 300.0);
    QCOMPARE(j.km_forecast, std::optional<QDate>(QDate(2025, 3, 30)));
    QCOMPARE(j.due_at, j.km_forecast); // before 1 June
    Row row;
    row.judgement = j;
    QCOMPARE(forecast_text(row), QString("≈ 30.03.2025"));
    // Slower: the kilometres come after the date, which is then the due point.
    j = judge(rule, std::nullopt, 107000, today, 10.0);
    QCOMPARE(j.due_at, std::optional<QDate>(QDate(2025, 6, 1)));
    // Without a pace the date alone; a kilometre job says "нет данных".
    j = judge(rule, std::nullopt, 107000, today, std::nullopt);
    QVERIFY(!j.km_forecast);
    row.judgement = j;
    QCOMPARE(forecast_text(row), QString("нет данных"));
}

void UiScheduleTest::tables_made_once_and_templates_applied()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 a = add_vehicle(db, "А100АА77", 100000);
    const qint64 b = add_vehicle(db, "В200ВВ77", 200000);
    add_vehicle(db, "Е300ЕЕ77", 300000, 0);

    ensure_schema(db);
    const QList<Record> templates = list_templates(db);
    QCOMPARE(templates.size(), 9);
    bool crypto_unit = false;
    for (const Record& t : templates)
        crypto_unit |= t.text("name").contains("СКЗИ") && t.integer("interval_months") == 36;
    QVERIFY(crypto_unit);

    // Seeded with their table only: a template the office removed stays removed.
    run_sql(home.db_path(), "DELETE FROM service_templates WHERE id = ?1", {templates.first().value("id")});
    ensure_schema(db);
    QCOMPARE(list_templates(db).size(), 8);

    // Applied to every active vehicle, then again: the second time makes nothing new.
    const qint64 pads = templates.at(3).integer("id");
    QCOMPARE(templates.at(3).text("name"), QString("Замена тормозных колодок"));
    QCOMPARE(apply_template(db, pads, {a, b}), 2);
    QCOMPARE(apply_template(db, pads, {a, b}), 0);
    const QList<Record> items = list_items(db);
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.first().text("license_plate"), QString("А100АА77"));
    QCOMPARE(items.first().text("match_text"), QString("колодок"));
    QCOMPARE(items.first().integer("interval_km"), qint64(80000));
    QVERIFY(items.first().is_null("interval_months"));

    // A job with neither interval is refused by the table itself.
    QVERIFY_EXCEPTION_THROWN(add_item(db, {{"vehicle_id", a}, {"name", "Пустая"}, {"anchor", "done"}}), std::exception);

    // All of them removed: none come back; a missing table is made and seeded, the jobs left as they are.
    run_sql(home.db_path(), "DELETE FROM service_templates");
    ensure_schema(db);
    QCOMPARE(list_templates(db).size(), 0);
    const qint64 kept = add_item(db, {{"vehicle_id", b}, {"name", "Своя"}, {"interval_months", 6}, {"anchor", "due"}});
    run_sql(home.db_path(), "DROP TABLE service_templates");
    ensure_schema(db);
    QCOMPARE(list_templates(db).size(), 9);
    QVERIFY(get_item(db, kept));
    // The module's tables are these two: the day of the box is kept outside the database.
    QVERIFY(!db.with_connection([](Connection& c) { return table_exists(c, "service_settings"); }));

    // A vehicle removed from the database takes its jobs with it.
    run_sql(home.db_path(), "DELETE FROM vehicles WHERE id = ?1", {a});
    QCOMPARE(count_rows(home.db_path(), "service_items"), qint64(2)); // b's pads and its own job
}

void UiScheduleTest::completion_through_the_maintenance_log_and_the_readings_of_waybills()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 a = add_vehicle(db, "А100АА77", 131000, 1, "2025-03-10");
    ensure_schema(db);
    add_item(db,
             {{"vehicle_id", a},
              {"name", "Замена тормозных колодок"},
              {"interval_km", 30000},
              {"lead_km", 2000},
              {"match_text", "Колодок "},
              {"anchor", "done"},
              {"last_done_km", 100000}});

    ScheduleList list = collect(db, today);
    const Row* pads = find_row(list.rows, "А100АА77", "Замена тормозных колодок");
    QVERIFY(pads);
    QCOMPARE(pads->judgement.state, State::Overdue);
    QVERIFY(!pads->judgement.done_from_log);
    // The registry's documents stand in the same list: an expired insurance is overdue, not left out.
    const Row* osago = find_row(list.rows, "А100АА77", "ОСАГО");
    QVERIFY(osago && osago->is_document);
    QCOMPARE(osago->judgement.state, State::Overdue);

    // A record of another job, and one whose work type holds the match text in other letter cases:
    // only the latter counts, and the due point moves from its mileage.
    maintenance(db, a, "2025-03-01", 128000, "Замена ремня");
    maintenance(db, a, "2025-03-18", 130500, "ЗАМЕНА Колодок передней оси");
    list = collect(db, today);
    pads = find_row(list.rows, "А100АА77", "Замена тормозных колодок");
    QVERIFY(pads->judgement.done_from_log);
    QCOMPARE(pads->judgement.done_date, std::optional<QDate>(QDate(2025, 3, 18)));
    QCOMPARE(pads->judgement.due_km, std::optional<qint64>(160500));
    QCOMPARE(pads->judgement.state, State::Normal);

    // The pace: maintenance readings 128 000 (03-01) and 130 500 (03-18), the current mileage of today;
    // then the waybills' closed returns, once their table exists (an open one is not read), and a
    // waybill whose odometer is below the readings before it, reported.
    QVERIFY(!list.waybills_read);
    QVERIFY(list.paces.value(a).pace.km_per_day);
    // A table of that name in another shape: reported, the rest of the list as before.
    run_sql(home.db_path(), "CREATE TABLE waybills (id INTEGER PRIMARY KEY, number TEXT)");
    list = collect(db, today);
    QVERIFY(!list.waybills_read);
    QVERIFY2(list.waybills_error.startsWith("no such column: "), qPrintable(list.waybills_error));
    QCOMPARE(list.paces.value(a).pace.used, 3);
    QVERIFY(find_row(list.rows, "А100АА77", "Замена тормозных колодок"));
    run_sql(home.db_path(), "DROP TABLE waybills");
    run_sql(home.db_path(),
            "CREATE TABLE waybills (id INTEGER PRIMARY KEY, vehicle_id INTEGER, return_at TEXT, "
            "odometer_in INTEGER, status TEXT)");
    run_sql(home.db_path(),
            "INSERT INTO waybills (vehicle_id, return_at, odometer_in, status) VALUES "
            "(?1, '2025-03-05 18:00', 129000, 'closed'), (?1, '2025-03-19 18:00', 999999, 'open'), "
            "(?1, '2025-03-10 18:00', 100000, 'closed')",
            {a});
    list = collect(db, today);
    QVERIFY(list.waybills_read);
    const Pace& pace = list.paces.value(a).pace;
    QCOMPARE(pace.used, 4);
    QCOMPARE(pace.ignored.size(), 1);
    QCOMPARE(pace.ignored.first().km, qint64(100000));
    QCOMPARE(pace.ignored.first().source, QString("Путевой лист"));
    QVERIFY(pace.km_per_day && *pace.km_per_day > 100 && *pace.km_per_day < 200);
}

void UiScheduleTest::daily_box_after_the_notice_once_a_day()
{
    TestHome home;
    DatabaseManager& db = home.db();
    // Insurance within the program's 7 days, so its own notice comes first; the tachograph's crypto unit
    // overdue for the module's box.
    const qint64 a = add_vehicle(db, "А100АА77", 100000, 1, "2025-03-25");
    ensure_schema(db);
    add_item(db,
             {{"vehicle_id", a},
              {"name", "Замена блока СКЗИ тахографа"},
              {"interval_months", 36},
              {"lead_days", 60},
              {"match_text", "СКЗИ"},
              {"anchor", "due"},
              {"last_done_date", "2022-03-01"}});
    ModuleFolder folder;
    {
        MessageRecorder messages;
        MainWindow window;
        QCOMPARE(titles(messages), (QStringList {"Важные события", "Регламент ТО"}));
        const QString text = messages.last().text;
        QVERIFY2(text.contains("🔴 ПРОСРОЧЕНО:\n• А100АА77 — Замена блока СКЗИ тахографа: срок 01.03.2025"),
                 qPrintable(text));
        QVERIFY(text.contains("• А100АА77 — ОСАГО: срок 25.03.2025, осталось 5 дн.")); // urgent
        QVERIFY(!text.contains("Аптечка"));
    }
    {
        MessageRecorder messages; // the same day again: the program's notice only
        MainWindow window;
        QCOMPARE(titles(messages), (QStringList {"Важные события"}));
    }
    clock_seam::set_fixed_now(QDateTime(today.addDays(1), QTime(8, 0)));
    {
        MessageRecorder messages; // the next day: shown again
        MainWindow window;
        QCOMPARE(titles(messages), (QStringList {"Важные события", "Регламент ТО"}));
    }
    // Nothing overdue or urgent: no box, and the day is not used up.
    run_sql(home.db_path(), "UPDATE service_items SET last_done_date = '2025-01-01'");
    run_sql(home.db_path(), "UPDATE vehicles SET osago_date = '2026-01-01'");
    clock_seam::set_fixed_now(QDateTime(today.addDays(2), QTime(8, 0)));
    QVERIFY(!show_daily_notice(db, nullptr, today.addDays(2)));
    QFile day_file(notice_day_path());
    QVERIFY(day_file.open(QIODevice::ReadOnly));
    QCOMPARE(day_file.readAll().trimmed(), QByteArray("2025-03-21"));
    day_file.close();

    // The day is each user's own: another HOME on the same database sees the box again.
    run_sql(home.db_path(), "UPDATE vehicles SET osago_date = '2025-03-25'");
    {
        QTemporaryDir other_home;
        const QByteArray own_home = qgetenv("HOME");
        qputenv("HOME", other_home.path().toUtf8());
        MessageRecorder messages;
        const bool shown = show_daily_notice(db, nullptr, today.addDays(1));
        qputenv("HOME", own_home);
        QVERIFY(shown);
    }
    // A day file that is garbage counts as not shown; one that cannot be read or written (a folder in
    // its place) too, and the failed write is logged, the box shown all the same.
    QVERIFY(day_file.open(QIODevice::WriteOnly));
    day_file.write("вчера\n");
    day_file.close();
    {
        MessageRecorder messages;
        QVERIFY(show_daily_notice(db, nullptr, today.addDays(2)));
        QCOMPARE(messages.count(), 1);
        QVERIFY(!show_daily_notice(db, nullptr, today.addDays(2)));
    }
    QVERIFY(QFile::remove(notice_day_path()));
    QVERIFY(QDir().mkpath(notice_day_path()));
    {
        MessageRecorder messages;
        for (int i = 0; i < 2; ++i) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Регламент ТО: день показа не записан в "));
            QVERIFY(show_daily_notice(db, nullptr, today.addDays(3)));
        }
        QCOMPARE(messages.count(), 2);
    }

    // A long list names the first rows of a section and counts the rest.
    ScheduleList many;
    for (int i = 0; i < notice_rows_per_section + 3; ++i) {
        Row row;
        row.holder = QString("К%1КК77").arg(100 + i);
        row.what = "ОСАГО";
        row.judgement.state = State::Overdue;
        many.rows << row;
    }
    const QString long_text = notice_text(many);
    QCOMPARE(long_text.count("• "), notice_rows_per_section);
    QVERIFY(long_text.contains("… и ещё 3 (все — в окне «🗓️ Регламент ТО»)\n"));
}

void UiScheduleTest::window_marks_a_job_done_through_the_maintenance_dialog()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 a = add_vehicle(db, "А100АА77", 151000);
    ensure_schema(db);
    apply_template(db, list_templates(db).first().integer("id"), {a}); // oil filter: 38 000 km or 12 months
    run_sql(home.db_path(), "UPDATE service_items SET last_done_date = '2024-10-01', last_done_km = 110000");
    ModuleFolder folder;
    std::unique_ptr<MainWindow> window;
    {
        MessageRecorder startup;
        window = std::make_unique<MainWindow>();
    }
    QAction* open = nullptr;
    for (QAction* action : window->modules_menu->actions())
        open = action->text() == "🗓️ Регламент ТО" ? action : open;
    QVERIFY(open);

    DialogDriver dialogs;
    QString state_before;
    QString state_after;
    int maintenance_result = -1;
    int refusals = 0;
    dialogs.then([&](QDialog& d) {
        // The window is the module file's own: read through its widgets, as a user sees it.
        auto* table = d.findChild<QTableWidget*>("schedule_table");
        const auto what = [&](int r) { return table->item(r, 2)->text(); };
        int row = -1;
        for (int r = 0; r < table->rowCount(); ++r)
            row = what(r) == "Замена масляного фильтра" ? r : row;
        state_before = table->item(row, 9)->text();
        // The documents are read-only here.
        int document = -1;
        for (int r = 0; r < table->rowCount() && document < 0; ++r)
            document = what(r).startsWith("📄 ") ? r : -1;
        table->setCurrentCell(document, 1);
        {
            MessageRecorder refused;
            d.findChild<QPushButton*>("schedule_edit")->click();
            refusals = refused.count();
        }
        table->setCurrentCell(row, 1);
        DialogDriver inner;
        inner.then([&](QDialog& m) {
            // The program's dialog, filled: the vehicle, today, the job's name, the current mileage.
            const auto* vehicle = m.findChild<QComboBox*>("maintenance_vehicle");
            if (vehicle->currentData() != QVariant(a) || m.findChild<QDateEdit*>("maintenance_date")->date() != today
                || m.findChild<QLineEdit*>("maintenance_work_type")->text() != "Замена масляного фильтра"
                || m.findChild<QSpinBox*>("maintenance_mileage")->value() != 151000)
                return int(QDialog::Rejected);
            maintenance_result = press_ok(m);
            return maintenance_result;
        });
        d.findChild<QPushButton*>("schedule_mark_done")->click();
        // The job stays the current row, wherever its new date put it.
        state_after = table->item(table->currentRow(), 9)->text();
        if (what(table->currentRow()) != "Замена масляного фильтра")
            state_after = "другая строка";
        return int(QDialog::Rejected);
    });
    open->trigger();
    QCOMPARE(dialogs.unexpected(), 0);
    QCOMPARE(refusals, 1);
    QCOMPARE(state_before, QString("Просрочено"));
    QCOMPARE(maintenance_result, int(QDialog::Accepted));
    QCOMPARE(state_after, QString("В норме"));
    // The job landed in the program's log.
    const QList<Record> log = db.get_maintenance(QVariant(a));
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().text("work_type"), QString("Замена масляного фильтра"));
    QCOMPARE(log.first().integer("mileage"), qint64(151000));
}

void UiScheduleTest::job_dialog_refuses_then_stores()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 a = add_vehicle(db, "А100АА77", 100000);
    ensure_schema(db);
    ItemDialog dialog(db);
    MessageRecorder messages;
    const auto ok = [&] {
        messages.clear();
        press_ok(dialog);
        return messages.count() ? messages.last().text : QString("сохранено");
    };
    QCOMPARE(ok(), QString("Выберите ТС"));
    record_tab::select_by_data(dialog.findChild<QComboBox*>("schedule_item_vehicle"), a);
    QCOMPARE(ok(), QString("Введите название работы"));
    type_text(dialog.findChild<QLineEdit*>("schedule_item_name"), "Замена фильтра осушителя");
    QCOMPARE(ok(), QString("Укажите интервал по пробегу или по времени"));
    dialog.findChild<QSpinBox*>("schedule_item_interval_months")->setValue(24);
    QCOMPARE(ok(), QString("сохранено"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QList<Record> items = list_items(db);
    QCOMPARE(items.size(), 1);
    // No match text: the name is what the log is searched for; no km interval and no start: NULL.
    QCOMPARE(items.first().text("match_text"), QString("Замена фильтра осушителя"));
    QCOMPARE(items.first().integer("interval_months"), qint64(24));
    QVERIFY(items.first().is_null("interval_km"));
    QCOMPARE(items.first().text("last_done_date"), QString());
    QCOMPARE(items.first().text("anchor"), QString("done"));
}

void UiScheduleTest::export_and_print_of_the_list()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 a = add_vehicle(db, "А100АА77", 151000, 1, "2025-03-01");
    ensure_schema(db);
    apply_template(db, list_templates(db).first().integer("id"), {a});
    run_sql(home.db_path(), "UPDATE service_items SET last_done_date = '2024-10-01', last_done_km = 110000");
    for (int i = 0; i < 60; ++i)
        add_vehicle(db, QString("К%1КК77").arg(100 + i), 1000);
    const ScheduleList list = collect(db, today);

    // Printed: landscape, the header row again on the next page, the overdue row in red.
    const QString pdf = home.path() + "/list.pdf";
    pdf_reports::generate_pdf(print_data(list.rows), pdf, db);
    const PdfText text = read_pdf_text(pdf);
    QVERIFY2(text.error.isEmpty(), qPrintable(text.error));
    QVERIFY(text.pages.size() >= 2);
    QVERIFY(text.pages.first().size.width() > text.pages.first().size.height());
    QVERIFY(text.pages.first().find("Отчёт: Регламент ТО"));
    QVERIFY(text.pages.at(1).find("Работа / документ"));
    const QStringList first = text.pages.first().texts();
    QVERIFY2(first.contains("Замена масляного фильтра"), qPrintable(first.join('|')));
    bool red = false;
    for (const PdfTextRun& run : text.pages.first().runs)
        red |= run.text == "Просрочено" && run.color == 0xCC0000;
    QVERIFY(red);

    // Exported: one row per row of the list, figures as numbers, dates as Date text.
    ScheduleDialog dialog(db, nullptr);
    const QString xlsx = home.path() + "/list.xlsx";
    ui::testing::set_file_hook([&](const QString&, const QString&) { return xlsx; });
    MessageRecorder messages;
    dialog.export_list();
    ui::testing::set_file_hook(nullptr);
    QCOMPARE(messages.last().title, QString("Успех"));
    QProcess reader;
    reader.start("/usr/bin/python3", {XLSX_DUMP, xlsx});
    QVERIFY(reader.waitForFinished(60000) && reader.exitCode() == 0);
    const QJsonArray sheets
        = QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value("sheets").toArray();
    QCOMPARE(sheets.size(), 2);
    const QJsonArray rows = sheets.first().toObject().value("rows").toArray();
    QCOMPARE(rows.size(), 3 + dialog.shown_rows().size());
    QJsonArray filter;
    for (const QJsonValue& r : rows)
        filter = r.toArray().at(1).toString() == "Замена масляного фильтра" ? r.toArray() : filter;
    QCOMPARE(filter.at(0).toString(), QString("А100АА77"));
    QCOMPARE(filter.at(2).toString(), QString("2024-10-01"));
    QCOMPARE(filter.at(5).toString(), QString("#148000"));
    QCOMPARE(filter.at(7).toString(), QString("#-3000"));
    QCOMPARE(filter.at(9).toString(), QString("Просрочено"));

    // "🖨️ Печать" opens the program's preview of the same list.
    DialogDriver dialogs;
    int pages = 0;
    dialogs.then([&](QDialog& d) {
        if (auto* preview = qobject_cast<PDFPreviewDialog*>(&d))
            pages = preview->total_pages();
        return int(QDialog::Rejected);
    });
    dialog.findChild<QPushButton*>("schedule_print")->click();
    QCOMPARE(pages, text.pages.size());
}

QTEST_MAIN(UiScheduleTest)
#include "ui_schedule_test.moc"
