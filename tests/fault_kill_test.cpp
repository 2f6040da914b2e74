// A writer killed with SIGKILL in the middle of its work: whatever moment the kill hits, the file is
// sound afterwards, every operation that changes several tables is there whole or not at all, and
// every operation the writer saw committed is kept. The writer is kill_writer, run again and again
// over one file. KORVELLA_KILL_TRIALS sets the number of kills (a longer run than the suite's).
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <chrono>
#include <random>
#include <thread>

#include <signal.h>

namespace {

constexpr int kSuiteTrials = 40;

int trials()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KORVELLA_KILL_TRIALS", &ok);
    return ok && n > 0 ? n : kSuiteTrials;
}

// What a second look at the file finds wrong, one line per broken rule; empty when all hold.
QStringList broken_rules(const QString& db_path, const QString& last_committed)
{
    if (testing_on_server())
        DatabaseManager::instance(); // the store's path names the server (which rolled back the killed session)
    Connection c(db_path); // opening rolls back what a killed writer left in its journal
    QStringList broken;
    const auto count
        = [&](const QString& sql, const QVariantList& params = {}) { return c.scalar(sql, params).toLongLong(); };
    const QString integrity = c.scalar("PRAGMA integrity_check").toString();
    if (integrity != "ok")
        broken << "integrity_check: " + integrity;
    if (!c.query("PRAGMA foreign_key_check").isEmpty())
        broken << "foreign_key_check finds rows without their parent";
    // add_vehicle with a driver: the vehicle and its assignment together. (The file has no index on the
    // assignment's vehicle: the queries join grouped lists, so a long run's file is still checked quickly.)
    if (const qint64 n = count("SELECT COUNT(*) FROM vehicles v LEFT JOIN (SELECT vehicle_id, COUNT(*) AS n "
                               "FROM driver_vehicle_assignment GROUP BY vehicle_id) a ON a.vehicle_id = v.id "
                               "WHERE a.n IS NOT 1"))
        broken << QString("%1 vehicles without exactly one assignment").arg(n);
    // The vehicle's driver is the driver of its open assignment, and no driver without one.
    if (const qint64 n
        = count("SELECT COUNT(*) FROM vehicles v JOIN driver_vehicle_assignment a ON a.vehicle_id = v.id "
                "WHERE (a.unassignment_date IS NULL) != (v.driver_id IS NOT NULL) "
                "OR v.driver_id IS NOT a.driver_id AND v.driver_id IS NOT NULL"))
        broken << QString("%1 vehicles whose driver_id disagrees with the assignment").arg(n);
    // delete_driver: a driver who has left has no open assignment and drives nothing.
    if (const qint64 n = count("SELECT COUNT(*) FROM drivers WHERE is_active = 0 AND id IN ("
                               "SELECT driver_id FROM driver_vehicle_assignment WHERE unassignment_date IS NULL "
                               "UNION SELECT driver_id FROM vehicles WHERE driver_id IS NOT NULL)"))
        broken << QString("%1 deleted drivers still on a vehicle").arg(n);
    // set_settings: the eight keys of one save together.
    if (count("SELECT COUNT(*) FROM settings") != 8
        || count("SELECT COUNT(DISTINCT value) FROM settings WHERE value LIKE 'поколение %'") > 1
        || !QList<qint64> {0, 8}.contains(count("SELECT COUNT(*) FROM settings WHERE value LIKE 'поколение %'")))
        broken << "the settings of one save are not all of one save";

    // Nothing the writer saw committed is lost.
    const QStringList last = last_committed.split(' ');
    if (last.size() == 3) {
        const QString& what = last[1];
        const QString& key = last[2];
        bool kept = true;
        if (what == "driver")
            kept = count("SELECT COUNT(*) FROM drivers WHERE driver_license = ?", {key}) == 1;
        else if (what == "vehicle")
            kept = count("SELECT COUNT(*) FROM vehicles WHERE license_plate = ?", {key}) == 1;
        else if (what == "assignment-closed" || what == "assignment-opened")
            kept = count("SELECT COUNT(*) FROM driver_vehicle_assignment WHERE id = ?", {key.toLongLong()}) == 1;
        else if (what == "driver-deleted")
            kept = count("SELECT is_active FROM drivers WHERE id = ?", {key.toLongLong()}) == 0;
        else if (what == "settings")
            kept = count("SELECT CAST(substr(value, 11) AS INTEGER) FROM settings WHERE key = 'theme'")
                >= key.toLongLong();
        if (!kept)
            broken << "lost a committed change: " + last_committed;
    }
    return broken;
}

} // namespace

class FaultKillTest : public QObject
{
    Q_OBJECT

private slots:
    void killed_writer_leaves_whole_operations();
};

void FaultKillTest::killed_writer_leaves_whole_operations()
{
    TestHome home;
    home.db();
    home.restart_store();

    const int n = trials();
    const unsigned seed = std::random_device {}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 30000);
    int hot_journals = 0;
    int committed_ops = 0;
    int violations = 0;
    QElapsedTimer timer;
    timer.start();
    for (int trial = 0; trial < n; ++trial) {
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        writer.setProcessEnvironment(env);
        writer.start(KILL_WRITER, QStringList());
        QVERIFY(writer.waitForStarted());
        while (!writer.canReadLine() && writer.state() == QProcess::Running)
            writer.waitForReadyRead(5000);
        QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random))); // the random moment
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(5000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

        const QStringList lines = QString::fromUtf8(writer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        committed_ops += lines.size();
        if (QFileInfo(home.db_path() + "-journal").size() > 0)
            ++hot_journals; // the kill came in the middle of a transaction
        const QStringList broken = broken_rules(home.db_path(), lines.isEmpty() ? QString() : lines.last());
        if (!broken.isEmpty()) {
            ++violations;
            qWarning("trial %d (seed %u): %s", trial, seed, qPrintable(broken.join("; ")));
        }
    }
    qInfo("%d kills in %lld ms (seed %u): %d operations committed, %d kills mid-transaction, %d with broken rules", n,
          static_cast<long long>(timer.elapsed()), seed, committed_ops, hot_journals, violations);
    QCOMPARE(violations, 0);
    QVERIFY(committed_ops > 0);
}

QTEST_MAIN(FaultKillTest)
#include "fault_kill_test.moc"
