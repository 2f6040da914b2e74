// The office-scale benchmark. It generates years of a haulage fleet into a temporary home, then times
// what a user waits for (opening the store, every tab's first load, the overview, the events, the
// salaries, the main window up to the start-up notice, the analytics module's figures) as medians of several runs after
// a warm-up. Beside each figure it times the work SQLite itself cannot avoid: the same statements, run once through
// SQLite's C API, stepping every row and reading every column, nothing else.
//
//   korvella-bench [--quick] [--json FILE]    measure and print (--quick: a small file, seconds)
//   korvella-bench --only TEXT --runs N       only the figures whose names contain TEXT; N timed runs each
//   korvella-bench --generate-only HOME       write the ten-year database into HOME's user folder
#include "app/features.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "bench/office_data.h"
#include "modules/analytics/fleet_figures.h"
#include "modules/waybills/fuel_report.h"
#include "modules/waybills/journal_dialog.h"
#include "modules/waybills/waybill_store.h"
#include "reports/pdf_layout.h"
#include "reports/pdf_preview_dialog.h"
#include "reports/report_dialog.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"

#include <QApplication>
#include <QTableWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---- the statements a store operation runs, as SQLite saw them (bound values written in) ----

bool capturing = false;
std::vector<std::string> captured;

int trace_statement(unsigned, void*, void* statement, void*)
{
    if (!capturing)
        return 0;
    if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
        captured.emplace_back(sql);
        sqlite3_free(sql);
    }
    return 0;
}

// Every connection of the process, the store's included, reports the statements it starts.
int watch_connection(sqlite3* db, const char**, const struct sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &trace_statement, nullptr);
    return SQLITE_OK;
}

std::vector<std::string> statements_of(const std::function<void()>& operation)
{
    captured.clear();
    capturing = true;
    operation();
    capturing = false;
    return captured;
}

// Statements that could not be prepared again for their bare run: a figure beside them is too low.
int bare_failures = 0;

// Runs the statements on one connection opened beforehand: prepare, step every row, read every column.
// Returns the rows stepped.
qint64 run_bare(sqlite3* db, const std::vector<std::string>& statements)
{
    qint64 rows = 0;
    volatile double sink = 0;
    for (const std::string& sql : statements) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            ++bare_failures;
            continue;
        }
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    sink = sink + static_cast<double>(sqlite3_column_int64(st, c));
                    break;
                case SQLITE_FLOAT:
                    sink = sink + sqlite3_column_double(st, c);
                    break;
                case SQLITE_TEXT:
                    sink = sink + sqlite3_column_bytes(st, c) + (sqlite3_column_text(st, c) ? 0 : 1);
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(st);
    }
    return rows;
}

// ---- timing ----

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

int runs = 5;

// The median in milliseconds of `runs` runs after one warm-up run.
// prepare, when given, runs untimed before each run.
double time_ms(const std::function<void()>& work, const std::function<void()>& prepare = nullptr)
{
    if (prepare)
        prepare();
    work();
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer t;
        t.start();
        work();
        samples.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(samples);
}

struct Figure
{
    QString name;
    double median_ms = 0;
    qint64 rows = 0;
    double sql_median_ms = 0;
};

std::vector<Figure> figures;
QString only; // when set, the figures whose names contain it, and no others

bool wanted(const QString& name)
{
    return only.isEmpty() || name.contains(only);
}

void report(const Figure& f)
{
    figures.push_back(f);
    const double ratio = f.sql_median_ms > 0 ? f.median_ms / f.sql_median_ms : 0.0;
    std::printf("%-44s %10.2f ms %9lld rows %10.2f ms  × %5.2f\n", qPrintable(f.name), f.median_ms,
                static_cast<long long>(f.rows), f.sql_median_ms, ratio);
    std::fflush(stdout);
}

// Times the bare statements that `operation` runs, against the database file at path.
double bare_ms(const QString& path, const std::vector<std::string>& statements, qint64* rows = nullptr)
{
    sqlite3* db = nullptr;
    // Opened as the store opens its connections (one thread, no serialized mutex).
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    const double ms = time_ms([&] {
        const qint64 n = run_bare(db, statements);
        if (rows)
            *rows = n;
    });
    sqlite3_close(db);
    return ms;
}

