// Times the per-vehicle analytics over the ten-year fleet: the table of all ten years and the chart of
// the last twelve months (whole fleet and one vehicle), and prints the figures. With --keep <folder> the
// generated HOME stays for a look at the window; with --screenshot <file.png> the window is drawn into
// an image as well.
#include "app/formatters.h"
#include "modules/analytics/analytics_dialog.h"
#include "modules/analytics/fleet_figures.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "ten_year_fleet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QPixmap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The median of a few runs, in milliseconds.
double median_ms(const std::function<void()>& run, int runs = 7)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Dividing nanoseconds by 1e6 keeps the fraction of a millisecond: 2 500 000 ns becomes
        // 2.5 ms.
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Takes the middle of the sorted times: index 3, the fourth smallest, for 7 runs, and index 1
    // for 3. There is no warm-up, so a slow first run is among the samples, but it sorts to the
    // end and does not shift the result much. At least one run is required, or there is no element
    // to read.
    return times[times.size() / 2];
}

// A table name cannot be bound as an SQL parameter, so it is pasted into the statement; pass only
// literal names.
qint64 count(DatabaseManager& db, const char* table)
{
    return db.with_connection([&](Connection& c) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
    });
}

} // namespace

int main(int argc, char** argv)
{
    QString keep;
    QString screenshot;
    // The bound keeps argv[i + 1] valid, so an option given last, without a value, is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--keep")
            keep = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArray(argv[i]) == "--screenshot")
            screenshot = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir temporary;
    const QString home = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(home);
    // Must come before the first DatabaseManager::instance(), so that the store is placed under
    // this home and not the user's own.
    qputenv("HOME", home.toUtf8());
    // The platform is chosen when QApplication is constructed, so it has to be set before that.
    // With a screenshot asked for, the platform of the environment is kept.
    if (screenshot.isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); // the date editors as a user sees them
    QApplication app(argc, argv);

    DatabaseManager& db = DatabaseManager::instance();
    QElapsedTimer generation;
    generation.start();
    const bench::TenYearFleet fleet = bench::generate_ten_year_fleet(db);
    std::printf("generated in %.1f s: %lld vehicles, %lld incomes, %lld expenses, %lld maintenance, %lld oil changes\n",
                generation.elapsed() / 1000.0, count(db, "vehicles"), count(db, "incomes"), count(db, "expenses"),
                count(db, "maintenance"), count(db, "oil_changes"));
    // Code that asks the clock now sees noon of the fleet's last day, so the figures do not depend
    // on the day of the run.
    clock_seam::set_fixed_now(QDateTime(fleet.last, QTime(12, 0)));
    const QDate today = fleet.last;

    analytics::PeriodFigures figures;
    // Each run overwrites figures; the last result is used for the row counts and totals below.
    const double table_ms = median_ms([&] { figures = analytics::period_figures(db, fleet.first, today, today); });
    // An empty QVariant selects the whole fleet; the next call passes a vehicle id instead.
    const double fleet_months_ms = median_ms([&] { analytics::monthly_figures(db, today, QVariant()); });
    const double vehicle_months_ms = median_ms([&] { analytics::monthly_figures(db, today, QVariant(qint64(45))); });
    int with_km = 0;
    for (const analytics::VehicleFigures& v : figures.vehicles)
        with_km += v.km ? 1 : 0;
    std::printf("ten-year table: %zu vehicle rows (%d with a distance), income %s, ms %.1f (target 300)\n",
                static_cast<size_t>(figures.vehicles.size()), with_km,
                qPrintable(format_currency(figures.total_income)), table_ms);
    const Record overview = db.get_dashboard_stats(fleet.first.toString("yyyy-MM-dd"), today.toString("yyyy-MM-dd"));
    // Compared as formatted text, so a difference too small to be displayed still gives "yes". A
    // "NO" is only printed and leaves the exit code at 0.
    std::printf(
        "totals as on the overview: income %s, expenses %s\n",
        format_currency(figures.total_income) == format_currency(overview.number("total_income")) ? "yes" : "NO",
        format_currency(figures.total_expense) == format_currency(overview.number("total_expense")) ? "yes" : "NO");
    std::printf("12-month chart, whole fleet: ms %.1f (target 100)\n", fleet_months_ms);
    std::printf("12-month chart, one vehicle: ms %.1f (target 100)\n", vehicle_months_ms);

    analytics::AnalyticsDialog window(db);
    // The window is built outside the timing and not yet shown, so its painting on screen is not
    // in this figure.
    const double window_ms = median_ms([&] { window.set_all_time(); }, 3);
    std::printf("window, all time (table, profit chart): ms %.1f\n", window_ms);
    if (!screenshot.isEmpty()) {
        window.set_current_year(); // a period with distances for most vehicles
        window.resize(1800, 1000);
        window.show();
        // No event loop runs here, so these passes deliver the pending show, layout and paint
        // events before the window is grabbed.
        for (int i = 0; i < 20; ++i)
            app.processEvents();
        const bool saved = window.grab().save(screenshot);
        std::printf("screenshot %s: %s\n", qPrintable(screenshot), saved ? "saved" : "failed");
    }
    return 0;
}
