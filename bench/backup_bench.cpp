// Times what the backups module adds to the start of the program over ten years of a 40-vehicle fleet
// (about 450 000 ledger rows, generated as for korvella-bench): the main window built with the day's
// automatic copy still to make (the copy then runs on its own thread once the window is up), and built
// again once it exists. Prints the database's size, both times and how long the copy took behind the window.
#include "app/main_window.h"
#include "app/ui_seams.h"
#include "bench/office_data.h"
#include "store/clock.h"
#include "store/database_manager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QStringList automatic_copies(const QDir& backups)
{
    return backups.entryList({"korvella_auto_*.db"});
}

// The seconds to build the window; with `copy_made` given, also the seconds until the day's copy is in
// the folder, the window's events running meanwhile.
double seconds_to_build_window(const QDir& backups, double* copy_made = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    MainWindow window;
    const double built = timer.elapsed() / 1000.0;
    if (copy_made) {
        while (automatic_copies(backups).isEmpty() && timer.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        *copy_made = timer.elapsed() / 1000.0;
    }
    return built;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    DatabaseManager& db = DatabaseManager::instance();
    const QDate today(2026, 12, 21);
    generate_office_database(db.db_path(), OfficeSize::ten_years(), today);
    const double mib = QFileInfo(db.db_path()).size() / 1024.0 / 1024.0;

    // The important-events notice and the start-up copy both see this day; the notice is answered at
    // once instead of waiting for a click.
    clock_seam::set_fixed_now(QDateTime(today, QTime(9, 0)));
    ui::testing::set_message_hook([](const ui::ShownMessage&) { return QMessageBox::Ok; });
    // A first window pays the toolkit's one-time costs; its copy is removed so the next one makes it again.
    const QDir backups(home.path() + "/Documents/Корвелла/backups");
    seconds_to_build_window(backups, nullptr);
    for (const QString& name : backups.entryList({"korvella_auto_*"}))
        QFile::remove(backups.filePath(name));
    double copy_made = 0;
    const double with_copy = seconds_to_build_window(backups, &copy_made);
    const double without_copy = seconds_to_build_window(backups); // the day's copy exists now
    const int copies = automatic_copies(backups).size();

    std::printf("database MiB: %.1f\n", mib);
    std::printf("automatic copies written: %d\n", copies);
    std::printf("seconds to build the window with the day's copy to make: %.3f\n", with_copy);
    std::printf("seconds to build the window with the day's copy made: %.3f\n", without_copy);
    std::printf("seconds the automatic copy adds to the window: %.3f\n", with_copy - without_copy);
    std::printf("seconds from the start until the copy was made behind the window: %.3f\n", copy_made);
    return 0;
}
