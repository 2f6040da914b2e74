// The backups module, loaded as the program loads it: the automatic copy at start-up and its rotation,
// the window's list and checks, the copy made from the window, and the restore with its refusals and
// its safety copy. The cases named "server_…" are the restore into a server database and run only
// against a server (the suite's ".server" run); the others are the local file's and run only on it.
#include "app/main_window.h"
#include "module_manager/module_manager.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/server_session.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <sqlite3.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

const QString entry_text = QStringLiteral("💾 Резервные копии");
const QDateTime start_time(QDate(2025, 3, 10), QTime(9, 0, 0));

QString stamp(const QDateTime& t)
{
    return t.toString("yyyyMMdd_HHmmss");
}

void write_file(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QStringList files_in(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The first column of a query on a database file of its own (not through the store).
QStringList query_file(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        } else {
            rows << QString("error: %1").arg(sqlite3_errmsg(db));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rows;
}

FieldMap vehicle(const QString& plate)
{
    return {{"license_plate", plate}, {"brand", "КАМАЗ"}, {"model", "5490"}};
}

QStringList plates_shown(const MainWindow& window)
{
    const auto* table = window.findChild<QTableWidget*>("vehicles_table");
    QStringList plates;
    for (int r = 0; r < table->rowCount(); ++r)
        plates << table->item(r, 1)->text();
    return plates;
}

// What the module's window shows: its status line and, per copy, file name and the four columns.
struct Shown
{
    QString status;
    QStringList names;
    QList<QStringList> rows;
};

Shown shown(QDialog& d)
{
    Shown s;
    s.status = d.findChild<QLabel*>("backups_status")->text();
    const auto* table = d.findChild<QTableWidget*>("backups_table");
    for (int r = 0; r < table->rowCount(); ++r) {
        s.names << table->item(r, 0)->toolTip();
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c)
            row << table->item(r, c)->text();
        s.rows << row;
    }
    return s;
}

void click(QDialog& d, const char* name)
{
    auto* b = d.findChild<QPushButton*>(name);
    QVERIFY2(b, name);
    b->click();
}

// Selects the row of the copy with that file name; false when it is not listed.
bool select_copy(QDialog& d, const QString& file_name)
{
    auto* table = d.findChild<QTableWidget*>("backups_table");
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->toolTip() == file_name) {
            table->selectRow(r);
            return true;
        }
    }
    return false;
}

template<typename Function> Function module_function(const char* name)
{
    return reinterpret_cast<Function>(QLibrary(BACKUPS_MODULE).resolve(name));
}

// The program over the test's HOME, with the backups module laid out as beside the program. The day's
// copy runs on a thread of its own once the window is up; unless told otherwise, the program is handed
// over once it is made.
class Program
{
public:
    enum Wait { UntilCopyMade, NotForCopy };
    explicit Program(const QDateTime& now, Wait wait = UntilCopyMade)
    {
        clock_seam::set_fixed_now(now);
        module_manager_testing::set_plugin_folder(QFileInfo(QFileInfo(BACKUPS_MODULE).path()).path());
        window = std::make_unique<MainWindow>();
        for (QAction* a : window->modules_menu->actions()) {
            if (a->text() == entry_text)
                entry = a;
        }
        if (wait == UntilCopyMade)
            wait_for_copy();
    }

    static void wait_for_copy() { module_function<void (*)()>("korvella_backups_wait_for_automatic_copy")(); }

    // Opens the module's window and hands it to `act` while it is open.
    void with_window(const std::function<void(QDialog&)>& act)
    {
        DialogDriver dialogs;
        dialogs.then([&](QDialog& d) {
            act(d);
            return int(QDialog::Rejected);
        });
        entry->trigger();
        QCOMPARE(dialogs.unexpected(), 0);
    }

    std::unique_ptr<MainWindow> window;
    QAction* entry = nullptr;
};

using FailReplacement = void (*)(const char*);
FailReplacement fail_replacement()
{
    return reinterpret_cast<FailReplacement>(QLibrary(BACKUPS_MODULE).resolve("korvella_backups_fail_replacement"));
}

} // namespace

class UiBackupsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void automatic_copy_once_a_day_data();
    void automatic_copy_once_a_day();
    void rotation_keeps_ten_automatic_copies_and_nothing_else_changes();
    void copies_dated_in_the_future_push_out_nothing();
    void copy_taken_while_another_connection_writes_holds_what_was_committed();
    void day_copy_in_steps_while_the_user_saves();
    void window_open_during_the_days_copy_shows_it_when_made();
    void failing_automatic_copy_is_logged_and_shown_in_the_window_only();
    void old_copy_that_cannot_be_removed_leaves_the_days_copy_made();
    void program_start_loads_the_module_and_makes_the_copy();
    void window_lists_checks_and_makes_copies();
    void restore_round_trip_and_undo();
    void bad_copies_are_refused_before_anything_changes_data();
    void bad_copies_are_refused_before_anything_changes();
    void restore_over_a_linked_database_replaces_the_linked_file();
    void copy_in_wal_mode_is_installed_in_the_programs_mode();
    void journal_left_by_a_crash_does_not_block_a_restore_data();
    void journal_left_by_a_crash_does_not_block_a_restore();
    void module_tables_come_back_with_a_restore();
    void failure_during_replacement_leaves_the_database_intact();
    void server_restore_replaces_every_seats_data_and_can_be_undone();
    void server_restore_refused_or_failed_leaves_the_server_whole_data();
    void server_restore_refused_or_failed_leaves_the_server_whole();
};

void UiBackupsTest::init()
{
    const bool server_case = QByteArray(QTest::currentTestFunction()).startsWith("server_");
    if (server_case && !testing_on_server())
        QSKIP("needs a server (scripts/test.sh starts one)");
    if (!server_case && testing_on_server())
        QSKIP("only the local file: its bytes, its journal, its folder");
}

void UiBackupsTest::cleanup()
{
    if (auto steps = module_function<void (*)(int, int, void (*)(int))>("korvella_backups_set_copy_steps"))
        steps(0, 0, nullptr);
    module_manager_testing::set_plugin_folder(QString());
    clock_seam::use_real_clock();
    if (FailReplacement fail = fail_replacement())
        fail(nullptr);
}

