// Start-up over a database file, a data folder or a HOME that cannot serve: the process ends with
// status 1, the reason on the error stream and in a warning box "Ошибка", and the bad file is left
// byte for byte as it was. The real start-up runs as a process (startup_probe) with a HOME of its own.
// The tests run as root, whom permission bits do not stop: the situations either fail for root too
// (a folder below a plain file, a folder where the file should be) or run the probe as "nobody".
#include "store/connection.h"
#include "store/database_manager.h"
#include "support/test_home.h"

#include <SQLiteCpp/Database.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "store/database_manager.h"
#include "store/server_session.h"
#include "store/user_folders.h"
#include <QtTest>

#include <libpq-fe.h>

#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run
{
    int status;
    QString out;
    QString err;
};

constexpr int kNobody = 65534;

// Whether every folder above the path lets others pass (mode o+x).
bool reachable_by_others(const QString& path)
{
    for (QFileInfo folder(QFileInfo(path).absolutePath());; folder = QFileInfo(folder.absolutePath())) {
        if (!(folder.permissions() & QFile::ExeOther))
            return false;
        if (folder.isRoot())
            return true;
    }
}

// The probe as "nobody" can run it: the build may lie in a folder other users cannot enter (a clone in
// /root, or under a folder of mode 0700), so a copy of it, with a "modules" folder of its own, goes into
// a temporary folder open to all. Empty, with the reason in `why`, when there is none such.
QString probe_for_others(QString* why)
{
    static QTemporaryDir folder(QDir::tempPath() + "/korvella_probe_XXXXXX");
    static const QString probe = [] {
        const QString copy = folder.filePath("startup_probe");
        if (!folder.isValid() || !QFile::copy(STARTUP_PROBE, copy) || !QDir().mkpath(folder.filePath("modules")))
            return QString();
        open_for_others(folder.path());
        return copy;
    }();
    if (probe.isEmpty() || !reachable_by_others(probe)) {
        *why = QString("no folder the user nobody can enter to run the program from (%1)").arg(QDir::tempPath());
        return QString();
    }
    return probe;
}

// The probe with its message boxes printed; as "nobody" when asked (and when the test runs as root).
Run run_probe(const QString& home, bool as_nobody = false, const QStringList& more_args = {},
              const QMap<QString, QString>& more_env = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("XDG_RUNTIME_DIR");
    env.remove("KORVELLA_SERVER");
    for (auto it = more_env.constBegin(); it != more_env.constEnd(); ++it) {
        if (it.value().isNull())
            env.remove(it.key()); // a null value: the variable is not set for the probe
        else
            env.insert(it.key(), it.value());
    }
    p.setProcessEnvironment(env);
    QStringList args = QStringList {"--record-messages"} + more_args;
    if (as_nobody && geteuid() == 0) {
        QString why;
        const QString probe = probe_for_others(&why);
        if (probe.isEmpty())
            return {-2, QString(), why};
        p.start("setpriv", QStringList {"--reuid=65534", "--regid=65534", "--clear-groups", "--", probe} + args);
    } else {
        p.start(STARTUP_PROBE, args);
    }
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), "timed out"};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Opens the way to a folder for another user: every folder from the temporary one down may be entered.
// The log folder is the one folder "nobody" may write in: the start gets past its log to the store.
void give_logs_to_nobody(TestHome& home)
{
    const QString logs = home.user_folder() + "/logs";
    QDir().mkpath(logs);
    open_for_others(home.path());
    if (geteuid() == 0)
        QVERIFY(chown(QFile::encodeName(logs).constData(), kNobody, kNobody) == 0);
}

// A database as a few months of work leave it: the program's file with enough rows to fill many pages.
void make_worked_file(TestHome& home)
{
    home.db();
    home.restart_store();
    Connection c(home.db_path());
    c.begin();
    for (int i = 0; i < 300; ++i) {
        c.exec("INSERT INTO incomes (date, income_type, amount, description) VALUES (?, ?, ?, ?)",
               {"2025-03-01", "Наработка ТС", 1000.0 + i, QString("рейс № %1 по договору перевозки").arg(i)});
    }
    c.commit();
}

using Setup = std::function<void(TestHome&)>;

// A login of its own with a password, and a database it owns, on the throw-away cluster the suite runs
// beside (KORVELLA_TEST_SERVER_URI, set by scripts/test.sh); both gone with this object.
class PasswordSeat
{
public:
    static constexpr const char* password = "seat-secret-4711";

