// A fresh HOME for each test: a temporary folder, the one DatabaseManager forgotten before and after,
// and the real clock restored afterwards (a time fixed before it is made stays fixed). Create one at the start of each
// test function (or in init()).
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <QVariantList>

class DatabaseManager;

class TestHome
{
public:
    // Default: the file, or the server when the tests run against one (emptied first); File: the file in
    // any case; ServerAsItIs: the test server's database as the test left it.
    enum class Backend { Default, File, ServerAsItIs };
    explicit TestHome(Backend backend = Backend::Default);
    ~TestHome();

    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString path() const { return dir_.path(); }
    // Documents/Корвелла inside this HOME.
    QString user_folder() const;
    QString db_path() const;
    // The store for this HOME (built on first use).
    DatabaseManager& db();
    // Forgets the store, as a new start of the program would.
    void restart_store();

private:
    QTemporaryDir dir_;
    QByteArray old_home_;
};

// The test runs against a server (KORVELLA_TEST_SERVER names one: scripts/test.sh sets it inside a throw-away
// cluster); every TestHome then starts on an empty server database of its own process, whose default
// collation is deliberately not C (the program's texts must still sort as on the file).
bool testing_on_server();
// Skips the rest of the test function on a server, for what only the file has (its bytes, its locks, its
// folder's permissions).
#define SKIP_ON_SERVER(why)                                                                                            \
    do {                                                                                                               \
        if (testing_on_server())                                                                                       \
            QSKIP("only the local file: " why);                                                                        \
    } while (false)
// The connection string of this process's server test database (empty on the file).
QString test_server_uri();
// Empties the server test database (every table, sequence, function of the program gone).
void reset_test_server();

// The bytes of a file; empty when it cannot be read.
QByteArray file_bytes(const QString& path);

// Straight on the file, each on a connection of its own, past the store's operations: a statement run
// for its changes, the first value of a query, and the number of rows of a table.
void run_sql(const QString& db_path, const QString& sql, const QVariantList& params = {});
QVariant scalar(const QString& db_path, const QString& sql, const QVariantList& params = {});
qint64 count_rows(const QString& db_path, const QString& table);
// Statements on a local file past the store's rules (foreign keys not enforced, no schema check), as another
// program or a damaged disk could leave a copy; the test fails with SQLite's reason when one is refused.
void run_raw_sql(const QString& path, const QString& sql);

// Lets every user enter and read the folder and all folders below it (mode 0755), so a test that
// drops its rights to another user reaches the files it means to.
void open_for_others(const QString& top);

// Every stored setting, key to value, read straight from the file.
QMap<QString, QString> all_settings(DatabaseManager& db);

// A program run to its end with this HOME, offscreen: its exit status and what it wrote (crashed: it
// ended by a signal). A run that does not end within a minute is killed and reported with status -1
// and "timed out".
struct ProgramRun
{
    int status;
    QString out;
    QString err;
    bool crashed = false;
};
ProgramRun run_program(const QString& program, const QString& home, const QStringList& arguments = {});
