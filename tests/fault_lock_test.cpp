// Another program holds the database file locked: each kind of save waits out the 5 s busy timeout,
// shows its dialog's failure box with SQLite's "database is locked", keeps the input, leaves no row
// behind, and the same OK saves once the lock is gone. A start-up against the lock ends with status 1.
// Each case waits 5 s: CTest runs each function as a test of its own, side by side.
#include "app/main_window.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/save_dialogs.h"
#include "support/test_home.h"
#include "support/ui_driver.h"

#include <SQLiteCpp/Database.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

// The other program's connection, holding the lock a transaction of the given kind takes:
// "EXCLUSIVE" (no one reads or writes), "IMMEDIATE" (others read, no one writes) or "SHARED" (a reader in
// the middle of its transaction: others may write but never commit).
class LockHolder
{
public:
    LockHolder(const QString& path, const QString& kind)
        : db_(path.toStdString(), SQLite::OPEN_READWRITE)
    {
        if (kind == "SHARED")
            db_.exec("BEGIN; SELECT COUNT(*) FROM settings;");
        else
            db_.exec(("BEGIN " + kind).toStdString());
    }
    void release()
    {
        if (!released_)
            db_.exec("ROLLBACK");
        released_ = true;
    }
    ~LockHolder() { release(); }

private:
    SQLite::Database db_;
    bool released_ = false;
};

QString table_dump(const QString& db_path, const QString& table)
{
    Connection c(db_path);
    QStringList rows;
    for (const Record& r : c.query("SELECT * FROM " + table + " ORDER BY rowid")) {
        QStringList values;
        for (const auto& [column, value] : r.entries())
            values << column + "=" + value.toString();
        rows << values.join(",");
    }
    return rows.join("\n");
}

} // namespace

class FaultLockTest : public QObject
{
    Q_OBJECT

    void save_waits_then_fails(const QString& case_name, const QString& lock);

private slots:
    void single_row_add_against_an_exclusive_lock() { save_waits_then_fails("income", "EXCLUSIVE"); }
    void vehicle_with_driver_fails_at_commit() { save_waits_then_fails("vehicle with a driver", "SHARED"); }
    void settings_transaction_fails_at_commit() { save_waits_then_fails("settings", "SHARED"); }
    void edit_against_a_writer() { save_waits_then_fails("income edited", "IMMEDIATE"); }
    void start_against_an_exclusive_lock();
};

void FaultLockTest::save_waits_then_fails(const QString& case_name, const QString& lock)
{
    const SaveCase& save = save_case(case_name);
    TestHome home;
    seed_office(home.db());
    // Every table the vehicle's save touches is watched for a partial row, not only its own.
    const QStringList watched {save.table, "driver_vehicle_assignment"};
    const int rows_before = count_rows(home.db_path(), save.table);
    QMap<QString, QString> before;
    for (const QString& table : watched)
        before[table] = table_dump(home.db_path(), table);

    MainWindow window;
    MessageRecorder messages;
    DialogDriver dialogs;
    std::unique_ptr<LockHolder> holder;
    qint64 waited = 0;
    QString typed, kept_after_failure;
    QMap<QString, QString> after_failure;
    int first = -1, second = -1;
    dialogs.then([&](QDialog& d) {
        save.fill(d);
        typed = dialog_input(d);
        holder = std::make_unique<LockHolder>(home.db_path(), lock);
        QElapsedTimer timer;
        timer.start();
        first = press_ok(d);
        waited = timer.elapsed();
        kept_after_failure = dialog_input(d);
        holder->release();
        for (const QString& table : watched)
            after_failure[table] = table_dump(home.db_path(), table);
        second = press_ok(d);
        return second;
    });
    save.open(window);

    QCOMPARE(first, int(QDialog::Rejected));
    QVERIFY2(waited >= 4000, qPrintable(QString::number(waited))); // the busy timeout was waited out
    QVERIFY(!messages.lines().isEmpty());
    QCOMPARE(messages.lines().first(), save.failure + "database is locked");
    QCOMPARE(kept_after_failure, typed);
    QCOMPARE(after_failure, before); // nothing of the failed save is left

    QCOMPARE(second, int(QDialog::Accepted));
    QCOMPARE(messages.lines().filter("Ошибка").size(), 1);
    QCOMPARE(count_rows(home.db_path(), save.table), rows_before + save.rows_added);
    QVERIFY(table_dump(home.db_path(), save.table) != before[save.table]);
    QCOMPARE(dialogs.unexpected(), 0);
}

void FaultLockTest::start_against_an_exclusive_lock()
{
    TestHome home;
    seed_office(home.db());
    home.restart_store();
    const QByteArray before = file_bytes(home.db_path());
    LockHolder holder(home.db_path(), "EXCLUSIVE");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(STARTUP_PROBE, {"--record-messages"});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains("Не удалось открыть базу данных " + home.db_path() + ": database is locked"),
             qPrintable(err));
    QVERIFY2(out.contains("startup probe: message Ошибка | Не удалось запустить программу: Не удалось открыть "
                          "базу данных "
                          + home.db_path() + ": database is locked"),
             qPrintable(out));
    holder.release();
    QCOMPARE(file_bytes(home.db_path()), before);
}

QTEST_MAIN(FaultLockTest)
#include "fault_lock_test.moc"
