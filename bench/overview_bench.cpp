// Times the overview over ten years of a 40-vehicle fleet (about 450 000 operations) and prints
// the figures: rows listed, seconds per recompute, and the process's peak memory.
#include "app/main_window.h"
#include "dashboard/overview_models.h"
#include "store/connection.h"
#include "store/database_manager.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

// Fills a database in a temporary home folder with one transaction's worth of records, opens the
// main window on it and times the overview while its start date is moved. The rows are written
// before the window exists and the end date is set before the clock starts, so the figure holds
// only the start date changes. The printed row count and peak memory are read after the last
// change.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Both variables are set before QApplication is built, because Qt picks its platform there,
    // and before the database manager is first asked for.
    qputenv("HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    DatabaseManager& db = DatabaseManager::instance();
    const QDate first(2015, 1, 1);
    const int days = 3652;
    db.with_connection([&](Connection& c) {
        // Expects an empty vehicles table: the rows below use v itself as the vehicle id. Vehicle
        // 7 gets the plate А007ВС77.
        for (int v = 1; v <= 40; ++v)
            c.exec("INSERT INTO vehicles (license_plate, brand, model) VALUES (?, 'KAMAZ', '5490')",
                   {QString("А%1ВС77").arg(v, 3, 10, QChar('0'))});
        // A day adds 40 × 3 vehicle rows and one tax row, so 3652 days give 441 892 operations.
        for (int d = 0; d < days; ++d) {
            const QString date = first.addDays(d).toString("yyyy-MM-dd");
            for (int v = 1; v <= 40; ++v) {
                for (int trip = 0; trip < 2; ++trip)
                    c.exec("INSERT INTO incomes (date, income_type, vehicle_id, amount, created_at) VALUES (?, 'Наработка ТС', ?, ?, ?)",
                           {date, v, 1000.0 + v + trip, date + " 10:00:00"});
                c.exec("INSERT INTO expenses (date, category, vehicle_id, amount, created_at) VALUES (?, 'Дизельное топливо', ?, ?, ?)",
                           {date, v, 500.0, date + " 11:00:00"});
            }
            c.exec("INSERT INTO taxes (date, tax_type, amount) VALUES (?, 'НДС', 100)", {date});
        }
        c.commit();
    });

    MainWindow window;
    window.overview_end_date->setDate(first.addDays(days));
    QElapsedTimer timer;
    timer.start();
    const int runs = 3;
    for (int i = 0; i < runs; ++i) {
        // The start goes to 1, 2 and again 1 January, since a date edit signals nothing when given
        // the date it already has. The last run therefore covers the full range.
        window.overview_start_date->setDate(first.addDays(i % 2)); // each change recomputes
    }
    const double seconds = timer.elapsed() / 1000.0 / runs;
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("operations listed: %d\n", window.operations_model->rowCount());
    std::printf("seconds per recompute: %.3f\n", seconds);
    // Linux gives ru_maxrss in KiB. It is the peak of the whole process, filling the database
    // included.
    std::printf("peak memory MiB: %.1f\n", usage.ru_maxrss / 1024.0);
    return 0;
}