void UiBackupsTest::automatic_copy_once_a_day_data()
{
    // Ages in hours of the automatic copies already there (negative: dated after "now").
    QTest::addColumn<QList<int>>("ages");
    QTest::addColumn<bool>("copy_made");
    QTest::newRow("no copy yet") << QList<int> {} << true;
    QTest::newRow("newest 23 hours old") << QList<int> {23, 50} << false;
    QTest::newRow("newest exactly 24 hours old") << QList<int> {24, 50} << true;
    QTest::newRow("newest a week old") << QList<int> {168} << true;
    QTest::newRow("dated after now: the clock was set back") << QList<int> {-5} << true;
    // Every row also has a manual copy made an hour before the start: it is no automatic copy.
}

void UiBackupsTest::automatic_copy_once_a_day()
{
    QFETCH(QList<int>, ages);
    QFETCH(bool, copy_made);
    TestHome home;
    const QString backups = home.user_folder() + "/backups";
    QStringList before;
    for (int hours : ages) {
        const QString name = "korvella_auto_" + stamp(start_time.addSecs(-hours * 3600)) + ".db";
        write_file(backups + "/" + name, "старая копия");
        before << name;
    }
    write_file(backups + "/korvella_backup_" + stamp(start_time.addSecs(-3600)) + ".db", "ручная копия");

    Program program(start_time);
    QVERIFY(program.entry);
    const QString made = "korvella_auto_" + stamp(start_time) + ".db";
    QCOMPARE(QFileInfo::exists(backups + "/" + made), copy_made);
    QCOMPARE(files_in(backups).size(), ages.size() + 1 + (copy_made ? 1 : 0));
    if (copy_made) {
        QCOMPARE(query_file(backups + "/" + made, "PRAGMA integrity_check"), QStringList {"ok"});
        QCOMPARE(query_file(backups + "/" + made, "SELECT value FROM settings WHERE key = 'theme'"),
                 QStringList {"light"});
    }
}

void UiBackupsTest::rotation_keeps_ten_automatic_copies_and_nothing_else_changes()
{
    TestHome home;
    const QString backups = home.user_folder() + "/backups";
    // Twelve automatic copies, one a day before the start; manual and safety copies older than all of
    // them; foreign files, some with names close to a copy's.
    QStringList automatic;
    for (int day = 1; day <= 12; ++day) {
        const QString name = "korvella_auto_" + stamp(start_time.addDays(-day)) + ".db";
        write_file(backups + "/" + name, "копия");
        automatic << name;
    }
    const QMap<QString, QByteArray> others {
        {"korvella_backup_20200101_120000.db", "ручная"},
        {"korvella_before_restore_20200102_120000.db", "до восстановления"},
        {"korvella_auto_20200103_120000.db.part", "недописанная"},
        {"korvella_auto_20201399_999999.db", "не дата"},
        {"korvella_auto_копия.db", "чужой"},
        {"notes.txt", "заметки"},
    };
    for (auto it = others.begin(); it != others.end(); ++it)
        write_file(backups + "/" + it.key(), it.value());

    Program program(start_time);
    const QString made = "korvella_auto_" + stamp(start_time) + ".db";
    QStringList expected = QStringList {made} + automatic.mid(0, 9) + others.keys();
    expected.sort();
    QCOMPARE(files_in(backups), expected);
    for (auto it = others.begin(); it != others.end(); ++it)
        QCOMPARE(file_bytes(backups + "/" + it.key()), it.value());

    // The next day's start writes one more and removes the oldest automatic copy left.
    program.window.reset();
    Program next_day(start_time.addDays(1));
    QVERIFY(QFileInfo::exists(backups + "/korvella_auto_" + stamp(start_time.addDays(1)) + ".db"));
    QVERIFY(!QFileInfo::exists(backups + "/" + automatic.at(8)));
    QCOMPARE(files_in(backups).size(), expected.size());
}

void UiBackupsTest::copies_dated_in_the_future_push_out_nothing()
{
    // Ten automatic copies stamped ahead of the clock (it was once set forward) and twelve of the past
    // days: the day's copy is made and stays, the future ones stay and are listed as such, and the past
    // ones are rotated down to nine beside the day's.
    TestHome home;
    const QString backups = home.user_folder() + "/backups";
    QStringList future;
    QStringList past;
    for (int day = 1; day <= 10; ++day) {
        future << "korvella_auto_" + stamp(start_time.addDays(30 + day)) + ".db";
        write_file(backups + "/" + future.last(), "копия");
    }
    for (int day = 1; day <= 12; ++day) {
        past << "korvella_auto_" + stamp(start_time.addDays(-day)) + ".db";
        write_file(backups + "/" + past.last(), "копия");
    }

    Program program(start_time);
    const QString made = "korvella_auto_" + stamp(start_time) + ".db";
    QStringList expected = future + QStringList {made} + past.mid(0, 9);
    expected.sort();
    QCOMPARE(files_in(backups), expected);
    Shown s;
    program.with_window([&](QDialog& d) { s = shown(d); });
    QCOMPARE(s.status, "Автоматическая копия создана при запуске: 2025-03-10 09:00:00");
    QCOMPARE(s.rows.first().at(0), start_time.addDays(40).toString("yyyy-MM-dd HH:mm:ss") + " (дата в будущем)");
    QCOMPARE(s.rows.at(10).at(0), "2025-03-10 09:00:00");
}

