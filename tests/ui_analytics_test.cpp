// The per-vehicle analytics module: the period's figures of a small fleet worked out by hand, the
// distance from odometer readings, the totals against the overview, the twelve months with their
// boundaries, and the window as the program shows it (table sorted by value, both charts, the export).
#include "app/features.h"
#include "app/formatters.h"
#include "app/main_window.h"
#include "module_manager/module_manager.h"
#include "modules/analytics/fleet_figures.h"
#include "modules/analytics/vehicle_table_model.h"
#include "store/clock.h"
#include "store/database_manager.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QHorizontalStackedBarSeries>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace analytics;

namespace {

const QDate today(2025, 3, 20);

struct Fleet
{
    qint64 a = 0; // earns, readings on both sides of the period
    qint64 b = 0; // a loss, one reading only
    qint64 c = 0; // deactivated, with an income in the period
    qint64 e = 0; // active, no money, readings that go backwards
};

qint64 add_vehicle(DatabaseManager& db, const QString& plate, const QString& brand, const QString& model, int active,
                   int mileage = 0)
{
    return db.add_record("vehicles",
                         FieldMap {{"license_plate", plate},
                                   {"brand", brand},
                                   {"model", model},
                                   {"current_mileage", mileage},
                                   {"is_active", active}});
}

void income(DatabaseManager& db, const QVariant& vehicle, const QString& date, double amount)
{
    db.add_income({{"date", date}, {"income_type", "Наработка ТС"}, {"vehicle_id", vehicle}, {"amount", amount}});
}

void expense(DatabaseManager& db, const QVariant& vehicle, const QString& date, double amount)
{
    db.add_expense({{"date", date}, {"category", "Дизельное топливо"}, {"vehicle_id", vehicle}, {"amount", amount}});
}

void maintenance(DatabaseManager& db, qint64 vehicle, const QString& date, const QVariant& mileage, double work,
                 double parts)
{
    db.add_maintenance({{"date", date},
                        {"vehicle_id", vehicle},
                        {"mileage", mileage},
                        {"work_type", "Ремонт"},
                        {"work_cost", work},
                        {"parts_cost", parts}});
}

void oil_change(DatabaseManager& db, qint64 vehicle, const QString& date, int mileage)
{
    db.add_oil_change({{"date", date}, {"vehicle_id", vehicle}, {"mileage", mileage}, {"next_change_km", 38000}});
}

// The fleet of these tests; figures for the period 2025-03-01 .. 2025-03-20 (today):
//   А100АА77: incomes 100 000 + 50 000 (both bounds' days), expenses 30 000, maintenance 4 000 + 6 000;
//             readings 118 000 (02-25) and the current 120 500 → 2 500 km; profit 120 000, 80 %.
//   В200ВВ77: expenses 15 000 only, one reading inside the period → "нет данных"; profit −15 000, 0 %.
//   С300СС77: deactivated, income 20 000 → listed. Е400ЕЕ77: deactivated, nothing → not listed.
//   К500КК77: active, no money; its later reading is below the earlier one → "нет данных".
//   No vehicle: income 5 000, expense 2 500. Taxes and infrastructure: the overview only.
Fleet make_fleet(DatabaseManager& db)
{
    Fleet f;
    f.a = add_vehicle(db, "А100АА77", "КАМАЗ", "5490", 1, 120500);
    f.b = add_vehicle(db, "В200ВВ77", "МАЗ", "6430", 1);
    f.c = add_vehicle(db, "С300СС77", "Volvo", "FH", 0);
    add_vehicle(db, "Е400ЕЕ77", "MAN", "TGX", 0);
    f.e = add_vehicle(db, "К500КК77", "ГАЗ", "Next", 1);

    income(db, f.a, "2025-02-28", 99999); // the day before the period
    income(db, f.a, "2025-03-01", 100000);
    income(db, f.a, "2025-03-20", 50000);
    expense(db, f.a, "2025-03-05", 30000);
    expense(db, f.a, "2025-03-21", 7777); // the day after
    maintenance(db, f.a, "2025-01-15", 110000, 1000, 0);
    maintenance(db, f.a, "2025-02-25", 118000, 0, 0);
    maintenance(db, f.a, "2025-03-12", QVariant(), 4000, 6000);
    oil_change(db, f.a, "2025-03-10", 119800);

    expense(db, f.b, "2025-03-10", 15000);
    maintenance(db, f.b, "2025-03-15", 50000, 0, 0);

    income(db, f.c, "2025-03-03", 20000);

    oil_change(db, f.e, "2025-01-10", 70000);
    maintenance(db, f.e, "2025-03-02", 69000, 0, 0);

    income(db, QVariant(), "2025-03-07", 5000);
    expense(db, QVariant(), "2025-03-08", 2500);
    db.add_tax({{"date", "2025-03-10"}, {"tax_type", "НДС"}, {"amount", 1000.0}});
    db.add_infrastructure_expense({{"date", "2025-03-11"}, {"category_id", 1}, {"amount", 700.0}});
    return f;
}

const VehicleFigures* find(const PeriodFigures& figures, const QString& plate)
{
    for (const VehicleFigures& v : figures.vehicles) {
        if (v.plate == plate)
            return &v;
    }
    return nullptr;
}

QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// The window of the module, opened from its menu entry; handler gets the dialog while it runs.
void run_window(const std::function<void(QDialog&)>& handler)
{
    module_manager_testing::set_plugin_folder(QFileInfo(QFileInfo(ANALYTICS_MODULE).path()).path());
    std::unique_ptr<MainWindow> window;
    {
        MessageRecorder startup; // the start-up's notice of the oil changes, kept out of the caller's record
        window = std::make_unique<MainWindow>();
    }
    QAction* open = entry(window->modules_menu, "📈 Аналитика по ТС");
    QVERIFY(open);
    DialogDriver dialogs;
    bool shown = false;
    dialogs.then([&](QDialog& d) {
        shown = true;
        handler(d);
        return int(QDialog::Rejected);
    });
    open->trigger();
    QVERIFY(shown);
}

// The sheets of a workbook as xlsx_dump.py reads them with openpyxl: numbers tagged "#", texts as they are.
QList<QStringList> read_sheet(const QString& path, QString* title)
{
    QProcess reader;
    reader.start("/usr/bin/python3", {XLSX_DUMP, path});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        return {};
    const QJsonObject sheet
        = QJsonDocument::fromJson(reader.readAllStandardOutput()).object().value("sheets").toArray().first().toObject();
    *title = sheet.value("title").toString();
    QList<QStringList> rows;
    for (const QJsonValue& row : sheet.value("rows").toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

QStringList column_texts(const QAbstractItemModel* model, int column)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, column).data().toString();
    return out;
}

} // namespace

class UiAnalyticsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { clock_seam::set_fixed_now(QDateTime(today, QTime(12, 0))); }
    void cleanup()
    {
        module_manager_testing::set_plugin_folder(QString());
        clock_seam::use_real_clock();
    }

    void period_figures_of_a_fixture_fleet();
    void kilometres_from_readings_data();
    void kilometres_from_readings();
    void twelve_months_and_their_boundaries();
    void window_table_sorts_by_value_and_charts_show_the_period();
    void export_writes_the_table_in_its_order_with_numbers_as_numbers();
};

void UiAnalyticsTest::period_figures_of_a_fixture_fleet()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const Fleet fleet = make_fleet(db);
    const PeriodFigures figures = period_figures(db, QDate(2025, 3, 1), today, today);

    QStringList plates;
    for (const VehicleFigures& v : figures.vehicles)
        plates << v.plate;
    QCOMPARE(plates, (QStringList {"А100АА77", "В200ВВ77", "К500КК77", "С300СС77"}));

    const VehicleFigures* a = find(figures, "А100АА77");
    QCOMPARE(a->model, QString("КАМАЗ 5490"));
    QCOMPARE(a->income, 150000.0);
    QCOMPARE(a->expense, 30000.0);
    QCOMPARE(a->maintenance, 10000.0);
    QCOMPARE(a->profit(), 120000.0);
    QCOMPARE(a->profitability(), 80.0);
    QCOMPARE(a->km, std::optional<qint64>(2500));
    QCOMPARE(a->cost_per_km(), std::optional<double>(12.0));
    QCOMPARE(a->income_per_km(), std::optional<double>(60.0));

    const VehicleFigures* b = find(figures, "В200ВВ77");
    QCOMPARE(b->profit(), -15000.0);
    QCOMPARE(b->profitability(), 0.0); // no income: no division
    QVERIFY(!b->km);
    QVERIFY(!b->cost_per_km());

    QVERIFY(!find(figures, "К500КК77")->km); // readings going backwards give no distance
    QCOMPARE(find(figures, "К500КК77")->profit(), 0.0);
    QVERIFY(!find(figures, "С300СС77")->active);
    QCOMPARE(find(figures, "С300СС77")->income, 20000.0);

    QVERIFY(!figures.no_vehicle.vehicle_id);
    QCOMPARE(figures.no_vehicle.income, 5000.0);
    QCOMPARE(figures.no_vehicle.expense, 2500.0);

    // The totals are the overview's income and expenses; the overview's profit also takes the taxes and
    // the infrastructure, which belong to no vehicle.
    const Record stats = db.get_dashboard_stats("2025-03-01", "2025-03-20");
    QCOMPARE(figures.total_income, 175000.0);
    QCOMPARE(figures.total_income, stats.number("total_income"));
    QCOMPARE(figures.total_expense, stats.number("total_expense"));
    QCOMPARE(figures.total_profit(),
             stats.number("total_profit") + stats.number("total_taxes") + stats.number("total_infrastructure"));
    QCOMPARE(figures.total_maintenance, 10000.0);
    double rows_income = figures.no_vehicle.income;
    for (const VehicleFigures& v : figures.vehicles)
        rows_income += v.income;
    QCOMPARE(rows_income, figures.total_income);

    // Kopeck amounts that binary floating point cannot hold: the totals still show as the overview's.
    for (int i = 0; i < 60; ++i) {
        const QVariant vehicle = i % 3 == 0 ? QVariant() : QVariant(i % 3 == 1 ? fleet.a : fleet.b);
        income(db, vehicle, QString("2025-03-%1").arg(1 + i % 20, 2, 10, QChar('0')),
               (i * 7919 % 1000003) / 100.0 + 0.01);
        expense(db, vehicle, QString("2025-03-%1").arg(1 + i % 20, 2, 10, QChar('0')),
                (i * 104729 % 99991) / 100.0 + 0.07);
    }
    const PeriodFigures odd = period_figures(db, QDate(2025, 3, 1), today, today);
    const Record odd_stats = db.get_dashboard_stats("2025-03-01", "2025-03-20");
    QCOMPARE(format_currency(odd.total_income), format_currency(odd_stats.number("total_income")));
    QCOMPARE(format_currency(odd.total_expense), format_currency(odd_stats.number("total_expense")));
    QCOMPARE(odd.total_income, odd_stats.number("total_income")); // fuzzy: equal up to the last bits
}