    PasswordSeat()
    {
        const QByteArray admin_uri = qEnvironmentVariableIsSet("KORVELLA_TEST_SERVER_URI")
            ? qgetenv("KORVELLA_TEST_SERVER_URI")
            : qgetenv("KORVELLA_TEST_SERVER");
        if (admin_uri.isEmpty())
            return;
        admin_ = PQconnectdb(admin_uri.constData());
        if (PQstatus(admin_) != CONNECTION_OK)
            qFatal("test server: %s", PQerrorMessage(admin_));
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
        user_ = "korvella_seat_" + pid;
        database_ = "korvella_seat_db_" + pid;
        drop();
        run("CREATE ROLE " + user_ + " LOGIN PASSWORD '" + password + "'");
        run("CREATE DATABASE " + database_ + " OWNER " + user_ + " TEMPLATE template0 ENCODING 'UTF8'");
        uri_ = QStringLiteral("postgresql://%1@%2:%3/%4?sslmode=disable")
                   .arg(QString::fromLatin1(user_), QString::fromUtf8(PQhost(admin_)),
                        QString::fromUtf8(PQport(admin_)), QString::fromLatin1(database_));
    }
    ~PasswordSeat()
    {
        if (!admin_)
            return;
        drop();
        PQfinish(admin_);
    }

    bool active() const { return admin_ != nullptr; }
    QString uri() const { return uri_; }
    QString user() const { return QString::fromLatin1(user_); }
    QString host() const { return QString::fromUtf8(PQhost(admin_)); }
    // Tables the program made in the seat's database.
    int tables() const
    {
        PGconn* c = PQconnectdb(("dbname=" + database_).constData()); // as the admin, the same server
        PGresult* r = PQexec(c, "SELECT COUNT(*) FROM pg_tables WHERE schemaname = 'public'");
        const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        PQfinish(c);
        return n;
    }

private:
    void run(const QByteArray& sql)
    {
        PGresult* r = PQexec(admin_, sql.constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            qFatal("%s: %s", sql.constData(), PQerrorMessage(admin_));
        PQclear(r);
    }
    void drop()
    {
        run("SET client_min_messages = warning");
        run("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
        run("DROP ROLE IF EXISTS " + user_);
    }

    PGconn* admin_ = nullptr;
    QByteArray user_;
    QByteArray database_;
    QString uri_;
};

// Skips (fails on CI, where the suite always runs beside a server) when no test server runs.
#define NEED_TEST_CLUSTER(seat)                                                                                        \
    do {                                                                                                               \
        if (!(seat).active()) {                                                                                        \
            if (qgetenv("CI") == "true")                                                                               \
                QFAIL("no PostgreSQL test server (KORVELLA_TEST_SERVER_URI is not set)");                              \
            QSKIP("needs a PostgreSQL test server; scripts/test.sh starts one with pg_virtualenv");                    \
        }                                                                                                              \
    } while (false)

} // namespace

Q_DECLARE_METATYPE(Setup)

class FaultStartupTest : public QObject
{
    Q_OBJECT

private slots:
    void refused_start_keeps_the_file_data();
    void refused_start_keeps_the_file();
    void zero_length_file_is_a_new_database();
    void read_only_complete_file_starts_unchanged();
    void start_beside_a_writer();
    void box_on_a_real_display_data();
    void box_on_a_real_display();
    void unreachable_server_stops_the_start_data();
    void unreachable_server_stops_the_start();
    void server_choice_order();
    void server_uri_shown_without_password_data();
    void server_uri_shown_without_password();
    void password_box_at_start_data();
    void password_box_at_start();
    void typed_password_serves_every_session();
};

void FaultStartupTest::unreachable_server_stops_the_start_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("host");
    // Port 1 of the loopback: nothing listens there.
    QTest::newRow("--server URI") << QStringList {"--server", "postgresql://office@127.0.0.1:1/korvella"} << ""
                                  << "127.0.0.1";
    QTest::newRow("--server=URI") << QStringList {"--server=postgresql://office:secret@127.0.0.2:1/korvella"} << ""
                                  << "127.0.0.2";
    QTest::newRow("KORVELLA_SERVER") << QStringList {} << "host=127.0.0.3 port=1 dbname=korvella"
                                     << "127.0.0.3";
}