void UiBackupsTest::copy_taken_while_another_connection_writes_holds_what_was_committed()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_vehicle(vehicle("А001АА77"));

    // Another connection holds an open write transaction with a change not yet committed.
    sqlite3* writer = nullptr;
    QCOMPARE(sqlite3_open(home.db_path().toUtf8().constData(), &writer), SQLITE_OK);
    QCOMPARE(sqlite3_exec(writer,
                          "BEGIN IMMEDIATE; INSERT INTO vehicles (license_plate, brand, model) "
                          "VALUES ('В002ВВ77', 'МАЗ', '5440'); UPDATE settings SET value = 'dark' WHERE key = 'theme'",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);

    Program program(start_time);
    const QString copy = home.user_folder() + "/backups/korvella_auto_" + stamp(start_time) + ".db";
    QVERIFY(QFileInfo::exists(copy));
    QCOMPARE(query_file(copy, "PRAGMA integrity_check"), QStringList {"ok"});
    QCOMPARE(query_file(copy, "SELECT license_plate FROM vehicles"), QStringList {"А001АА77"});
    QCOMPARE(query_file(copy, "SELECT value FROM settings WHERE key = 'theme'"), QStringList {"light"});

    // The writer was not disturbed: its change commits and is in the database.
    QCOMPARE(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(writer);
    QCOMPARE(db.get_all_vehicles().size(), 2);
}

namespace {
// The copying thread stops after its second step until the test has saved a record.
std::atomic<int> g_steps {0};
std::atomic<bool> g_saved {false};
void hold_after_second_step(int step)
{
    g_steps = step;
    if (step == 2) {
        while (!g_saved)
            std::this_thread::yield();
    }
}
} // namespace

void UiBackupsTest::day_copy_in_steps_while_the_user_saves()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_vehicle(vehicle("А001АА77"));
    // Enough rows for many one-page steps.
    for (int i = 0; i < 200; ++i)
        db.add_calendar_note(QString("2025-03-%1").arg(1 + i % 28, 2, 10, QChar('0')),
                             QString("заметка %1 ").arg(i).repeated(20));
    g_steps = 0;
    g_saved = false;
    module_function<void (*)(int, int, void (*)(int))>("korvella_backups_set_copy_steps")(1, 0,
                                                                                          &hold_after_second_step);

    // The window is built and the notice's turn has come before a page is copied.
    Program program(start_time, Program::NotForCopy);
    const QString copy = home.user_folder() + "/backups/korvella_auto_" + stamp(start_time) + ".db";
    QVERIFY(!QFileInfo::exists(copy));
    QTRY_VERIFY(g_steps.load() >= 2);
    // The user saves while the copy is half made: the save goes through at once, the copy starts again
    // and holds it, and is whole.
    db.add_vehicle(vehicle("В002ВВ77"));
    g_saved = true;
    Program::wait_for_copy();
    QVERIFY(g_steps.load() > 3);
    QCOMPARE(query_file(copy, "PRAGMA integrity_check"), QStringList {"ok"});
    QCOMPARE(query_file(copy, "SELECT license_plate FROM vehicles ORDER BY id"),
             (QStringList {"А001АА77", "В002ВВ77"}));
    QCOMPARE(query_file(copy, "SELECT COUNT(*) FROM calendar_notes"), QStringList {"200"});
    QCOMPARE(db.get_all_vehicles().size(), 2);

    Shown s;
    program.with_window([&](QDialog& d) { s = shown(d); });
    QCOMPARE(s.status, "Автоматическая копия создана при запуске: 2025-03-10 09:00:00");
}

void UiBackupsTest::window_open_during_the_days_copy_shows_it_when_made()
{
    // The user opens the window while the day's copy is being made (on a server's ten-year office that
    // takes seconds): when the copy is done, the open window says so and lists it.
    TestHome home;
    home.db().add_vehicle(vehicle("А001АА77"));
    g_steps = 0;
    g_saved = false;
    module_function<void (*)(int, int, void (*)(int))>("korvella_backups_set_copy_steps")(1, 0,
                                                                                          &hold_after_second_step);
    Program program(start_time, Program::NotForCopy);
    QTRY_VERIFY(g_steps.load() >= 2);
    Shown during, after;
    program.with_window([&](QDialog& d) {
        during = shown(d);
        g_saved = true; // lets the copy go on
        Program::wait_for_copy();
        after = shown(d);
    });
    QCOMPARE(during.status, "⏳ Создаётся автоматическая копия…");
    QCOMPARE(after.status, "Автоматическая копия создана при запуске: 2025-03-10 09:00:00");
    QCOMPARE(after.names, QStringList {"korvella_auto_" + stamp(start_time) + ".db"});
}

namespace {
QStringList g_log;
void capture_log(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    g_log << QString("%1: %2").arg(context.category, message);
}
} // namespace

void UiBackupsTest::failing_automatic_copy_is_logged_and_shown_in_the_window_only()
{
    TestHome home;
    home.db();
    // The backups folder cannot be written: a plain file stands in its place.
    const QString backups = home.user_folder() + "/backups";
    QVERIFY(QDir(backups).removeRecursively());
    write_file(backups, "не папка");

    MessageRecorder messages;
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture_log);
    Program program(start_time);
    qInstallMessageHandler(previous);
    QVERIFY(program.entry);
    QCOMPARE(messages.count(), 0);
    QCOMPARE(g_log.filter("korvella.backups: ❌ Автоматическая копия при запуске не создана: ").size(), 1);

    Shown s;
    program.with_window([&](QDialog& d) { s = shown(d); });
    QVERIFY2(s.status.startsWith("❌ Автоматическая копия при запуске не создана: "), qPrintable(s.status));
    QVERIFY2(s.status.contains(backups), qPrintable(s.status));
    QVERIFY(s.rows.isEmpty());
}

void UiBackupsTest::old_copy_that_cannot_be_removed_leaves_the_days_copy_made()
{
    // The day's copy is written and checked before the oldest are removed: when one of those cannot be
    // removed, the copy is still there and the window says so, with the removal's failure beside it.
    TestHome home;
    const QString backups = home.user_folder() + "/backups";
    for (int day = 1; day <= 10; ++day)
        write_file(backups + "/korvella_auto_" + stamp(start_time.addDays(-day)) + ".db", "копия");
    const QString oldest = backups + "/korvella_auto_" + stamp(start_time.addDays(-10)) + ".db";
    // Even the superuser cannot remove an immutable file.
    if (QProcess::execute("chattr", {"+i", oldest}) != 0)
        QSKIP("files cannot be made immutable here (chattr)");
    const auto release = qScopeGuard([&] { QProcess::execute("chattr", {"-i", oldest}); });

    Program program(start_time);
    QVERIFY(QFileInfo::exists(backups + "/korvella_auto_" + stamp(start_time) + ".db"));
    QVERIFY(QFileInfo::exists(oldest));
    Shown s;
    program.with_window([&](QDialog& d) { s = shown(d); });
    QVERIFY2(s.status.startsWith("Автоматическая копия создана при запуске: "), qPrintable(s.status));
    QVERIFY2(s.status.contains("; ❌ старые копии не удалены: не удалось удалить старую копию " + oldest),
             qPrintable(s.status));
}