void UiAnalyticsTest::kilometres_from_readings_data()
{
    // А100АА77's readings: 110 000 (01-15), 118 000 (02-25), 119 800 (03-10), current 120 500 (today 03-20).
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<qint64>("km"); // -1: no distance
    QTest::newRow("ends today: the current mileage") << QDate(2025, 3, 1) << today << qint64(2500);
    QTest::newRow("ends yesterday: the last logged reading") << QDate(2025, 3, 1) << QDate(2025, 3, 19) << qint64(1800);
    QTest::newRow("readings on both bound days") << QDate(2025, 2, 25) << QDate(2025, 3, 10) << qint64(1800);
    QTest::newRow("ten weeks") << QDate(2025, 2, 1) << QDate(2025, 3, 12) << qint64(9800);
    QTest::newRow("one day, one reading: 0 km") << QDate(2025, 2, 25) << QDate(2025, 2, 25) << qint64(0);
    QTest::newRow("nothing before the start") << QDate(2025, 1, 1) << today << qint64(-1);
    QTest::newRow("ends after today") << QDate(2025, 3, 11) << QDate(2025, 4, 30) << qint64(700);
}

void UiAnalyticsTest::kilometres_from_readings()
{
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(qint64, km);
    TestHome home;
    make_fleet(home.db());
    // The figures outlive the pointer into them.
    const auto figures = period_figures(home.db(), start, end, today);
    const VehicleFigures* a = find(figures, "А100АА77");
    QCOMPARE(a->km, km < 0 ? std::optional<qint64>() : std::optional<qint64>(km));
    if (km == 0)
        QVERIFY(!a->cost_per_km()); // no division by a zero distance
}

