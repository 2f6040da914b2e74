// A fresh HOME for each test.
#include "support/test_home.h"

#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The server's admin session of this test process and the database it made for the process.
class TestServer
{
public:
    // Built on the first call and destroyed at the end of the process, when the destructor drops
    // the database. Later calls share the one admin session.
    static TestServer& get()
    {
        static TestServer server;
        return server;
    }

    // A failed connection ends the program in the constructor, so a session that is not null was
    // connected; null means the tests run on the file.
    bool active() const { return admin_ != nullptr; }
    const QString& uri() const { return uri_; }

    // Empties the database by replacing its public schema, which is less work than making the
    // database anew. The statements go out in one PQexec() and so form one transaction: if one
    // fails, none takes effect. The raised message level silences the notices of the cascade.
    // Without a server this does nothing.
    void reset()
    {
        if (!admin_)
            return;
        PGconn* c = PQconnectdb(uri_.toUtf8().constData());
        if (PQstatus(c) != CONNECTION_OK)
            qFatal("test server database: %s", PQerrorMessage(c));
        run(c, "SET client_min_messages = warning; DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public");
        PQfinish(c);
    }

    ~TestServer()
    {
        if (!admin_)
            return;
        // FORCE ends sessions still open on the database, which would otherwise make the server
        // refuse the drop. It is sent over the admin session, since a session cannot drop the
        // database it is connected to.
        run(admin_, ("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").constData());
        PQfinish(admin_);
    }

private:
    // Without the variable admin_ stays null and the connection string empty. The new database is
    // copied from template0 because the server accepts another encoding or locale only with that
    // template.
    TestServer()
    {
        if (!qEnvironmentVariableIsSet("KORVELLA_TEST_SERVER"))
            return;
        const QByteArray admin_uri = qgetenv("KORVELLA_TEST_SERVER");
        admin_ = PQconnectdb(admin_uri.constData());
        if (PQstatus(admin_) != CONNECTION_OK)
            qFatal("KORVELLA_TEST_SERVER: %s", PQerrorMessage(admin_));
        // The process id keeps test programs that run side by side on one server apart. Ids come
        // round again, so a database left under this name by a killed run is dropped first.
        name_ = "korvella_test_" + QByteArray::number(QCoreApplication::applicationPid());
        run(admin_, ("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)").constData());
        // Russian ICU order as the database's default: texts that sort right only by the default would sort
        // differently from the file here.
        run(admin_,
            ("CREATE DATABASE " + name_
             + " TEMPLATE template0 ENCODING 'UTF8' LOCALE_PROVIDER icu ICU_LOCALE 'ru-RU' LOCALE 'C.UTF-8'")
                .constData());
        // The same server, user and options, this database.
        QStringList parts;
        PQconninfoOption* const options = PQconninfo(admin_);
        for (PQconninfoOption* o = options; o && o->keyword; ++o) {
            // The options skipped here are either set anew below (dbname, sslmode, gssencmode) or
            // left out altogether (password, options). For process 4711 the string ends in
            // "dbname=korvella_test_4711 sslmode=disable gssencmode=disable".
            if (o->val && *o->val && qstrcmp(o->keyword, "dbname") != 0 && qstrcmp(o->keyword, "password") != 0
                && qstrcmp(o->keyword, "options") != 0 && qstrcmp(o->keyword, "sslmode") != 0
                && qstrcmp(o->keyword, "gssencmode") != 0)
                parts << QStringLiteral("%1='%2'").arg(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
        }
        PQconninfoFree(options);
        parts << QStringLiteral("dbname=%1").arg(QString::fromUtf8(name_));
        // A throw-away server on the loopback: no encryption to negotiate (and no TLS or Kerberos library
        // state left at exit for the leak checker of the sanitizer suite to weigh).
        parts << QStringLiteral("sslmode=disable gssencmode=disable");
        uri_ = parts.join(QLatin1Char(' '));
    }

    // Accepts statements with and without result rows. Anything else ends the test program, as no
    // test could go on without its database.
    static void run(PGconn* c, const char* sql)
    {
        PGresult* r = PQexec(c, sql);
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            qFatal("test server: %s: %s", sql, PQresultErrorMessage(r));
        PQclear(r);
    }

    PGconn* admin_ = nullptr;
    QByteArray name_;
    QString uri_;
};

} // namespace