void UiBackupsTest::program_start_loads_the_module_and_makes_the_copy()
{
    // The program's own start-up, from a folder of its own: every program symbol the module calls is
    // there, and the day's copy is written.
    QTemporaryDir home;
    QTemporaryDir program;
    const QString app = QFileInfo(program.path()).canonicalFilePath() + "/app";
    QDir().mkpath(app + "/modules/backups");
    QVERIFY(QFile::copy(STARTUP_PROBE, app + "/startup_probe"));
    QVERIFY(QFile::copy(BACKUPS_MODULE, app + "/modules/backups/module.so"));
    const ProgramRun run = run_program(app + "/startup_probe", home.path());
    QCOMPARE(run.status, 0);
    QVERIFY2(!run.out.contains("Ошибка загрузки модуля"), "the module was refused");
    const QStringList copies = files_in(home.path() + "/Documents/Корвелла/backups");
    QCOMPARE(copies.size(), 1);
    QVERIFY(copies.first().startsWith("korvella_auto_"));
}

void UiBackupsTest::window_lists_checks_and_makes_copies()
{
    TestHome home;
    const QString backups = home.user_folder() + "/backups";
    home.db().add_vehicle(vehicle("А001АА77"));
    // A good manual copy (the file as the menu entry copies it), a damaged one, a safety copy, a foreign file.
    QDir().mkpath(backups);
    QVERIFY(QFile::copy(home.db_path(), backups + "/korvella_backup_20250301_140509.db"));
    write_file(backups + "/korvella_backup_20250305_080000.db",
               QByteArray("SQLite format 3\0", 16) + QByteArray(84, 'x'));
    QVERIFY(QFile::copy(home.db_path(), backups + "/korvella_before_restore_20250302_100000.db"));
    write_file(backups + "/notes.txt", "заметки");

    Program program(start_time);
    const QString automatic = "korvella_auto_" + stamp(start_time) + ".db";
    MessageRecorder messages;
    Shown first, checked, after_copy;
    clock_seam::set_fixed_now(start_time.addSecs(90));
    program.with_window([&](QDialog& d) {
        QCOMPARE(d.windowTitle(), entry_text);
        first = shown(d);
        click(d, "backups_check");
        checked = shown(d);
        click(d, "backups_create");
        after_copy = shown(d);
    });

    QCOMPARE(first.status, "Автоматическая копия создана при запуске: 2025-03-10 09:00:00");
    QCOMPARE(first.names,
             (QStringList {automatic, "korvella_backup_20250305_080000.db",
                           "korvella_before_restore_20250302_100000.db", "korvella_backup_20250301_140509.db"}));
    // The copy's own size: a plug-in that makes its tables at start-up has grown the database since.
    const QString size
        = QString::number(QFileInfo(backups + "/korvella_before_restore_20250302_100000.db").size() / 1024.0, 'f', 1)
              .replace('.', ',');
    QCOMPARE(first.rows.at(0).mid(0, 2), (QStringList {"2025-03-10 09:00:00", "Автоматическая"}));
    QCOMPARE(first.rows.at(0).at(3), "✅ в порядке"); // checked when it was made
    QCOMPARE(first.rows.at(1), (QStringList {"2025-03-05 08:00:00", "Ручная", "100 Б", "не проверена"}));
    QCOMPARE(first.rows.at(2),
             (QStringList {"2025-03-02 10:00:00", "Перед восстановлением", size + " КБ", "не проверена"}));
    QCOMPARE(first.rows.at(3).mid(0, 2), (QStringList {"2025-03-01 14:05:09", "Ручная"}));

    QStringList states;
    for (const QStringList& row : checked.rows)
        states << row.at(3);
    QCOMPARE(states,
             (QStringList {"✅ в порядке", "❌ повреждена: file is not a database", "✅ в порядке", "✅ в порядке"}));

    // "Make a copy now": a manual copy named like the menu entry's, checked, at the top of the list.
    const QString manual = "korvella_backup_" + stamp(start_time.addSecs(90)) + ".db";
    QCOMPARE(messages.lines(), QStringList {"Успех: Резервная копия создана:\n" + backups + "/" + manual});
    QCOMPARE(after_copy.names.first(), manual);
    QCOMPARE(after_copy.rows.first().at(3), "✅ в порядке");
    QCOMPARE(query_file(backups + "/" + manual, "SELECT license_plate FROM vehicles"), QStringList {"А001АА77"});
    QCOMPARE(file_bytes(backups + "/notes.txt"), QByteArray("заметки"));
}

void UiBackupsTest::restore_round_trip_and_undo()
{
    TestHome home;
    home.db().add_vehicle(vehicle("А001АА77"));
    // The office's data open to its owner only: so are its copies, and so is the restored file.
    QVERIFY(QFile::setPermissions(home.db_path(), QFile::ReadOwner | QFile::WriteOwner));
    const QFile::Permissions owner_only = QFile::permissions(home.db_path());
    Program program(start_time); // the day's copy holds one vehicle
    MainWindow& window = *program.window;
    const QString automatic = "korvella_auto_" + stamp(start_time) + ".db";
    QCOMPARE(QFile::permissions(home.user_folder() + "/backups/" + automatic), owner_only);

    home.db().add_vehicle(vehicle("В002ВВ77"));
    window.refresh_all_tabs();
    QCOMPARE(plates_shown(window), (QStringList {"А001АА77", "В002ВВ77"}));

    MessageRecorder messages; // answers the confirmation Yes
    const QDateTime first_restore = start_time.addSecs(3600);
    clock_seam::set_fixed_now(first_restore);
    const QString safety = "korvella_before_restore_" + stamp(first_restore) + ".db";
    Shown after;
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, automatic));
        click(d, "backups_restore");
        after = shown(d);
    });
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().kind, ui::MessageKind::Question);
    QCOMPARE(messages.last().title, "Подтверждение восстановления");
    QVERIFY2(
        messages.last().text.startsWith("Восстановить базу данных из копии от 2025-03-10 09:00:00 (автоматическая)?"),
        qPrintable(messages.last().text));
    QVERIFY(messages.last().text.contains(safety));
    QCOMPARE(plates_shown(window), QStringList {"А001АА77"});
    QCOMPARE(window.statusBar()->currentMessage(), "База данных восстановлена из копии от 2025-03-10 09:00:00");
    QCOMPARE(after.names.first(), safety);
    QCOMPARE(after.rows.first().mid(1),
             (QStringList {"Перед восстановлением", after.rows.first().at(2), "✅ в порядке"}));
    // The store works on the restored file.
    QCOMPARE(home.db().get_all_vehicles().size(), 1);
    QCOMPARE(QFile::permissions(home.db_path()), owner_only);
    QCOMPARE(files_in(QFileInfo(home.db_path()).path()), QStringList {"korvella_data.db"});

    // The safety copy undoes the restore.
    messages.clear();
    clock_seam::set_fixed_now(first_restore.addSecs(60));
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, safety));
        click(d, "backups_restore");
    });
    QCOMPARE(messages.count(), 1);
    QCOMPARE(plates_shown(window), (QStringList {"А001АА77", "В002ВВ77"}));
    home.db().add_vehicle(vehicle("Е003ЕЕ77"));
    QCOMPARE(home.db().get_all_vehicles().size(), 3);
}