void UiAnalyticsTest::twelve_months_and_their_boundaries()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const qint64 a = add_vehicle(db, "А100АА77", "КАМАЗ", "5490", 1);
    const qint64 b = add_vehicle(db, "В200ВВ77", "МАЗ", "6430", 1);
    income(db, a, "2024-03-31", 1); // the day before the first month
    income(db, a, "2024-04-01", 10);
    income(db, a, "2025-01-31", 100);
    income(db, a, "2025-02-01", 1000);
    income(db, b, "2025-02-28", 20000);
    expense(db, a, "2025-03-01", 300);
    expense(db, QVariant(), "2025-03-31", 5000); // the last day of the last month
    income(db, a, "2025-04-01", 7); // the day after
    income(db, a, "2024-02-29", 40);

    const auto series = [&](const QDate& last, const QVariant& vehicle) {
        QStringList out;
        for (const MonthFigures& m : monthly_figures(db, last, vehicle))
            out << QString("%1 %2 %3").arg(m.month.toString("yyyy-MM")).arg(m.income).arg(m.expense);
        return out;
    };
    const QStringList fleet = series(QDate(2025, 3, 31), QVariant());
    QCOMPARE(fleet.size(), 12);
    QCOMPARE(fleet.first(), QString("2024-04 10 0"));
    QCOMPARE(fleet.at(2), QString("2024-06 0 0")); // a month without records
    QCOMPARE(fleet.at(9), QString("2025-01 100 0"));
    QCOMPARE(fleet.at(10), QString("2025-02 21000 0"));
    QCOMPARE(fleet.at(11), QString("2025-03 0 5300"));
    // One vehicle; and a window that ends in January, whose first month is a leap February.
    QCOMPARE(series(QDate(2025, 3, 5), b).at(10), QString("2025-02 20000 0"));
    QCOMPARE(series(QDate(2025, 3, 5), a).at(11), QString("2025-03 0 300"));
    const QStringList january = series(QDate(2025, 1, 15), QVariant());
    QCOMPARE(january.first(), QString("2024-02 40 0"));
    QCOMPARE(january.last(), QString("2025-01 100 0"));
}