void FaultStartupTest::unreachable_server_stops_the_start()
{
    QFETCH(QStringList, args);
    QFETCH(QString, environment);
    QFETCH(QString, host);
    TestHome home;
    QMap<QString, QString> env;
    if (!environment.isEmpty())
        env.insert("KORVELLA_SERVER", environment);
    const Run run = run_probe(home.path(), false, args, env);
    QCOMPARE(run.status, 1);
    const QString expected = "Не удалось подключиться к серверу " + host + ": ";
    const QStringList boxes = run.out.split('\n').filter("startup probe: message ");
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("startup probe: message Ошибка | " + expected), qPrintable(boxes[0]));
    QVERIFY2(boxes[0].size() > QString("startup probe: message Ошибка | " + expected).size() + 5, qPrintable(boxes[0]));
    QVERIFY2(run.err.contains(expected), qPrintable(run.err));
    QVERIFY2(!run.err.contains("window ready"), qPrintable(run.err));
    // The log names the server, never its password; no local file was made in its place.
    const QString log = QString::fromUtf8(file_bytes(home.user_folder() + "/logs/korvella.log"));
    QVERIFY2(log.contains(host), qPrintable(log));
    QVERIFY2(!log.contains("secret") && !run.err.contains("secret") && !run.out.contains("secret"), qPrintable(log));
    QVERIFY(!QFileInfo::exists(home.db_path()));
}

void FaultStartupTest::server_choice_order()
{
    TestHome home;
    make_folder(user_folder());
    QFile config(server_config_path());
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("# the office server\nserver = postgresql://office@db.local/korvella\n");
    config.close();
    QCOMPARE(DatabaseManager::server_choice().uri, QString("postgresql://office@db.local/korvella"));
    QCOMPARE(DatabaseManager::server_choice().source, server_config_path());
    qputenv("KORVELLA_SERVER", "host=env.local");
    QCOMPARE(DatabaseManager::server_choice().uri, QString("host=env.local"));
    DatabaseManager::set_server_uri("postgresql://cli.local/k");
    QCOMPARE(DatabaseManager::server_choice().uri, QString("postgresql://cli.local/k"));
    QCOMPARE(DatabaseManager::server_choice().source, QString("--server"));
    DatabaseManager::set_server_uri(QString());
    qunsetenv("KORVELLA_SERVER");
    QFile::remove(server_config_path());
    QCOMPARE(DatabaseManager::server_choice().uri, QString()); // none: the local file
}

void FaultStartupTest::server_uri_shown_without_password_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("shown");
    QTest::newRow("user and password") << "postgresql://office:s3cr%40t@db:5432/korvella?sslmode=verify-full"
                                       << "postgresql://office:***@db:5432/korvella?sslmode=verify-full";
    QTest::newRow("password parameter") << "postgres://office@db/korvella?sslmode=require&password=s3cret"
                                        << "postgres://office@db/korvella?sslmode=require&password=***";
    QTest::newRow("key=value") << "host=db user=office password='se cret' dbname=korvella"
                               << "host=db user=office password=*** dbname=korvella";
    QTest::newRow("no password") << "postgresql://office@db/korvella"
                                 << "postgresql://office@db/korvella";
}

void FaultStartupTest::server_uri_shown_without_password()
{
    QFETCH(QString, uri);
    QFETCH(QString, shown);
    QCOMPARE(ServerSession::redacted(uri), shown);
}