void UiBackupsTest::bad_copies_are_refused_before_anything_changes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("sql"); // for "altered": run on a good copy
    QTest::addColumn<QString>("reason");
    QTest::newRow("truncated to half") << "truncated" << QString() << "database disk image is malformed";
    QTest::newRow("a text file") << "text" << QString() << "это не файл базы данных SQLite";
    QTest::newRow("empty") << "empty" << QString() << "файл пуст";
    QTest::newRow("a database of another program") << "foreign" << QString() << "нет таблиц программы: ";
    QTest::newRow("an older layout without a column") << "altered"
                                                      << "ALTER TABLE equipment DROP COLUMN notes"
                                                      << "нет столбцов программы: equipment.notes";
    QTest::newRow("a page overwritten") << "damaged" << QString() << "";
    // Copies that carry code or keys of their own: each would act on the office's data after a restore.
    QTest::newRow("a trigger that wipes the other incomes")
        << "altered"
        << "CREATE TRIGGER tidy AFTER INSERT ON incomes BEGIN DELETE FROM incomes WHERE id <> NEW.id; "
           "UPDATE vehicles SET is_active = 0; END"
        << "в копии есть триггер tidy (таблица incomes)";
    QTest::newRow("a trigger on a module's table")
        << "altered"
        << "CREATE TABLE waybills (id INTEGER PRIMARY KEY, number TEXT); CREATE TRIGGER w AFTER INSERT ON "
           "waybills BEGIN UPDATE incomes SET amount = amount * 1000; END"
        << "в копии есть триггер w (таблица waybills)";
    QTest::newRow("a view") << "altered"
                            << "CREATE VIEW all_money AS SELECT amount FROM incomes"
                            << "в копии есть представление all_money";
    QTest::newRow("an index on a program table") << "altered"
                                                 << "CREATE INDEX incomes_by_date ON incomes (date)"
                                                 << "в копии есть индекс incomes_by_date (таблица incomes)";
    QTest::newRow("incomes.id not a key")
        << "altered"
        << "DROP TABLE incomes; CREATE TABLE incomes (id INTEGER, date TEXT NOT NULL, income_type TEXT NOT NULL, "
           "category TEXT, vehicle_id INTEGER REFERENCES vehicles (id) ON DELETE SET NULL, amount REAL NOT NULL, "
           "description TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT "
           "CURRENT_TIMESTAMP)"
        << "столбец incomes.id: INTEGER вместо INTEGER PRIMARY KEY";
    QTest::newRow("ids reused: no AUTOINCREMENT")
        << "altered"
        << "DROP TABLE taxes; CREATE TABLE taxes (id INTEGER PRIMARY KEY, date TEXT NOT NULL, tax_type TEXT NOT NULL, "
           "amount REAL NOT NULL, description TEXT, created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
           "updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)"
        << "определение таблицы taxes не то, что у программы";
    QTest::newRow("a column of its own and a changed type")
        << "altered"
        << "ALTER TABLE expenses ADD COLUMN secret TEXT; ALTER TABLE drivers RENAME COLUMN phone TO tel"
        << "нет столбцов программы: drivers.phone; лишний столбец drivers.tel; лишний столбец expenses.secret";
    QTest::newRow("a virtual table") << "altered"
                                     << "CREATE VIRTUAL TABLE notes_search USING fts4(note)"
                                     << "в копии есть таблица notes_search не того вида";
}

void UiBackupsTest::bad_copies_are_refused_before_anything_changes()
{
    QFETCH(QString, kind);
    QFETCH(QString, sql);
    QFETCH(QString, reason);
    TestHome home;
    // Enough vehicles for many pages, in one transaction.
    home.db().with_connection([](Connection& c) {
        for (int i = 0; i < 300; ++i)
            DatabaseManager::insert_fields(c, "vehicles", vehicle(QString("А%1АА77").arg(i, 3, 10, QChar('0'))));
        c.commit();
    });
    const QString backups = home.user_folder() + "/backups";
    const QString bad = backups + "/korvella_backup_20250301_140509.db";
    QDir().mkpath(backups);
    const QByteArray good = file_bytes(home.db_path());
    if (kind == "truncated") {
        write_file(bad, good.left(good.size() / 2));
    } else if (kind == "text") {
        write_file(bad, "Резервная копия\n");
    } else if (kind == "empty") {
        write_file(bad, "");
    } else if (kind == "foreign") {
        sqlite3* other = nullptr;
        sqlite3_open(bad.toUtf8().constData(), &other);
        sqlite3_exec(other, "CREATE TABLE vehicles (id INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    } else if (kind == "altered") {
        write_file(bad, good);
        sqlite3* altered = nullptr;
        sqlite3_open(bad.toUtf8().constData(), &altered);
        char* error = nullptr;
        const int rc = sqlite3_exec(altered, sql.toUtf8().constData(), nullptr, nullptr, &error);
        const QString why = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite3_close(altered);
        QVERIFY2(rc == SQLITE_OK, qPrintable(why));
    } else {
        QByteArray damaged = good;
        const int page = 4096;
        for (int i = 0; i < page; ++i)
            damaged[damaged.size() - 2 * page + i] = char(0x5A);
        write_file(bad, damaged);
    }

    Program program(start_time);
    MessageRecorder messages;
    const QByteArray before = file_bytes(home.db_path());
    Shown after;
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, QFileInfo(bad).fileName()));
        click(d, "backups_restore");
        after = shown(d);
    });
    QCOMPARE(messages.count(), 1); // no confirmation: the copy was refused first
    QCOMPARE(messages.last().title, "Ошибка");
    const QString prefix = "Копию от 2025-03-01 14:05:09 нельзя восстановить: ";
    QVERIFY2(messages.last().text.startsWith(prefix + reason), qPrintable(messages.last().text));
    QVERIFY(messages.last().text.size() > prefix.size());
    QVERIFY(file_bytes(home.db_path()) == before);
    QCOMPARE(after.names.size(), 2); // no safety copy: nothing was replaced
    const int row = after.names.indexOf(QFileInfo(bad).fileName());
    QCOMPARE(after.rows.at(row).at(3), "❌ повреждена: " + messages.last().text.mid(prefix.size()));
    QCOMPARE(program.window->findChild<QTableWidget*>("vehicles_table")->rowCount(), 300);
}