void UiAnalyticsTest::window_table_sorts_by_value_and_charts_show_the_period()
{
    TestHome home;
    DatabaseManager& db = home.db();
    const Fleet fleet = make_fleet(db);
    // The module as the program loads it, from the program's "modules" folder.
    QVERIFY(QString(ANALYTICS_MODULE).endsWith("/modules/analytics/module.so"));
    module_manager_testing::set_plugin_folder(QFileInfo(QFileInfo(ANALYTICS_MODULE).path()).path());
    MessageRecorder messages; // the start-up's notice of the oil changes
    MainWindow window;
    QAction* open = entry(window.modules_menu, "📈 Аналитика по ТС");
    QVERIFY(open);
    messages.clear();
    DialogDriver dialogs;
    bool shown = false;
    dialogs.then([&](QDialog& d) {
        shown = true;
        [&] {
            QCOMPARE(d.windowTitle(), QString("Аналитика по ТС"));
            auto* start = d.findChild<QDateEdit*>("analytics_start_date");
            auto* end = d.findChild<QDateEdit*>("analytics_end_date");
            QCOMPARE(start->date(), QDate(2025, 2, 20));
            QCOMPARE(end->date(), today);
            auto* view = d.findChild<QTableView*>("analytics_table");
            QAbstractItemModel* model = view->model();
            QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            start->setDate(QDate(2025, 3, 1));

            QCOMPARE(column_texts(model, PLATE),
                     (QStringList {"А100АА77", "В200ВВ77", "К500КК77", "С300СС77", "Без ТС", "ИТОГО"}));
            QStringList a_row;
            for (int c = 0; c < COLUMN_COUNT; ++c)
                a_row << model->index(0, c).data().toString();
            QCOMPARE(a_row,
                     (QStringList {"А100АА77", "КАМАЗ 5490", "150 000,00 ₽", "30 000,00 ₽", "10 000,00 ₽",
                                   "120 000,00 ₽", "80.0 %", "2 500", "12,00 ₽", "60,00 ₽"}));
            QCOMPARE(model->index(1, KM).data().toString(), QString("нет данных"));
            QCOMPARE(model->index(1, COST_PER_KM).data().toString(), QString("нет данных"));
            QCOMPARE(model->index(1, PROFITABILITY).data().toString(), QString("0.0 %"));
            QCOMPARE(model->index(4, INCOME).data().toString(), QString("5 000,00 ₽"));
            QCOMPARE(model->index(4, KM).data().toString(), QString());
            QCOMPARE(model->index(5, INCOME).data().toString(), format_currency(175000.0));
            QCOMPARE(model->index(5, EXPENSE).data().toString(), format_currency(47500.0));
            QCOMPARE(model->index(5, PROFIT).data().toString(), format_currency(127500.0));

            // By value, not by text ("120 000" < "20 000" as texts); the two summary rows stay last.
            view->sortByColumn(PROFIT, Qt::AscendingOrder);
            QCOMPARE(column_texts(model, PLATE),
                     (QStringList {"В200ВВ77", "К500КК77", "С300СС77", "А100АА77", "Без ТС", "ИТОГО"}));
            view->sortByColumn(PROFIT, Qt::DescendingOrder);
            QCOMPARE(column_texts(model, PLATE),
                     (QStringList {"А100АА77", "С300СС77", "К500КК77", "В200ВВ77", "Без ТС", "ИТОГО"}));
            view->sortByColumn(INCOME_PER_KM, Qt::DescendingOrder); // unknown distances after every figure
            QCOMPARE(column_texts(model, PLATE).first(), QString("А100АА77"));
            QCOMPARE(column_texts(model, PLATE).mid(4), (QStringList {"Без ТС", "ИТОГО"}));

            // Profit per vehicle: a loss is a red bar, a profit a green one, one horizontal bar per vehicle
            // labelled with its plate, the first vehicle at the top (the category axis runs upwards).
            QtCharts::QChart* profit_chart = d.findChild<QtCharts::QChartView*>("analytics_profit_chart")->chart();
            const auto* profit = qobject_cast<QtCharts::QHorizontalStackedBarSeries*>(profit_chart->series().value(0));
            QVERIFY(profit);
            QCOMPARE(profit->barSets().size(), 2);
            QtCharts::QBarSet* gains = profit->barSets().at(0);
            QtCharts::QBarSet* losses = profit->barSets().at(1);
            QCOMPARE(losses->color(), QColor("#F44336"));
            QCOMPARE(gains->count(), 4);
            QCOMPARE(gains->at(3), 120000.0);
            QCOMPARE(losses->at(3), 0.0);
            QCOMPARE(gains->at(2), 0.0);
            QCOMPARE(losses->at(2), -15000.0);
            auto* plates = qobject_cast<QtCharts::QBarCategoryAxis*>(profit_chart->axes(Qt::Vertical).value(0));
            QVERIFY(plates);
            QCOMPARE(plates->categories().size(), 4);
            QVERIFY(plates->labelsVisible());
            // The money axis in the program's form.
            auto* money = qobject_cast<QtCharts::QCategoryAxis*>(profit_chart->axes(Qt::Horizontal).value(0));
            QVERIFY(money);
            for (const QString& label : money->categoriesLabels())
                QVERIFY2(QRegularExpression("^-?\\d{1,3}( \\d{3})* ₽$").match(label).hasMatch(), qPrintable(label));

            // The last twelve months, whole fleet and then one vehicle.
            auto* monthly_view = d.findChild<QtCharts::QChartView*>("analytics_monthly_chart");
            const auto month_sets = [&] {
                return qobject_cast<QtCharts::QBarSeries*>(monthly_view->chart()->series().value(0))->barSets();
            };
            QCOMPARE(month_sets().size(), 3);
            QCOMPARE(month_sets().at(0)->count(), 12);
            QCOMPARE(month_sets().at(0)->at(11), 175000.0); // March
            QCOMPARE(month_sets().at(1)->at(11), 55277.0); // expenses of March, the 21st included
            QCOMPARE(month_sets().at(2)->at(11), 175000.0 - 55277.0);
            QCOMPARE(month_sets().at(0)->at(10), 99999.0); // February
            // Each month named with its whole year.
            auto* months
                = qobject_cast<QtCharts::QBarCategoryAxis*>(monthly_view->chart()->axes(Qt::Horizontal).value(0));
            QVERIFY(months);
            QCOMPARE(months->categories().last(), QString("мар 2025"));
            QCOMPARE(months->categories().first(), QString("апр 2024"));
            auto* vehicle = d.findChild<QComboBox*>("analytics_monthly_vehicle");
            vehicle->setCurrentIndex(vehicle->findData(fleet.b));
            QCOMPARE(month_sets().at(1)->at(11), 15000.0);
            QCOMPARE(month_sets().at(0)->at(11), 0.0);

            // The quick periods.
            const QList<QPair<QString, QPair<QDate, QDate>>> quick = {
                {"analytics_previous_month", {QDate(2025, 2, 1), QDate(2025, 2, 28)}},
                {"analytics_current_year", {QDate(2025, 1, 1), today}},
                {"analytics_all_time", {QDate(2025, 1, 15), today}},
                {"analytics_current_month", {QDate(2025, 3, 1), today}},
            };
            for (const auto& q : quick) {
                d.findChild<QPushButton*>(q.first)->click();
                QCOMPARE(qMakePair(start->date(), end->date()), q.second);
            }
            d.findChild<QPushButton*>("analytics_previous_month")->click();
            view->sortByColumn(PLATE, Qt::AscendingOrder);
            QCOMPARE(model->index(0, INCOME).data().toString(), QString("99 999,00 ₽"));
        }();
        return int(QDialog::Rejected);
    });
    open->trigger();
    QVERIFY(shown);
    QCOMPARE(messages.lines(), QStringList());
}