void FaultStartupTest::refused_start_keeps_the_file_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("home_below"); // HOME inside the test's one: "" for the test's HOME itself
    QTest::addColumn<bool>("as_nobody");
    QTest::addColumn<QString>("reason");

    QTest::newRow("not a database") << Setup([](TestHome& h) {
        write_file(h.db_path(), QByteArray("Путевые листы за март\n").repeated(200));
    }) << QString() << false << "file is not a database";
    QTest::newRow("truncated") << Setup([](TestHome& h) {
        make_worked_file(h);
        const QByteArray whole = file_bytes(h.db_path());
        write_file(h.db_path(), whole.left(whole.size() / 2));
    }) << QString() << false << "database disk image is malformed";
    QTest::newRow("header only") << Setup([](TestHome& h) {
        make_worked_file(h);
        write_file(h.db_path(), file_bytes(h.db_path()).left(100));
    }) << QString() << false << "database disk image is malformed";
    QTest::newRow("older layout")
        << Setup([](TestHome& h) {
               QDir().mkpath(QFileInfo(h.db_path()).absolutePath());
               Connection c(h.db_path());
               c.exec(
                   "CREATE TABLE vehicles (id INTEGER PRIMARY KEY AUTOINCREMENT, license_plate TEXT NOT NULL UNIQUE, "
                   "brand TEXT NOT NULL, model TEXT NOT NULL, driver_id INTEGER, current_mileage INTEGER DEFAULT 0, "
                   "notes TEXT, is_active INTEGER DEFAULT 1, created_at TIMESTAMP, updated_at TIMESTAMP, "
                   "year INTEGER, category TEXT, engine_type TEXT, engine_volume REAL, engine_power INTEGER, "
                   "max_weight INTEGER, empty_weight INTEGER, color TEXT, country TEXT, tachograph_date TEXT, "
                   "osago_date TEXT, inspection_date TEXT)");
               c.exec("INSERT INTO vehicles (license_plate, brand, model) VALUES ('А001АА77', 'MAN', 'TGS')");
               c.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT)");
           })
        << QString() << false
        << "в таблицах базы данных нет столбцов, нужных программе: vehicles.vin, vehicles.platon_device_date, "
           "settings.updated_at. Файл оставлен без изменений.";
    QTest::newRow("database file is a folder") << Setup([](TestHome& h) { QDir().mkpath(h.db_path() + "/журнал"); })
                                               << QString() << false << "unable to open database file";
    QTest::newRow("data folder is a file")
        << Setup([](TestHome& h) { write_file(h.user_folder() + "/data", "не папка"); }) << QString() << false
        << "Не удалось создать папку";
    QTest::newRow("HOME below a file") << Setup([](TestHome& h) { write_file(h.path() + "/plain", "не папка"); })
                                       << "plain/home" << false << "Не удалось создать папку";
    // Permission bits, for a user they bind.
    QTest::newRow("data folder read-only, no file") << Setup([](TestHome& h) {
        for (const char* sub : {"backups", "exports", "logs", "data"})
            QDir().mkpath(h.user_folder() + "/" + sub);
        give_logs_to_nobody(h);
        chmod(QFile::encodeName(h.user_folder() + "/data").constData(), 0555);
    }) << QString() << true << "unable to open database file";
    QTest::newRow("HOME read-only") << Setup([](TestHome& h) {
        open_for_others(h.path());
        chmod(QFile::encodeName(h.path()).constData(), 0555);
    }) << QString() << true << "Не удалось создать папку";
}

void FaultStartupTest::refused_start_keeps_the_file()
{
    QFETCH(Setup, setup);
    QFETCH(QString, home_below);
    QFETCH(bool, as_nobody);
    QFETCH(QString, reason);

    TestHome home;
    setup(home);
    home.restart_store();
    const bool had_file = QFileInfo(home.db_path()).isFile();
    const QByteArray before = file_bytes(home.db_path());

    const Run run = run_probe(home_below.isEmpty() ? home.path() : home.path() + "/" + home_below, as_nobody);
    chmod(QFile::encodeName(home.path()).constData(), 0755); // so the temporary folder can go
    if (run.status == -2)
        QSKIP(qPrintable(run.err));

    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    if (reason.contains("database") || reason.contains("базы данных"))
        QVERIFY2(run.err.contains("Не удалось открыть базу данных " + home.db_path()), qPrintable(run.err));
    // The one box, with the reason.
    const QStringList boxes = run.out.split('\n').filter("startup probe: message ");
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith("startup probe: message Ошибка | Не удалось запустить программу: "),
             qPrintable(boxes[0]));
    QVERIFY2(boxes[0].contains(reason), qPrintable(boxes[0]));
    QVERIFY2(!run.err.contains("window ready"), qPrintable(run.err));

    if (had_file) {
        QCOMPARE(file_bytes(home.db_path()), before);
        QVERIFY(!QFileInfo::exists(home.db_path() + "-journal"));
    }
}

void FaultStartupTest::zero_length_file_is_a_new_database()
{
    // SQLite reads an empty file as an empty database: there is nothing in it to keep, so the program
    // starts on it as on a new file.
    TestHome home;
    write_file(home.db_path(), QByteArray());
    const Run run = run_probe(home.path());
    QCOMPARE(run.status, 0);
    QVERIFY(!run.out.contains("startup probe: message"));
    home.restart_store();
    QCOMPARE(home.db().get_infrastructure_categories().size(), 81);
    QCOMPARE(home.db().get_setting("theme", "?"), QString("light"));
}