void UiBackupsTest::restore_over_a_linked_database_replaces_the_linked_file()
{
    // The database's name is a link to a file in a shared folder: the restore writes that file.
    TestHome home;
    home.db().add_vehicle(vehicle("А001АА77"));
    home.restart_store();
    QTemporaryDir shared;
    const QString real = shared.filePath("korvella_data.db");
    QVERIFY(QFile::rename(home.db_path(), real));
    QVERIFY(QFile::link(real, home.db_path()));
    Program program(start_time); // the day's copy holds one vehicle
    home.db().add_vehicle(vehicle("В002ВВ77"));

    MessageRecorder messages;
    clock_seam::set_fixed_now(start_time.addSecs(60));
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, "korvella_auto_" + stamp(start_time) + ".db"));
        click(d, "backups_restore");
    });
    QCOMPARE(messages.lines().filter("Ошибка").size(), 0);
    QVERIFY(QFileInfo(home.db_path()).isSymLink());
    QCOMPARE(QFileInfo(home.db_path()).symLinkTarget(), real);
    QCOMPARE(query_file(real, "SELECT license_plate FROM vehicles"), QStringList {"А001АА77"});
    QCOMPARE(files_in(QFileInfo(home.db_path()).path()), QStringList {"korvella_data.db"});
    QCOMPARE(files_in(shared.path()), QStringList {"korvella_data.db"});
    QCOMPARE(plates_shown(*program.window), QStringList {"А001АА77"});
}

void UiBackupsTest::copy_in_wal_mode_is_installed_in_the_programs_mode()
{
    // A copy whose header says WAL (made by another program, or from a database in that mode): the
    // restored database is in the program's rollback-journal mode, with nothing beside it.
    TestHome home;
    home.db().add_vehicle(vehicle("А001АА77"));
    const QString backups = home.user_folder() + "/backups";
    const QString copy = backups + "/korvella_backup_20250301_140509.db";
    QByteArray bytes = file_bytes(home.db_path());
    bytes[18] = 2; // the write and read versions: WAL
    bytes[19] = 2;
    write_file(copy, bytes);
    home.db().add_vehicle(vehicle("В002ВВ77"));
    Program program(start_time);

    MessageRecorder messages;
    clock_seam::set_fixed_now(start_time.addSecs(60));
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, QFileInfo(copy).fileName()));
        click(d, "backups_restore");
    });
    QCOMPARE(messages.lines().filter("Ошибка").size(), 0);
    QCOMPARE(plates_shown(*program.window), QStringList {"А001АА77"});
    home.db().add_vehicle(vehicle("Е003ЕЕ77"));
    QCOMPARE(file_bytes(home.db_path()).mid(18, 2), QByteArray("\x01\x01"));
    QCOMPARE(query_file(home.db_path(), "PRAGMA journal_mode"), QStringList {"delete"});
    QCOMPARE(files_in(QFileInfo(home.db_path()).path()), QStringList {"korvella_data.db"});
    QCOMPARE(files_in(backups).filter(QFileInfo(copy).fileName()), QStringList {QFileInfo(copy).fileName()});
}

void UiBackupsTest::journal_left_by_a_crash_does_not_block_a_restore_data()
{
    QTest::addColumn<bool>("hot"); // an interrupted write (SQLite rolls it back), or a zeroed leftover
    QTest::newRow("a leftover journal with a zeroed header") << false;
    QTest::newRow("a hot journal: a write cut short") << true;
}

void UiBackupsTest::journal_left_by_a_crash_does_not_block_a_restore()
{
    QFETCH(bool, hot);
    TestHome home;
    home.db().add_vehicle(vehicle("А001АА77"));
    Program program(start_time); // the day's copy holds one vehicle
    home.db().add_vehicle(vehicle("В002ВВ77"));
    const QString journal = home.db_path() + "-journal";
    if (hot) {
        // The file and its journal as a crash leaves them in the middle of a write that has already put
        // pages into the file: taken while the writer holds its lock, put back once it is gone.
        sqlite3* writer = nullptr;
        QCOMPARE(sqlite3_open(home.db_path().toUtf8().constData(), &writer), SQLITE_OK);
        sqlite3_exec(writer, "PRAGMA cache_size = 1; BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < 200; ++i) {
            const QString sql = QString("INSERT INTO incomes (date, income_type, amount, description) "
                                        "VALUES ('2025-03-01', 'Наработка ТС', %1, '%2')")
                                    .arg(i)
                                    .arg(QString(300, 'x'));
            QCOMPARE(sqlite3_exec(writer, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        const QByteArray torn = file_bytes(home.db_path());
        const QByteArray hot_journal = file_bytes(journal);
        sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
        QVERIFY(hot_journal.size() > 512 && hot_journal.at(0) != 0);
        write_file(home.db_path(), torn);
        write_file(journal, hot_journal);
    } else {
        write_file(journal, QByteArray(512, '\0'));
    }

    MessageRecorder messages;
    const QDateTime restore_time = start_time.addSecs(60);
    clock_seam::set_fixed_now(restore_time);
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, "korvella_auto_" + stamp(start_time) + ".db"));
        click(d, "backups_restore");
    });
    QCOMPARE(messages.lines().filter("Ошибка").size(), 0);
    QCOMPARE(plates_shown(*program.window), QStringList {"А001АА77"});
    QCOMPARE(files_in(QFileInfo(home.db_path()).path()), QStringList {"korvella_data.db"});
    // The safety copy holds the database as it was before the write that was cut short.
    const QString safety = home.user_folder() + "/backups/korvella_before_restore_" + stamp(restore_time) + ".db";
    QCOMPARE(query_file(safety, "PRAGMA integrity_check"), QStringList {"ok"});
    QCOMPARE(query_file(safety, "SELECT COUNT(*) FROM vehicles"), QStringList {"2"});
    QCOMPARE(query_file(safety, "SELECT COUNT(*) FROM incomes"), QStringList {"0"});
    home.db().add_vehicle(vehicle("Е003ЕЕ77"));
    QCOMPARE(query_file(home.db_path(), "PRAGMA integrity_check"), QStringList {"ok"});
}