// A store operation against its own statements.
void measure_store(const QString& name, const QString& db_path, const std::function<void()>& operation)
{
    if (!wanted(name))
        return;
    const std::vector<std::string> statements = statements_of(operation);
    Figure f;
    f.name = name;
    f.median_ms = time_ms(operation);
    f.sql_median_ms = bare_ms(db_path, statements, &f.rows);
    report(f);
}

double rss_mb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void set_period(QDateEdit* start, QDateEdit* end, const QDate& from, const QDate& to)
{
    start->blockSignals(true);
    end->blockSignals(true);
    start->setDate(from);
    end->setDate(to);
    start->blockSignals(false);
    end->blockSignals(false);
}

QString use_home(const QString& home)
{
    qputenv("HOME", home.toUtf8());
    DatabaseManager::reset_instance();
    return DatabaseManager::instance().db_path();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool quick = args.contains(QStringLiteral("--quick"));
    const int json_at = args.indexOf(QStringLiteral("--json"));
    const QString json_path = json_at > 0 ? args.value(json_at + 1) : QString();
    const int generate_at = args.indexOf(QStringLiteral("--generate-only"));
    const int only_at = args.indexOf(QStringLiteral("--only"));
    only = only_at > 0 ? args.value(only_at + 1) : QString();
    const OfficeSize size = quick ? OfficeSize::quick() : OfficeSize::ten_years();
    const QDate today = clock_seam::today();
    runs = quick ? 3 : 7;
    if (const int runs_at = args.indexOf(QStringLiteral("--runs")); runs_at > 0)
        runs = std::max(1, args.value(runs_at + 1).toInt());
    settle_feature_flags(); // as at start-up: the workbook writer and the report component

    try {
        if (generate_at > 0) {
            const QString home = QDir(args.value(generate_at + 1)).absolutePath();
            if (home.isEmpty() || !QDir().mkpath(home)) {
                std::fprintf(stderr, "korvella-bench: no home folder given\n");
                return 2;
            }
            const QString path = use_home(home);
            generate_office_database(path, size, today);
            std::printf("written: %s\n", qPrintable(path));
            return 0;
        }

        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watch_connection));
        QTemporaryDir work;

        // Creating the store on a new file, and opening it on the generated one.
        if (wanted(QStringLiteral("store: create on a new file"))) {
            int n = 0;
            const auto fresh = [&] { return work.filePath(QStringLiteral("new%1").arg(n++)); };
            std::vector<std::string> statements;
            Figure f;
            f.name = QStringLiteral("store: create on a new file");
            f.median_ms = time_ms([&] {
                const QString home = fresh();
                QDir().mkpath(home);
                qputenv("HOME", home.toUtf8());
                DatabaseManager::reset_instance();
                statements = statements_of([] { DatabaseManager::instance(); });
            });
            const QString bare_file = work.filePath(QStringLiteral("bare.db"));
            f.sql_median_ms = time_ms([&] {
                QFile::remove(bare_file);
                sqlite3* db = nullptr;
                sqlite3_open_v2(bare_file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                nullptr);
                f.rows = run_bare(db, statements);
                sqlite3_close(db);
            });
            report(f);
        }
        const QString home = work.filePath(QStringLiteral("office"));
        QDir().mkpath(home);
        const QString db_path = use_home(home);
        QElapsedTimer generation;
        generation.start();
        generate_office_database(db_path, size, today);
        std::printf("generated %s in %.1f s\n", quick ? "the quick file" : "ten years", generation.elapsed() / 1000.0);
        std::printf("%-44s %13s %14s %13s %8s\n", "operation", "median", "rows", "bare SQL", "ratio");
        measure_store(QStringLiteral("store: open the file"), db_path, [&] { use_home(home); });
        // What every store operation pays before its first row: a connection of its own, opened with the
        // foreign keys on, that reads the schema afresh, then closed. Against the same steps through the
        // C API, this is the floor below which no small read of the store can go.
        if (const QString name = QStringLiteral("store: a connection, opened and closed"); wanted(name)) {
            const QString schema_read = QStringLiteral("SELECT id FROM vehicles WHERE 0");
            Figure f;
            f.name = name;
            f.median_ms = time_ms([&] {
                Connection c(db_path);
                c.query(schema_read);
            });
            const QByteArray file = db_path.toUtf8();
            f.sql_median_ms = time_ms([&] {
                sqlite3* raw = nullptr;
                sqlite3_open_v2(file.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                nullptr);
                sqlite3_busy_timeout(raw, 5000);
                sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
                sqlite3_stmt* st = nullptr;
                sqlite3_prepare_v2(raw, "SELECT id FROM vehicles WHERE 0", -1, &st, nullptr);
                sqlite3_step(st);
                sqlite3_finalize(st);
                sqlite3_close(raw);
            });
            report(f);
        }
        DatabaseManager& db = DatabaseManager::instance();

        // The main window up to the start-up notice, against every statement it runs on the way.
        double to_notice = -1;
        QElapsedTimer since_start;
        ui::testing::set_message_hook([&](const ui::ShownMessage& m) {
            if (to_notice < 0 && m.title == QStringLiteral("Важные события"))
                to_notice = since_start.nsecsElapsed() / 1e6;
            return QMessageBox::Ok;
        });
        std::vector<double> construction;
        std::vector<std::string> window_statements;
        if (wanted(QStringLiteral("main window: start to the notice"))) {
            // The first window of the day also makes the backups module's automatic copy, which the
            // timed ones do not: it is the warm-up, and the statements are taken from a window after it.
            { MainWindow warm_up; }
            window_statements = statements_of([] { MainWindow w; });
            for (int i = 0; i < runs; ++i) {
                to_notice = -1;
                since_start.start();
                MainWindow w;
                construction.push_back(to_notice >= 0 ? to_notice : since_start.nsecsElapsed() / 1e6);
            }
        }
        if (!construction.empty()) {
            Figure f;
            f.name = QStringLiteral("main window: start to the notice");
            f.median_ms = median(construction);
            f.sql_median_ms = bare_ms(db_path, window_statements, &f.rows);
            report(f);
        }

        MainWindow window;
        const double rss_after_start = rss_mb("VmRSS:");

        // Every tab's first load against the store operations it calls.
        struct Tab
        {
            const char* name;
            const char* table;
            std::function<void()> refresh;
            std::function<qint64()> query;
        };
        const QString month_start = today.addMonths(-1).toString(QStringLiteral("yyyy-MM-dd"));
        const QString today_text = today.toString(QStringLiteral("yyyy-MM-dd"));
        const std::vector<Tab> tabs = {
            {"tab: vehicles", "vehicles_table", [&] { window.refresh_vehicles(); }, [&] { return qint64(db.get_all_vehicles().size()); }},
            {"tab: drivers", "drivers_table", [&] { window.refresh_drivers(); }, [&] { return qint64(db.get_all_drivers().size()); }},
            {"tab: assignments", "assignments_table", [&] { window.refresh_assignments(); },
             [&] { return qint64(db.get_assignments().size()); }},
            {"tab: incomes", "incomes_table", [&] { window.refresh_incomes(); },
             [&] {
                 return qint64(db.get_incomes(month_start, today_text, QVariant(), QString(), 100).size()
                               + db.get_incomes_summary(month_start, today_text).size());
             }},
            {"tab: expenses", "expenses_table", [&] { window.refresh_expenses(); },
             [&] { return qint64(db.get_expenses(month_start, today_text, QVariant(), QString(), 100).size()); }},
            {"tab: taxes", "taxes_table", [&] { window.refresh_taxes(); },
             [&] { return qint64(db.get_taxes(month_start, today_text, 100).size()); }},
            {"tab: infrastructure", "infrastructure_table", [&] { window.refresh_infrastructure(); },
             [&] {
                 return qint64(db.get_infrastructure_expenses(month_start, today_text, QString()).size()
                               + db.get_infrastructure_summary(month_start, today_text).size());
             }},
            {"tab: maintenance", "maintenance_table", [&] { window.refresh_maintenance(); },
             [&] { return qint64(db.get_maintenance(QVariant(), QVariant(), 100).size()); }},
            {"tab: oil changes", "oil_changes_table", [&] { window.refresh_oil_changes(); },
             [&] { return qint64(db.get_oil_changes(QVariant(), 100).size() + db.get_all_vehicles().size()); }},
            {"tab: equipment", "equipment_table", [&] { window.refresh_equipment(); }, [&] { return qint64(db.get_equipment().size()); }},
        };
        for (const Tab& tab : tabs) {
            if (!wanted(QString::fromUtf8(tab.name)))
                continue;
            // The first load fills an empty table whose column fit has measured nothing yet, as at
            // start-up; a reload refills the rows the table already shows (after "🔄 Обновить", or an
            // add, edit or delete that leaves most rows as they were).
            auto* table = window.findChild<QTableWidget*>(QString::fromUtf8(tab.table));
            const auto empty_table = [table] {
                table->setRowCount(0);
                QAbstractItemDelegate* used = table->itemDelegate();
                table->setItemDelegate(new record_tab::FittingDelegate(table));
                delete used;
            };
            Figure f;
            f.name = QString::fromUtf8(tab.name);
            f.median_ms = time_ms(tab.refresh, empty_table);
            // Against the statements the refresh runs, read bare; the store calls alone are the
            // "store:" figures below.
            f.sql_median_ms = bare_ms(db_path, statements_of(tab.refresh), &f.rows);
            f.rows = tab.query();
            report(f);
            Figure again = f;
            again.name = f.name + QStringLiteral(", reload");
            again.median_ms = time_ms(tab.refresh);
            report(again);
        }
        for (const Tab& tab : tabs) {
            const QString name = QStringLiteral("store: ") + QString::fromUtf8(tab.name).mid(5);
            measure_store(name, db_path, [&] { tab.query(); });
        }

        // The overview for one month and for the whole file, against one pass over its source tables.
        const QDate first_day = today.addYears(-size.years);
        for (const auto& period : {std::make_pair("overview: one month", today.addMonths(-1)),
                                   std::make_pair("overview: all years", first_day)}) {
            const QString from = period.second.toString(QStringLiteral("yyyy-MM-dd"));
            set_period(window.overview_start_date, window.overview_end_date, period.second, today);
            Figure f;
            f.name = QString::fromUtf8(period.first);
            if (wanted(f.name)) {
                f.median_ms = time_ms([&] { window.update_overview_stats(); });
                const std::vector<std::string> one_pass
                    = statements_of([&] { db.get_recent_operation_list(from, today_text); });
                f.sql_median_ms = bare_ms(db_path, one_pass, &f.rows);
                report(f);
            }
            // Its store part alone: the figures and the list read in that one pass.
            measure_store(f.name + QStringLiteral(", store part"), db_path, [&] { db.get_overview(from, today_text); });
        }
        const double rss_after_overview = rss_mb("VmRSS:");

        measure_store(QStringLiteral("store: upcoming events (7 days)"), db_path, [&] { db.get_upcoming_events(7); });
        for (const auto& period : {std::make_pair("salary: all drivers, one month", today.addMonths(-1)),
                                   std::make_pair("salary: all drivers, all years", first_day)}) {
            const QString from = period.second.toString(QStringLiteral("yyyy-MM-dd"));
            measure_store(QString::fromUtf8(period.first), db_path,
                          [&] { db.calculate_all_drivers_salary(from, today_text); });
        }

        // The workbook of eight sheets, written where the file chooser would have pointed.
        const QString workbook = work.filePath(QStringLiteral("export.xlsx"));
        ui::testing::set_file_hook([&](const QString&, const QString&) { return workbook; });
        measure_store(QStringLiteral("export: Excel workbook"), db_path, [&] { window.export_to_excel(); });
        ui::testing::set_file_hook(nullptr);

        // A PDF report of 10 000 incomes (the report dialog's limit) over all years: the rows collected by
        // the report dialog, the file drawn, and the preview up to its first page on screen.
        {
            ReportDialog report(db);
            report.findChild<QComboBox*>(QStringLiteral("report_type"))->setCurrentText(QStringLiteral("Доходы"));
            report.findChild<QDateEdit*>(QStringLiteral("report_start_date"))->setDate(first_day);
            report.findChild<QDateEdit*>(QStringLiteral("report_end_date"))->setDate(today);
            Record data;
            measure_store(QStringLiteral("report: collect 10 000 incomes"), db_path, [&] { data = report.collect_data(); });
            const QString pdf = work.filePath(QStringLiteral("report.pdf"));
            measure_store(QStringLiteral("report: PDF of 10 000 incomes"), db_path,
                          [&] { pdf_reports::generate_pdf(data, pdf, db); });
            measure_store(QStringLiteral("preview: to the first page"), db_path,
                          [&] { PDFPreviewDialog preview(data, &db); });
        }

        // The analytics module's figures: the per-vehicle table of all years and the twelve-month series.
        measure_store(QStringLiteral("analytics: per-vehicle table, all years"), db_path,
                      [&] { analytics::period_figures(db, first_day, today, today); });
        measure_store(QStringLiteral("analytics: 12 months, whole fleet"), db_path,
                      [&] { analytics::monthly_figures(db, today, QVariant()); });
        measure_store(QStringLiteral("analytics: 12 months, one vehicle"), db_path,
                      [&] { analytics::monthly_figures(db, today, QVariant(qint64(1))); });

        // The waybills module: the journal of one month and the fuel report of a year, against their bare
        // statements; issuing and closing one waybill against theirs, each run undone untimed beforehand.
        {
            waybills::JournalFilter month;
            month.from = today.addMonths(-1);
            month.to = today;
            measure_store(QStringLiteral("waybills: journal, one month"), db_path, [&] { waybills::journal(db, month); });
            if (const QString name = QStringLiteral("waybills: journal window, one month"); wanted(name)) {
                waybills::JournalDialog journal(db, nullptr);
                Figure f;
                f.name = name;
                f.median_ms = time_ms([&] { journal.refresh(); });
                f.sql_median_ms = bare_ms(db_path, statements_of([&] { journal.refresh(); }), &f.rows);
                report(f);
            }
            measure_store(QStringLiteral("waybills: fuel report, one year"), db_path,
                          [&] { waybills::fuel_report(db, today.addYears(-1).addDays(1), today); });

            sqlite3* undo_db = nullptr;
            sqlite3_open_v2(db_path.toUtf8().constData(), &undo_db, SQLITE_OPEN_READWRITE, nullptr);
            const auto undo = [&](const QString& sql) {
                const QByteArray text = sql.toUtf8();
                return [&undo_db, text] { sqlite3_exec(undo_db, text.constData(), nullptr, nullptr, nullptr); };
            };
            // Measured as the operation, then its statements run bare on an open connection, both after
            // the same untimed undo.
            const auto measure_write = [&](const QString& name, const std::function<void()>& operation,
                                           const std::function<void()>& prepare) {
                if (!wanted(name))
                    return;
                prepare();
                const std::vector<std::string> statements = statements_of(operation);
                Figure f;
                f.name = name;
                f.median_ms = time_ms(operation, prepare);
                sqlite3* bare = nullptr;
                sqlite3_open_v2(db_path.toUtf8().constData(), &bare, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                nullptr);
                f.sql_median_ms = time_ms([&] { f.rows = run_bare(bare, statements); }, prepare);
                sqlite3_close(bare);
                report(f);
            };
            // A lorry in the yard today (every second one is): its current driver, from the last reading.
            const Record yard = *db.get_vehicle_by_id(2);
            const waybills::Prefill p = waybills::prefill(db, qint64(2), clock_seam::now());
            const FieldMap fields {{"date", today_text},
                                   {"vehicle_id", qint64(2)},
                                   {"driver_id", yard.value("driver_id")},
                                   {"departure_at", clock_seam::now().toString(waybills::time_format)},
                                   {"odometer_out", p.odometer_out},
                                   {"fuel_out", p.fuel_out},
                                   {"route", "Москва — Тверь — Москва"},
                                   {"med_pre_by", "Сидорова Анна Викторовна"},
                                   {"tech_by", "Кузьмин Олег Петрович"}};
            measure_write(QStringLiteral("waybills: issue"), [&] { waybills::issue_waybill(db, fields); },
                          undo(QStringLiteral("DELETE FROM waybills WHERE vehicle_id = 2 AND status = 'open'")));
            // The lorry out today (the first one), back with 420 km more.
            const qint64 open_id
                = waybills::journal(db, [&] {
                      waybills::JournalFilter f;
                      f.from = today;
                      f.to = today;
                      f.vehicle_id = qint64(1);
                      return f;
                  }()).value(0).id;
            const Record out = *waybills::get_waybill(db, open_id);
            const qint64 mileage = db.get_vehicle_by_id(1)->integer("current_mileage");
            const FieldMap back {{"return_at", clock_seam::now().addSecs(3600).toString(waybills::time_format)},
                                 {"odometer_in", out.integer("odometer_out") + 420},
                                 {"fuel_issued", 150.0},
                                 {"fuel_in", out.number("fuel_out") + 150.0 - 140.0},
                                 {"cargo_tkm", 6000.0}};
            measure_write(QStringLiteral("waybills: close"), [&] { waybills::close_waybill(db, open_id, back); },
                          undo(QStringLiteral("UPDATE waybills SET status = 'open', return_at = NULL, odometer_in = NULL, "
                                              "fuel_in = NULL, norm_litres = NULL, actual_litres = NULL WHERE id = %1; "
                                              "UPDATE vehicles SET current_mileage = %2 WHERE id = 1")
                                   .arg(open_id)
                                   .arg(mileage)));
            undo(QStringLiteral("UPDATE waybills SET status = 'open', return_at = NULL, odometer_in = NULL, fuel_in = "
                                "NULL, norm_litres = NULL, actual_litres = NULL WHERE id = %1; UPDATE vehicles SET "
                                "current_mileage = %2 WHERE id = 1")
                     .arg(open_id)
                     .arg(mileage))();
            sqlite3_close(undo_db);
        }

        const double peak = rss_mb("VmHWM:");
        std::printf("memory: %.1f MB after start-up, %.1f MB after the overview of all years, peak %.1f MB\n",
                    rss_after_start, rss_after_overview, peak);

        if (!json_path.isEmpty()) {
            QJsonArray list;
            for (const Figure& f : figures) {
                list.append(
                    QJsonObject {{QStringLiteral("name"), f.name},
                                 {QStringLiteral("median_ms"), f.median_ms},
                                 {QStringLiteral("rows"), static_cast<double>(f.rows)},
                                 {QStringLiteral("sql_median_ms"), f.sql_median_ms},
                                 {QStringLiteral("ratio"), f.sql_median_ms > 0 ? f.median_ms / f.sql_median_ms : 0.0}});
            }
            list.append(QJsonObject {{QStringLiteral("name"), QStringLiteral("process")},
                                     {QStringLiteral("peak_rss_mb"), peak},
                                     {QStringLiteral("rss_after_start_mb"), rss_after_start},
                                     {QStringLiteral("rss_after_overview_mb"), rss_after_overview}});
            QFile out(json_path);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(QJsonDocument(list).toJson()) < 0) {
                std::fprintf(stderr, "korvella-bench: cannot write %s\n", qPrintable(json_path));
                return 1;
            }
        }
        ui::testing::set_message_hook(nullptr);
        if (bare_failures > 0) {
            std::fprintf(stderr, "korvella-bench: %d statements could not be run again bare\n", bare_failures);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvella-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