void FaultStartupTest::read_only_complete_file_starts_unchanged()
{
    // A complete file the user may only read, in a folder the user may not write: the program opens for
    // viewing and writes nothing (a start on a complete file changes no byte).
    TestHome home;
    make_worked_file(home);
    const QByteArray before = file_bytes(home.db_path());
    give_logs_to_nobody(home);
    chmod(QFile::encodeName(home.db_path()).constData(), 0444);
    chmod(QFile::encodeName(home.user_folder() + "/data").constData(), 0555);

    const Run run = run_probe(home.path(), true);
    chmod(QFile::encodeName(home.user_folder() + "/data").constData(), 0755);
    if (run.status == -2)
        QSKIP(qPrintable(run.err));
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains("startup probe: window ready"), qPrintable(run.err));
    QVERIFY2(run.out.split('\n').filter("startup probe: message").isEmpty(), qPrintable(run.out));
    QCOMPARE(file_bytes(home.db_path()), before);
}

void FaultStartupTest::start_beside_a_writer()
{
    // Another program in the middle of a write (its lock lets others read): a start only reads a complete
    // file, so it opens at once instead of waiting for the lock and failing.
    TestHome home;
    home.db();
    home.restart_store();
    SQLite::Database other(home.db_path().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN IMMEDIATE; INSERT INTO taxes (date, tax_type, amount) VALUES ('2025-03-01', 'НДС', 1)");
    const Run run = run_probe(home.path());
    other.exec("ROLLBACK");
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.contains("startup probe: window ready"), qPrintable(run.err));
}

void FaultStartupTest::box_on_a_real_display_data()
{
    QTest::addColumn<QString>("home_below");
    QTest::addColumn<QString>("reason");
    QTest::newRow("before the application object") << "plain/home"
                                                   << "Не удалось создать папку";
    QTest::newRow("after it") << ""
                              << "file is not a database";
}