void UiBackupsTest::module_tables_come_back_with_a_restore()
{
    // A plug-in module's own table (plain, with a key, a foreign key and an index of its own) is no
    // table of the program, and it travels with every copy and restore.
    TestHome home;
    home.db().add_vehicle(vehicle("А001АА77"));
    run_sql(home.db_path(),
            "CREATE TABLE waybills (id INTEGER PRIMARY KEY AUTOINCREMENT, vehicle_id INTEGER REFERENCES vehicles (id), "
            "number TEXT NOT NULL UNIQUE, fuel REAL DEFAULT 0)");
    run_sql(home.db_path(), "CREATE INDEX waybills_by_vehicle ON waybills (vehicle_id)");
    run_sql(home.db_path(), "INSERT INTO waybills (vehicle_id, number) VALUES (1, 'ПЛ-1')");
    Program program(start_time); // the day's copy holds the waybill
    run_sql(home.db_path(), "DELETE FROM waybills");

    MessageRecorder messages;
    clock_seam::set_fixed_now(start_time.addSecs(60));
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, "korvella_auto_" + stamp(start_time) + ".db"));
        click(d, "backups_restore");
    });
    QCOMPARE(messages.lines().filter("Ошибка").size(), 0);
    QCOMPARE(scalar(home.db_path(), "SELECT number FROM waybills").toString(), "ПЛ-1");
}

void UiBackupsTest::failure_during_replacement_leaves_the_database_intact()
{
    TestHome home;
    home.db().add_vehicle(vehicle("А001АА77"));
    Program program(start_time);
    const QString automatic = "korvella_auto_" + stamp(start_time) + ".db";
    home.db().add_vehicle(vehicle("В002ВВ77"));
    program.window->refresh_all_tabs();
    const QByteArray before = file_bytes(home.db_path());

    const FailReplacement fail = fail_replacement();
    QVERIFY(fail);
    fail("нет места на диске");
    MessageRecorder messages;
    clock_seam::set_fixed_now(start_time.addSecs(60));
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, automatic));
        click(d, "backups_restore");
    });
    QCOMPARE(messages.lines().last(), "Ошибка: Не удалось восстановить базу данных: нет места на диске");
    QVERIFY(file_bytes(home.db_path()) == before);
    QCOMPARE(files_in(QFileInfo(home.db_path()).path()), QStringList {"korvella_data.db"}); // no file left behind
    QCOMPARE(plates_shown(*program.window), (QStringList {"А001АА77", "В002ВВ77"}));
    QCOMPARE(home.db().get_all_vehicles().size(), 2);

    // Another connection in the middle of a write: its journal lies beside the database, and the file
    // is not replaced under it.
    fail(nullptr);
    sqlite3* writer = nullptr;
    QCOMPARE(sqlite3_open(home.db_path().toUtf8().constData(), &writer), SQLITE_OK);
    QCOMPARE(sqlite3_exec(writer, "BEGIN IMMEDIATE; UPDATE vehicles SET notes = 'правка'", nullptr, nullptr, nullptr),
             SQLITE_OK);
    QVERIFY(QFileInfo(home.db_path() + "-journal").size() > 0);
    messages.clear();
    clock_seam::set_fixed_now(start_time.addSecs(90));
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, automatic));
        click(d, "backups_restore");
    });
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    QCOMPARE(messages.lines().last(),
             "Ошибка: Не удалось восстановить базу данных: база данных сейчас занята записью, попробуйте ещё раз");
    QVERIFY(file_bytes(home.db_path()) == before);
    QCOMPARE(home.db().get_all_vehicles().size(), 2);

    // With the fault gone the same restore goes through.
    clock_seam::set_fixed_now(start_time.addSecs(120));
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, automatic));
        click(d, "backups_restore");
    });
    QCOMPARE(plates_shown(*program.window), QStringList {"А001АА77"});
}

namespace {

// What the server holds of the office, table by table, as the checks below compare it.
QStringList server_rows(const QString& db_path)
{
    QStringList out;
    Connection c(db_path);
    for (const char* sql :
         {"SELECT id, license_plate FROM vehicles ORDER BY id", "SELECT id, amount FROM incomes ORDER BY id",
          "SELECT id, number FROM waybills ORDER BY id"}) {
        for (const Record& r : c.query(sql)) {
            QStringList cells;
            for (const auto& e : r.entries())
                cells << e.second.toString();
            out << QString::fromLatin1(sql).section(' ', 4, 4) + ": " + cells.join(", ");
        }
    }
    return out;
}

} // namespace