void UiAnalyticsTest::export_writes_the_table_in_its_order_with_numbers_as_numbers()
{
    TestHome home;
    settle_feature_flags();
    make_fleet(home.db());
    QTemporaryDir out;
    QString answer = out.filePath("аналитика.xlsx");
    QString proposed;
    ui::testing::set_file_hook([&](const QString&, const QString& dir) {
        proposed = dir;
        return answer;
    });
    MessageRecorder messages;
    run_window([&](QDialog& d) {
        d.findChild<QPushButton*>("analytics_current_month")->click();
        d.findChild<QTableView*>("analytics_table")->sortByColumn(PROFIT, Qt::DescendingOrder);
        d.findChild<QPushButton*>("analytics_export")->click();
        answer = out.filePath("нет такой папки/аналитика.xlsx");
        d.findChild<QPushButton*>("analytics_export")->click();
    });
    ui::testing::set_file_hook(nullptr);
    QCOMPARE(proposed, home.user_folder() + "/exports/аналитика_ТС_20250320.xlsx");
    QCOMPARE(messages.count(), 2);
    QCOMPARE(messages.lines().first(), "Успех: Данные экспортированы в " + out.filePath("аналитика.xlsx"));
    QVERIFY(messages.lines().last().startsWith("Ошибка: Ошибка при экспорте: "));

    QString title;
    const QList<QStringList> rows = read_sheet(out.filePath("аналитика.xlsx"), &title);
    QCOMPARE(title, QString("Аналитика по ТС"));
    QCOMPARE(rows.size(), 12);
    QCOMPARE(rows.at(0), QStringList {"Аналитика по ТС за период с 2025-03-01 по 2025-03-20"});
    QCOMPARE(rows.at(2), VehicleTableModel::headers());
    // In the order the table shows, the most profitable first; money to the kopeck, distances whole.
    QCOMPARE(rows.at(3),
             (QStringList {"А100АА77", "КАМАЗ 5490", "#150000", "#30000", "#10000", "#120000", "#80", "#2500", "#12",
                           "#60"}));
    QCOMPARE(rows.at(4).first(), QString("С300СС77"));
    QCOMPARE(rows.at(6),
             (QStringList {"В200ВВ77", "МАЗ 6430", "#0", "#15000", "#0", "#-15000", "#0", "нет данных", "нет данных",
                           "нет данных"}));
    QCOMPARE(rows.at(7), (QStringList {"Без ТС", "", "#5000", "#2500", "#0", "#2500", "#50"}));
    QCOMPARE(rows.at(8), (QStringList {"ИТОГО", "", "#175000", "#47500", "#10000", "#127500", "#72.86"}));
    QVERIFY(rows.at(10).value(0).startsWith("Пробег за период"));
}

QTEST_MAIN(UiAnalyticsTest)
#include "ui_analytics_test.moc"