bool testing_on_server()
{
    return TestServer::get().active();
}

QString test_server_uri()
{
    return TestServer::get().uri();
}

void reset_test_server()
{
    TestServer::get().reset();
}

// The store is forgotten before HOME changes, so the next db() builds one for the new folder. Only
// Default empties the server database; ServerAsItIs keeps its contents, and without a test server
// it uses the file like the others.
TestHome::TestHome(Backend backend)
    : old_home_(qgetenv("HOME"))
{
    DatabaseManager::reset_instance();
    qputenv("HOME", dir_.path().toUtf8());
    if (backend != Backend::File && testing_on_server()) {
        if (backend == Backend::Default)
            reset_test_server();
        qputenv("KORVELLA_SERVER", test_server_uri().toUtf8());
    } else {
        // A server configured for the user running the tests is not the tests' database.
        qunsetenv("KORVELLA_SERVER");
    }
}

// The store goes first: dir_ removes the folder after this body, when nothing should have files
// open there. KORVELLA_SERVER keeps its value until the next TestHome sets or clears it.
TestHome::~TestHome()
{
    DatabaseManager::reset_instance();
    clock_seam::use_real_clock();
    qputenv("HOME", old_home_);
}

QString TestHome::user_folder() const
{
    return QDir(dir_.path()).filePath(QStringLiteral("Documents/Корвелла"));
}

QString TestHome::db_path() const
{
    return QDir(user_folder()).filePath(QStringLiteral("data/korvella_data.db"));
}

DatabaseManager& TestHome::db()
{
    return DatabaseManager::instance();
}

// HOME and the files in it stay, so the next db() starts on the data already there.
void TestHome::restart_store()
{
    DatabaseManager::reset_instance();
}

// A missing file and an empty one give the same result; a test that cares has to check for the
// file itself.
QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void run_sql(const QString& db_path, const QString& sql, const QVariantList& params)
{
    Connection c(db_path);
    c.exec(sql, params);
}

QVariant scalar(const QString& db_path, const QString& sql, const QVariantList& params)
{
    Connection c(db_path);
    return c.scalar(sql, params);
}

// A table name cannot be bound as a parameter, so it is joined into the statement as it stands.
qint64 count_rows(const QString& db_path, const QString& table)
{
    return scalar(db_path, QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

// Runs several statements separated by semicolons and stops at the first that fails. The checks
// return from this function only: the test is marked as failed, but its caller goes on.
void run_raw_sql(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString why = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    // Checked last, because a failing check returns at once and the message and the connection
    // must be released by then.
    QVERIFY2(rc == SQLITE_OK, qPrintable(why));
}

void open_for_others(const QString& top)
{
#ifdef Q_OS_UNIX
    // The iterator yields only what lies below the top folder, so that one is changed on its own.
    // Files keep their modes.
    chmod(QFile::encodeName(top).constData(), 0755);
    QDirIterator it(top, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        chmod(QFile::encodeName(it.next()).constData(), 0755);
#else
    Q_UNUSED(top);
#endif
}

QMap<QString, QString> all_settings(DatabaseManager& db)
{
    Connection c(db.db_path());
    QMap<QString, QString> out;
    for (const Record& r : c.query(QStringLiteral("SELECT key, value FROM settings")))
        out.insert(r.text(QStringLiteral("key")), r.text(QStringLiteral("value")));
    return out;
}

ProgramRun run_program(const QString& program, const QString& home, const QStringList& arguments)
{
    QProcess p;
    // The copy includes what TestHome put into the environment, so the program opens the same
    // server database, or the file, as the test.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits for the killed process to be gone before p is destroyed.
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("timed out")};
    }
    // After a crash the exit code means nothing, so a test should look at crashed before status.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()),
            p.exitStatus() == QProcess::CrashExit};
}