void UiBackupsTest::server_restore_replaces_every_seats_data_and_can_be_undone()
{
    TestHome home;
    DatabaseManager& db = home.db();
    db.add_vehicle(vehicle("А001АА77"));
    db.add_driver({{"full_name", "Петров П. П."}});
    db.add_income({{"date", "2025-03-01"}, {"income_type", "Наработка ТС"}, {"amount", 150000.55}});
    Program program(start_time); // the waybills module has made its tables
    MainWindow& window = *program.window;
    run_sql(home.db_path(),
            "INSERT INTO waybills (id, year, number, date, vehicle_id, driver_id, status) VALUES (7, 2025, 7, "
            "'2025-03-01', 1, (SELECT MAX(id) FROM drivers), 'open')");
    MessageRecorder messages;
    const QDateTime copied_at = start_time.addSecs(30);
    clock_seam::set_fixed_now(copied_at);
    program.with_window([&](QDialog& d) { click(d, "backups_create"); });
    const QString copy = "korvella_backup_" + stamp(copied_at) + ".db";
    const QStringList in_copy = server_rows(home.db_path());

    // The office goes on: another vehicle and income, the waybill gone.
    db.add_vehicle(vehicle("В002ВВ77"));
    db.add_income({{"date", "2025-03-02"}, {"income_type", "Аренда ТС"}, {"amount", 999.99}});
    run_sql(home.db_path(), "DELETE FROM waybills");
    window.refresh_all_tabs();
    const QStringList changed = server_rows(home.db_path());

    messages.clear();
    const QDateTime restored_at = start_time.addSecs(60);
    clock_seam::set_fixed_now(restored_at);
    const QString safety = "korvella_before_restore_" + stamp(restored_at) + ".db";
    Shown after;
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, copy));
        click(d, "backups_restore");
        after = shown(d);
    });
    QCOMPARE(messages.count(), 1);
    QCOMPARE(messages.last().kind, ui::MessageKind::Question);
    QCOMPARE(messages.last().title, "Подтверждение восстановления");
    const QString& question = messages.last().text;
    QVERIFY2(question.startsWith("Восстановить базу данных на сервере " + ServerSession::host_of(test_server_uri())
                                 + " из копии от " + copied_at.toString("yyyy-MM-dd HH:mm:ss") + " (ручная)?"),
             qPrintable(question));
    QVERIFY2(question.contains("Все данные на сервере будут заменены данными этой копии — у всех рабочих мест"),
             qPrintable(question));
    QVERIFY(question.contains(safety));

    // The server holds the copy's rows with their ids; the window shows them.
    QCOMPARE(server_rows(home.db_path()), in_copy);
    QCOMPARE(plates_shown(window), QStringList {"А001АА77"});
    QCOMPARE(window.statusBar()->currentMessage(),
             "База данных на сервере восстановлена из копии от " + copied_at.toString("yyyy-MM-dd HH:mm:ss"));
    // The server's data as it was, kept and checked: the restore can be undone.
    QCOMPARE(after.names.first(), safety);
    QCOMPARE(after.rows.first().at(3), "✅ в порядке");
    QCOMPARE(query_file(home.user_folder() + "/backups/" + safety, "SELECT license_plate FROM vehicles ORDER BY id"),
             (QStringList {"А001АА77", "В002ВВ77"}));

    messages.clear();
    clock_seam::set_fixed_now(restored_at.addSecs(60));
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, safety));
        click(d, "backups_restore");
    });
    QCOMPARE(messages.count(), 1);
    QCOMPARE(server_rows(home.db_path()), changed);
    QCOMPARE(plates_shown(window), (QStringList {"А001АА77", "В002ВВ77"}));
    // The local file was never the one restored.
    QVERIFY(!QFileInfo::exists(home.db_path()) || count_rows(home.db_path(), "vehicles") == 2);
}

void UiBackupsTest::server_restore_refused_or_failed_leaves_the_server_whole_data()
{
    QTest::addColumn<QString>("sql"); // run on a good copy past the store's rules
    QTest::addColumn<bool>("asked"); // refused only after the confirmation
    QTest::addColumn<QString>("message");
    QTest::newRow("a row the server's keys refuse")
        << "INSERT INTO incomes (date, income_type, vehicle_id, amount) VALUES ('2025-03-05', 'Аренда ТС', 77, 5)"
        << true
        << "Ошибка: Не удалось восстановить базу данных: строки таблицы incomes не приняты: "
           "FOREIGN KEY constraint failed";
    QTest::newRow("a newer module's column")
        << "ALTER TABLE waybills ADD COLUMN trailer TEXT" << false
        << "Ошибка: Копию от 2025-03-01 14:05:09 нельзя восстановить на сервер: в таблицах модулей есть столбцы, "
           "которых установленные модули не описывают: waybills.trailer";
    QTest::newRow("an older layout") << "ALTER TABLE equipment DROP COLUMN notes" << false
                                     << "Ошибка: Копию от 2025-03-01 14:05:09 нельзя восстановить: "
                                        "нет столбцов программы: equipment.notes";
}

void UiBackupsTest::server_restore_refused_or_failed_leaves_the_server_whole()
{
    QFETCH(QString, sql);
    QFETCH(bool, asked);
    QFETCH(QString, message);
    TestHome home;
    home.db().add_vehicle(vehicle("А001АА77"));
    Program program(start_time);
    const QString backups = home.user_folder() + "/backups";
    const QString bad = backups + "/korvella_backup_20250301_140509.db";
    QVERIFY(QFile::copy(backups + "/korvella_auto_" + stamp(start_time) + ".db", bad));
    run_raw_sql(bad, sql);
    home.db().add_vehicle(vehicle("В002ВВ77"));
    program.window->refresh_all_tabs();
    const QStringList before = server_rows(home.db_path());

    MessageRecorder messages;
    clock_seam::set_fixed_now(start_time.addSecs(60));
    program.with_window([&](QDialog& d) {
        QVERIFY(select_copy(d, QFileInfo(bad).fileName()));
        click(d, "backups_restore");
    });
    QCOMPARE(messages.count(), asked ? 2 : 1);
    if (asked)
        QCOMPARE(messages.messages().first().kind, ui::MessageKind::Question);
    QVERIFY2(messages.lines().last().startsWith(message), qPrintable(messages.lines().last()));
    QCOMPARE(server_rows(home.db_path()), before);
    QCOMPARE(plates_shown(*program.window), (QStringList {"А001АА77", "В002ВВ77"}));
}

QTEST_MAIN(UiBackupsTest)
#include "ui_backups_test.moc"