void FaultStartupTest::box_on_a_real_display()
{
    // The program itself, on a virtual display: the box is a real window titled "Ошибка", the process
    // waits for it to be answered and then ends with status 1. The start is repeated on one display: a
    // box that has to connect to the display a second time fails only now and then (an abort, no box).
    QFETCH(QString, home_below);
    QFETCH(QString, reason);
#ifdef KORVELLA_SANITIZED_BUILD
    QSKIP("the X display's own libraries are not clean under the sanitizers");
#endif
    const QString xvfb_run = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb_run.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
        QSKIP("needs xvfb-run and xdotool");
    constexpr int starts = 16;
    TestHome home;
    write_file(home.path() + "/plain", "не папка");
    write_file(home.db_path(), "не база данных");
    const QString script = QString("for i in $(seq %1); do\n"
                                   "  \"$0\" 2>>\"$1\" & pid=$!\n"
                                   "  box=$(timeout 30 xdotool search --sync --name '^Ошибка$' | head -1)\n"
                                   "  echo \"box: $box\"\n"
                                   "  [ -n \"$box\" ] && xdotool windowfocus --sync \"$box\" key Return\n"
                                   "  wait $pid; echo \"status: $?\"\n"
                                   "done\n")
                               .arg(starts);
    const QString err_file = home.path() + "/stderr.txt";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home_below.isEmpty() ? home.path() : home.path() + "/" + home_below);
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(xvfb_run, {"-a", "sh", "-c", script, KORVELLA_EXE, err_file});
    QVERIFY(p.waitForFinished(starts * 40000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(out.count(QRegularExpression("box: \\d+\n")), starts);
    QCOMPARE(out.count("status: 1\n"), starts);
    QCOMPARE(QString::fromUtf8(file_bytes(err_file)).count(reason), starts);
}

void FaultStartupTest::password_box_at_start_data()
{
    QTest::addColumn<QStringList>("answer"); // the probe's options for the password box
    QTest::addColumn<bool>("from_config"); // the server named in server.conf rather than on the command line
    QTest::addColumn<QString>("failure"); // in the "Ошибка" box; empty: the program starts on the server
    QTest::newRow("a wrong password") << QStringList {"--password-answer", "wrong-secret-0815"} << false
                                      << "password authentication failed";
    QTest::newRow("the box cancelled") << QStringList {"--password-cancel"} << false << "пароль не введён";
    QTest::newRow("the right password, the server in server.conf")
        << QStringList {"--password-answer", PasswordSeat::password} << true << QString();
}

void FaultStartupTest::password_box_at_start()
{
    QFETCH(QStringList, answer);
    QFETCH(bool, from_config);
    QFETCH(QString, failure);
    PasswordSeat seat;
    NEED_TEST_CLUSTER(seat);
    TestHome home(TestHome::Backend::File);
    QStringList args = answer;
    const QString config = home.user_folder() + "/server.conf";
    if (from_config) {
        QDir().mkpath(home.user_folder());
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("server = " + seat.uri().toUtf8() + "\n");
    } else {
        args << "--server" << seat.uri();
    }
    // Neither PGPASSWORD nor ~/.pgpass (HOME is the test's) gives the password: the program asks for it.
    const Run run = run_probe(home.path(), false, args, {{"PGPASSWORD", QString()}, {"PGPASSFILE", QString()}});

    const QStringList asked = run.out.split('\n').filter("startup probe: password ");
    QCOMPARE(asked,
             QStringList {"startup probe: password Пароль для сервера | Пароль пользователя " + seat.user()
                          + " на сервере " + seat.host() + ":"});
    const QStringList boxes = run.out.split('\n').filter("startup probe: message ");
    if (failure.isEmpty()) {
        QCOMPARE(run.status, 0);
        QCOMPARE(boxes.filter("Ошибка"), QStringList());
        QVERIFY2(run.err.contains("window ready"), qPrintable(run.err));
        QVERIFY(seat.tables() > 10); // the program made its tables on the server
    } else {
        QCOMPARE(run.status, 1);
        QCOMPARE(boxes.size(), 1);
        const QString expected
            = "startup probe: message Ошибка | Не удалось подключиться к серверу " + seat.host() + ": ";
        QVERIFY2(boxes[0].startsWith(expected) && boxes[0].contains(failure), qPrintable(boxes[0]));
        QCOMPARE(seat.tables(), 0);
    }
    // The password typed is kept in memory only: not in the log, the configuration file or the output.
    const QString typed = answer.value(1);
    if (!typed.isEmpty()) {
        const QByteArray log = file_bytes(home.user_folder() + "/logs/korvella.log");
        QVERIFY(!log.isEmpty());
        QVERIFY2(!log.contains(typed.toUtf8()), log.constData());
        QVERIFY(!file_bytes(config).contains(typed.toUtf8()));
        QVERIFY(!run.err.contains(typed) && !run.out.split('\n').filter("message").join('\n').contains(typed));
    }
    QVERIFY(!QFileInfo::exists(home.db_path())); // no local file in the server's place
}

void FaultStartupTest::typed_password_serves_every_session()
{
    // The password typed once at start opens every later session on that server (the copy routine's, the
    // day's backup on its own thread) without a second box; a wrong one is not kept.
    PasswordSeat seat;
    NEED_TEST_CLUSTER(seat);
    const QByteArray pgpassword = qgetenv("PGPASSWORD");
    qunsetenv("PGPASSWORD");
    QStringList answers {"wrong-secret-0815", PasswordSeat::password};
    int asked = 0;
    ServerSession::set_password_prompt([&](const QString&, const QString&) -> std::optional<QString> {
        ++asked;
        return answers.isEmpty() ? std::nullopt : std::optional<QString>(answers.takeFirst());
    });
    const auto restore = qScopeGuard([&] {
        ServerSession::set_password_prompt({});
        qputenv("PGPASSWORD", pgpassword);
    });
    QVERIFY_EXCEPTION_THROWN(ServerSession wrong(seat.uri()), ServerError);
    QCOMPARE(asked, 1);
    ServerSession first(seat.uri()); // asked again: the wrong one was not kept
    QCOMPARE(asked, 2);
    ServerSession second(seat.uri());
    QCOMPARE(asked, 2);
    QString on_thread;
    QString other_on_thread;
    std::thread copy_thread([&] {
        try {
            ServerSession same(seat.uri());
            on_thread = "open";
        } catch (const std::exception& e) {
            on_thread = QString::fromUtf8(e.what());
        }
        // A server this process has no password for: refused there, never a box from this thread.
        try {
            ServerSession other(seat.uri() + "&application_name=other");
            other_on_thread = "open";
        } catch (const std::exception& e) {
            other_on_thread = QString::fromUtf8(e.what());
        }
    });
    copy_thread.join();
    QCOMPARE(on_thread, QString("open"));
    QVERIFY2(other_on_thread.contains("password"), qPrintable(other_on_thread));
    QCOMPARE(asked, 2);
}

QTEST_MAIN(FaultStartupTest)
#include "fault_startup_test.moc"
