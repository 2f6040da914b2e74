// The office-scale benchmark. It generates years of a haulage fleet into a temporary home, then times
// what a user waits for (opening the store, every tab's first load, the overview, the events, the
// salaries, the main window up to the start-up notice, the analytics module's figures, the service schedule's list)
// as medians of several runs after a warm-up. Beside each figure it times the work SQLite itself cannot avoid: the
// same statements, run once through SQLite's C API, stepping every row and reading every column, nothing else.
//
//   korvella-bench [--quick] [--json FILE]    measure and print (--quick: a small file, seconds)
//   korvella-bench --scale N                  an office N times the ten-year one (N decades back)
//   korvella-bench --home DIR                 measure a copy of DIR's database instead of a generated one
//   korvella-bench --only TEXT --runs N       only the figures whose names contain TEXT; N timed runs each
//   korvella-bench --skip TEXT,TEXT           leave out the figures whose names contain one of the texts
//   korvella-bench --show-statements          each figure's bare statements to the error stream, as run (on a
//                                             server with the milliseconds of one run of each)
//   korvella-bench --generate-only HOME       write the ten-year database (or N times it) into HOME's user folder
//   korvella-bench --server URI               the same figures with the store on that server database (it must
//                                             hold no tables): the measured office is moved there first by the
//                                             program's checked copy, and beside each figure its statements,
//                                             as the store sent them, are sent bare through libpq on one open
//                                             connection; each figure's target ratio is printed beside it
//   korvella-bench --server-scratch URI       the same in a database made for the run on the server URI names
//                                             (its user may create databases), dropped at the end
//   korvella-bench --server-loaded URI        the same on a server database as it is (one an earlier --server
//                                             run loaded, kept): for measuring one figure again
//
// The real program is also started as a process of its own on the measured home, under the platform
// the benchmark was started under, and timed to its start-up notice, with the day's automatic copy
// already made and without it; beside it, the floor: bin/korvella-start-floor (the toolkit, the same
// fonts, twelve empty tabs and a message box) plus the start's statements run bare.
#include "app/features.h"
#include "app/main_window.h"
#include "app/record_tab.h"
#include "app/ui_seams.h"
#include "bench/office_data.h"
#include "bench/real_start.h"
#include "finance/ledger_tab.h"
#include "modules/analytics/fleet_figures.h"
#include "modules/schedule/schedule_list.h"
#include "modules/schedule/schedule_store.h"
#include "modules/waybills/fuel_report.h"
#include "modules/waybills/journal_dialog.h"
#include "modules/waybills/waybill_store.h"
#include "reports/pdf_layout.h"
#include "reports/pdf_preview_dialog.h"
#include "reports/report_dialog.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/database_transfer.h"
#include "store/server_session.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// ---- the statements a store operation runs ----

// One statement as the connection scope sent it to the server: the server's text and its parameters' texts
// (no value: none), or a text sent as a plain query.
struct Sent
{
    QByteArray sql;
    std::vector<std::optional<QByteArray>> values;
    bool plain = false;
};

// On the file, the statements as SQLite saw them (bound values written in); on a server, as they were sent.
struct Statements
{
    std::vector<std::string> file;
    std::vector<Sent> server;
};

bool capturing = false;
Statements captured;

// The store works on the server that --server names; its statements are then captured as sent there, and
// SQLite's own connections (a private table of rows, a local copy) are none of the store's statements.
bool on_server = false;
// The bare statements' own connection to that server, opened once, with the session settings of the store's.
std::unique_ptr<ServerSession> bare_server;

int trace_statement(unsigned, void*, void* statement, void*)
{
    if (!capturing || on_server)
        return 0;
    if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
        captured.file.emplace_back(sql);
        sqlite3_free(sql);
    }
    return 0;
}

// Transaction control: the store's way of running an operation, not the operation's statements.
bool transaction_control(const char* sql)
{
    for (const char* word : {"BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE"}) {
        if (qstrncmp(sql, word, qstrlen(word)) == 0)
            return true;
    }
    return false;
}

// What the store sends from the main thread (a copy made on a thread of its own runs under no figure).
void observe_server(const char* sql, int count, const char* const* values)
{
    if (!capturing || QThread::currentThread() != QCoreApplication::instance()->thread() || transaction_control(sql))
        return;
    Sent sent;
    sent.sql = sql;
    sent.plain = count < 0;
    for (int i = 0; i < count; ++i)
        sent.values.push_back(values[i] ? std::optional<QByteArray>(QByteArray(values[i])) : std::nullopt);
    captured.server.push_back(std::move(sent));
}

// Every connection of the process, the store's included, reports the statements it starts.
int watch_connection(sqlite3* db, const char**, const struct sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &trace_statement, nullptr);
    return SQLITE_OK;
}

Statements statements_of(const std::function<void()>& operation)
{
    captured = Statements();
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

// The same on the server: each statement sent on the bare connection with its parameters, every value of
// every row read. Returns the rows received.
qint64 run_bare_server(PGconn* conn, const std::vector<Sent>& statements)
{
    qint64 rows = 0;
    volatile int sink = 0;
    std::vector<const char*> values;
    for (const Sent& s : statements) {
        PGresult* r = nullptr;
        if (s.plain) {
            r = PQexec(conn, s.sql.constData());
        } else {
            values.clear();
            for (const auto& v : s.values)
                values.push_back(v ? v->constData() : nullptr);
            r = PQexecParams(conn, s.sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        }
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK) {
            const int n = PQntuples(r);
            const int columns = PQnfields(r);
            for (int row = 0; row < n; ++row) {
                for (int c = 0; c < columns; ++c) {
                    if (!PQgetisnull(r, row, c))
                        sink = sink + PQgetlength(r, row, c) + PQgetvalue(r, row, c)[0];
                }
            }
            rows += n;
        } else if (status != PGRES_COMMAND_OK) {
            if (++bare_failures <= 5)
                std::fprintf(stderr, "korvella-bench: bare statement failed: %s: %s\n", PQresultErrorMessage(r),
                             s.sql.left(200).constData());
        }
        PQclear(r);
    }
    return rows;
}

// The statements in one transaction, as the store runs them: BEGIN, then them, then COMMIT.
std::vector<Sent> in_one_transaction(std::vector<Sent> statements)
{
    Sent begin;
    begin.sql = "BEGIN ISOLATION LEVEL SERIALIZABLE";
    begin.plain = true;
    Sent commit;
    commit.sql = "COMMIT";
    commit.plain = true;
    statements.insert(statements.begin(), begin);
    statements.push_back(commit);
    return statements;
}

// What the bare connection runs for the statements the store sent: they themselves, in one transaction
// when a cursor among them needs one.
std::vector<Sent> bare_list(const std::vector<Sent>& statements)
{
    for (const Sent& s : statements) {
        if (s.sql.startsWith("DECLARE "))
            return in_one_transaction(statements);
    }
    return statements;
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

// On the server, the ratio each figure should stay within (0: reported only: a tab's or window's fill, a
// drawn report, the reference lines of the start).
double target_of(const QString& name)
{
    if (!on_server)
        return 0;
    if (name.startsWith(QLatin1String("main window: start to the notice")))
        return 1.5;
    if (name.startsWith(QLatin1String("tab: ")) || name.startsWith(QLatin1String("start: "))
        || name.startsWith(QLatin1String("report: PDF")) || name.startsWith(QLatin1String("preview: "))
        || name.contains(QLatin1String("window")))
        return 0;
    return 1.3;
}
QStringList missed_targets;
bool show_statements = false; // --show-statements: each figure's bare statements to the error stream
int met_targets = 0;

QStringList skipped; // the figures whose names contain one of these are left out

bool wanted(const QString& name)
{
    for (const QString& part : skipped) {
        if (name.contains(part))
            return false;
    }
    return only.isEmpty() || name.contains(only);
}

void report(const Figure& f)
{
    figures.push_back(f);
    const double ratio = f.sql_median_ms > 0 ? f.median_ms / f.sql_median_ms : 0.0;
    QString target;
    if (const double within = target_of(f.name); within > 0 && f.sql_median_ms > 0) {
        const bool met = ratio <= within;
        target = QStringLiteral("  (target %1: %2)").arg(within, 0, 'f', 1).arg(met ? "met" : "MISSED");
        if (met)
            ++met_targets;
        else
            missed_targets << f.name;
    }
    std::printf("%-44s %10.2f ms %9lld rows %10.2f ms  × %5.2f%s\n", qPrintable(f.name), f.median_ms,
                static_cast<long long>(f.rows), f.sql_median_ms, ratio, qPrintable(target));
    std::fflush(stdout);
}

// Times the bare statements that `operation` runs, against the database file at path, or on the server
// through the bare connection.
double bare_ms(const QString& path, const Statements& statements, qint64* rows = nullptr)
{
    if (show_statements) {
        for (const std::string& sql : statements.file)
            std::fprintf(stderr, "  %s\n", sql.c_str());
        for (const Sent& sent : bare_list(statements.server)) {
            QStringList values;
            for (const auto& v : sent.values)
                values << (v ? QStringLiteral("'%1'").arg(QString::fromUtf8(*v)) : QStringLiteral("NULL"));
            QElapsedTimer once;
            once.start();
            run_bare_server(bare_server->handle(), {sent});
            std::fprintf(stderr, "  %8.3f ms  %s%s\n", once.nsecsElapsed() / 1e6, sent.sql.constData(),
                         values.isEmpty() ? "" : qPrintable(QStringLiteral("  [%1]").arg(values.join(", "))));
        }
    }
    if (on_server) {
        const std::vector<Sent> bare = bare_list(statements.server);
        return time_ms([&] {
            const qint64 n = run_bare_server(bare_server->handle(), bare);
            if (rows)
                *rows = n;
        });
    }
    sqlite3* db = nullptr;
    // Opened as the store opens its connections (one thread, no serialized mutex).
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    const double ms = time_ms([&] {
        const qint64 n = run_bare(db, statements.file);
        if (rows)
            *rows = n;
    });
    sqlite3_close(db);
    return ms;
}

// One timed run of the bare statements, as bare_ms runs them (the connection opened and closed untimed).
double bare_run_ms(const QString& path, const Statements& statements, qint64* rows)
{
    QElapsedTimer t;
    if (on_server) {
        const std::vector<Sent> bare = bare_list(statements.server);
        t.start();
        *rows = run_bare_server(bare_server->handle(), bare);
        return t.nsecsElapsed() / 1e6;
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    t.start();
    *rows = run_bare(db, statements.file);
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
}

// The window's tab that holds `widget` made the current one, and shown.
void show_tab_of(MainWindow& window, const QWidget* widget)
{
    for (int i = 0; i < window.tab_widget->count(); ++i) {
        if (window.tab_widget->widget(i)->isAncestorOf(widget))
            window.tab_widget->setCurrentIndex(i);
    }
    QCoreApplication::processEvents();
}

// A store operation against its own statements.
void measure_store(const QString& name, const QString& db_path, const std::function<void()>& operation)
{
    if (!wanted(name))
        return;
    const Statements statements = statements_of(operation);
    Figure f;
    f.name = name;
    if (on_server) {
        // The operation and its bare statements in turn, run for run: the server is a process of its own
        // on a shared machine, and a change of its load then touches both alike.
        if (show_statements)
            bare_ms(db_path, statements);
        PGconn* bare = bare_server->handle();
        const std::vector<Sent> sent = bare_list(statements.server);
        operation();
        f.rows = run_bare_server(bare, sent);
        std::vector<double> store_samples;
        std::vector<double> bare_samples;
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            operation();
            store_samples.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            run_bare_server(bare, sent);
            bare_samples.push_back(t.nsecsElapsed() / 1e6);
        }
        f.median_ms = median(store_samples);
        f.sql_median_ms = median(bare_samples);
        report(f);
        return;
    }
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

// Makes the process's peak resident size its current one (Linux: 5 in clear_refs), so that a later
// VmHWM is the peak of what came after.
void reset_peak_memory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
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

QString database_of_home(const QString& home)
{
    return QDir(home).filePath(QStringLiteral("Documents/Корвелла/data/korvella_data.db"));
}

// Copies the database of an existing home into `to` (a new file) through SQLite's online backup, so
// the benchmark never writes into the measured home. Throws with the reason.
void copy_database(const QString& from, const QString& to)
{
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    QString failure;
    if (sqlite3_open_v2(from.toUtf8().constData(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        failure = QStringLiteral("%1: %2").arg(from, QString::fromUtf8(sqlite3_errmsg(source)));
    else if (sqlite3_open_v2(to.toUtf8().constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
             != SQLITE_OK)
        failure = QStringLiteral("%1: %2").arg(to, QString::fromUtf8(sqlite3_errmsg(target)));
    else if (sqlite3_backup* b = sqlite3_backup_init(target, "main", source, "main")) {
        if (sqlite3_backup_step(b, -1) != SQLITE_DONE)
            failure = QString::fromUtf8(sqlite3_errmsg(target));
        sqlite3_backup_finish(b);
    } else {
        failure = QString::fromUtf8(sqlite3_errmsg(target));
    }
    sqlite3_close(source);
    sqlite3_close(target);
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
}

// The first day of the measured ledgers: the earliest income or expense, or `fallback` when there is none.
QDate first_ledger_day(const QString& db_path, const QDate& fallback)
{
    sqlite3* db = nullptr;
    QDate first;
    if (sqlite3_open_v2(db_path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT MIN(d) FROM (SELECT MIN(date) AS d FROM incomes UNION ALL "
                               "SELECT MIN(date) FROM expenses)",
                               -1, &st, nullptr)
                == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            first = QDate::fromString(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                                      QStringLiteral("yyyy-MM-dd"));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return first.isValid() ? first : fallback;
}

// The automatic copies of the backups module in a home's backups folder (and what is left of an
// unfinished one).
QStringList automatic_copies(const QString& home)
{
    const QDir folder(QDir(home).filePath(QStringLiteral("Documents/Корвелла/backups")));
    QStringList found;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (name.startsWith(QStringLiteral("korvella_auto_")) || name.startsWith(QStringLiteral(".korvella_auto_")))
            found << folder.filePath(name);
    }
    return found;
}

bool has_finished_copy(const QString& home)
{
    for (const QString& path : automatic_copies(home)) {
        if (QFileInfo(path).fileName().startsWith(QStringLiteral("korvella_auto_"))
            && path.endsWith(QStringLiteral(".db")))
            return true;
    }
    return false;
}

// The real program started on the home, to its notice, with the day's copy made and without it (the
// module then makes it while the program runs), against the floor: the minimal window program plus
// the start's own statements run bare. Runs interleaved, so a change of the machine's load touches all.
void measure_real_starts(const QString& home, const QString& db_path, const QByteArray& platform,
                         const Statements& start_statements, const QString& server_uri)
{
    const QString bin = QCoreApplication::applicationDirPath();
    const QString program = bin + QStringLiteral("/korvella");
    const QString floor_program = bin + QStringLiteral("/korvella-start-floor");
    if (!QFileInfo(program).isExecutable() || !QFileInfo(floor_program).isExecutable()) {
        std::printf("start: %s or %s not built, real starts not measured\n", qPrintable(program),
                    qPrintable(floor_program));
        return;
    }
    QProcessEnvironment env = start_environment(home, platform);
    if (!server_uri.isEmpty())
        env.insert(QStringLiteral("KORVELLA_SERVER"), server_uri);
    const QString side = QDir(home).filePath(QStringLiteral("kept_copy"));
    QDir().mkpath(side);
    // The day's copy, made once by the program itself; put aside for the first starts of the day.
    if (!has_finished_copy(home) && !run_until(program, env, [&] { return has_finished_copy(home); }))
        std::printf("start: the program made no automatic copy\n");
    const auto put_aside = [&] {
        for (const QString& path : automatic_copies(home)) {
            const QString aside = QDir(side).filePath(QFileInfo(path).fileName());
            if (!QFile::rename(path, aside))
                QFile::remove(path);
        }
    };
    const auto bring_back = [&] {
        for (const QString& name : QDir(side).entryList(QDir::Files))
            QFile::rename(QDir(side).filePath(name),
                          QDir(home).filePath(QStringLiteral("Documents/Корвелла/backups/") + name));
    };
    std::vector<double> floor, made, first, bare_runs;
    qint64 bare_rows = 0;
    time_start_to_notice(floor_program, env); // warm-up: the libraries into the page cache
    time_start_to_notice(program, env);
    bare_run_ms(db_path, start_statements, &bare_rows);
    const auto start_made = [&] {
        bring_back();
        made.push_back(time_start_to_notice(program, env));
    };
    const auto start_first = [&] {
        put_aside();
        first.push_back(time_start_to_notice(program, env));
        put_aside(); // what the killed start left of its copy
    };
    // Each kind follows each other kind as often: a start right after another pays a little for it.
    // The bare statements run in the same rounds: the machine's speed changes by half from one minute to
    // the next, and a ratio of figures taken minutes apart would show that instead of the program's cost.
    for (int i = 0; i < runs; ++i) {
        floor.push_back(time_start_to_notice(floor_program, env));
        bare_runs.push_back(bare_run_ms(db_path, start_statements, &bare_rows));
        if (i % 2 == 0) {
            start_made();
            start_first();
        } else {
            start_first();
            start_made();
        }
    }
    bring_back();
    Figure bare;
    bare.name = QStringLiteral("start: its statements run bare");
    if (show_statements)
        bare_ms(db_path, start_statements);
    bare.median_ms = median(bare_runs);
    bare.rows = bare_rows;
    bare.sql_median_ms = bare.median_ms;
    Figure base;
    base.name = QStringLiteral("start: floor (toolkit, 12 tabs, box; %1)").arg(platform_name(env));
    base.median_ms = median(floor);
    base.sql_median_ms = base.median_ms;
    report(bare);
    report(base);
    for (const auto& run : {std::make_pair("start: real, the day's copy made", &made),
                            std::make_pair("start: real, first of the day", &first)}) {
        Figure f;
        f.name = QString::fromUtf8(run.first);
        f.median_ms = median(*run.second);
        f.rows = bare.rows;
        f.sql_median_ms = base.median_ms + bare.median_ms;
        report(f);
    }
    std::printf("start: first of the day / the day's copy made  × %5.2f\n", median(first) / median(made));
}

// A database of the benchmark's own on the server a URI names (its user may create databases): made empty
// at the start, dropped at the end, whatever connections are still open on it.
class ScratchDatabase
{
public:
    explicit ScratchDatabase(const QString& admin_uri)
        : admin_(std::make_unique<ServerSession>(admin_uri))
        , name_(QStringLiteral("korvella_bench_%1").arg(QCoreApplication::applicationPid()).toUtf8())
    {
        run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        run("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8'");
        // The same server, user and options, this database.
        QStringList parts;
        PQconninfoOption* const options = PQconninfo(admin_->handle());
        for (PQconninfoOption* o = options; o && o->keyword; ++o) {
            if (o->val && *o->val && qstrcmp(o->keyword, "dbname") != 0) {
                QString value = QString::fromUtf8(o->val);
                value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                    .replace(QLatin1Char('\''), QStringLiteral("\\'"));
                parts << QStringLiteral("%1='%2'").arg(QString::fromUtf8(o->keyword), value);
            }
        }
        PQconninfoFree(options);
        parts << QStringLiteral("dbname=%1").arg(QString::fromUtf8(name_));
        uri_ = parts.join(QLatin1Char(' '));
    }
    ~ScratchDatabase()
    {
        try {
            admin_->ensure_open();
            run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "korvella-bench: the database %s was not dropped: %s\n", name_.constData(), e.what());
        }
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const QString& uri() const { return uri_; }

private:
    void run(const QByteArray& sql)
    {
        std::unique_ptr<PGresult, void (*)(PGresult*)> r(PQexec(admin_->handle(), sql.constData()), PQclear);
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            throw std::runtime_error(sql.toStdString() + ": " + PQresultErrorMessage(r.get()));
    }

    std::unique_ptr<ServerSession> admin_;
    QByteArray name_;
    QString uri_;
};

// The office is loaded only into a database that holds no tables yet (a database this benchmark has
// filled before is not emptied unseen); throws with the reason otherwise.
void require_empty_server(const QString& uri)
{
    ServerSession session(uri);
    std::unique_ptr<PGresult, void (*)(PGresult*)> r(
        PQexec(session.handle(),
               "SELECT count(*) FROM pg_catalog.pg_tables "
               "WHERE schemaname NOT IN ('pg_catalog', 'information_schema')"),
        PQclear);
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error(PQresultErrorMessage(r.get()));
    if (const int tables = std::atoi(PQgetvalue(r.get(), 0, 0)); tables > 0)
        throw std::runtime_error(QStringLiteral("the server database %1 is not empty (%2 tables): the office is "
                                                "loaded only into an empty database; give one, or --server-scratch "
                                                "URI to have one made and dropped")
                                     .arg(ServerSession::redacted(uri))
                                     .arg(tables)
                                     .toStdString());
}

// From here on the store works on the server, and the bare statements get a connection of their own.
void attach_server(const QString& uri)
{
    bare_server = std::make_unique<ServerSession>(uri);
    DatabaseManager::set_server_uri(uri);
    ServerSession::observe_statements(&observe_server);
    on_server = true;
}

// The measured file copied into the server database through the program's own checked move, the
// planner's statistics and the visibility map made as the server's autovacuum makes them within its first
// minute.
void load_into_server(const QString& db_path, const QString& uri)
{
    QElapsedTimer took;
    took.start();
    // The plug-ins' tables go with the program's, as the program moves them with its plug-ins loaded (a
    // home given with --home was not generated here, which declares them on the way).
    waybills::declare_tables();
    schedule::declare_tables();
    const transfer::Figures loaded = transfer::copy_file_to_server(db_path, uri);
    qint64 rows = 0;
    for (const transfer::TableFigures& t : loaded)
        rows += t.rows;
    attach_server(uri);
    std::unique_ptr<PGresult, void (*)(PGresult*)> r(PQexec(bare_server->handle(), "VACUUM (ANALYZE)"), PQclear);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        throw std::runtime_error(std::string("VACUUM (ANALYZE): ") + PQresultErrorMessage(r.get()));
    std::printf("loaded into the server database %s: %lld rows of %lld tables in %.1f s, checked\n",
                qPrintable(ServerSession::redacted(uri)), static_cast<long long>(rows),
                static_cast<long long>(loaded.size()), took.elapsed() / 1000.0);
}

// The first day of the ledgers on the server the store is attached to, or `fallback`.
QDate first_ledger_day_on_server(const QDate& fallback)
{
    std::unique_ptr<PGresult, void (*)(PGresult*)> r(
        PQexec(bare_server->handle(),
               "SELECT MIN(d) FROM (SELECT MIN(date) AS d FROM incomes UNION ALL "
               "SELECT MIN(date) FROM expenses) AS firsts"),
        PQclear);
    const QDate first = PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1
        ? QDate::fromString(QString::fromUtf8(PQgetvalue(r.get(), 0, 0)), QStringLiteral("yyyy-MM-dd"))
        : QDate();
    return first.isValid() ? first : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    // The started programs run under the platform the benchmark was started under; it itself offscreen.
    const QByteArray start_platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool quick = args.contains(QStringLiteral("--quick"));
    const int json_at = args.indexOf(QStringLiteral("--json"));
    const QString json_path = json_at > 0 ? args.value(json_at + 1) : QString();
    const int generate_at = args.indexOf(QStringLiteral("--generate-only"));
    const int only_at = args.indexOf(QStringLiteral("--only"));
    only = only_at > 0 ? args.value(only_at + 1) : QString();
    if (const int skip_at = args.indexOf(QStringLiteral("--skip")); skip_at > 0)
        skipped = args.value(skip_at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int scale_at = args.indexOf(QStringLiteral("--scale"));
    const int scale = scale_at > 0 ? std::max(1, args.value(scale_at + 1).toInt()) : 1;
    const int home_at = args.indexOf(QStringLiteral("--home"));
    const QString measured_home = home_at > 0 ? QDir(args.value(home_at + 1)).absolutePath() : QString();
    show_statements = args.contains(QStringLiteral("--show-statements"));
    const int server_at = args.indexOf(QStringLiteral("--server"));
    const int scratch_at = args.indexOf(QStringLiteral("--server-scratch"));
    const int loaded_at = args.indexOf(QStringLiteral("--server-loaded"));
    const OfficeSize size = (quick ? OfficeSize::quick() : OfficeSize::ten_years()).scaled(scale);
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

        // The server to measure on: the database --server names (it must be empty), or one made for the run
        // on the server --server-scratch names.
        std::unique_ptr<ScratchDatabase> scratch;
        QString server_uri;
        if (scratch_at > 0) {
            scratch = std::make_unique<ScratchDatabase>(args.value(scratch_at + 1));
            server_uri = scratch->uri();
        } else if (loaded_at > 0) {
            server_uri = args.value(loaded_at + 1);
        } else if (server_at > 0) {
            server_uri = args.value(server_at + 1);
            if (server_uri.isEmpty()) {
                std::fprintf(stderr, "korvella-bench: --server needs a URI\n");
                return 2;
            }
            require_empty_server(server_uri);
        }
        // The store's and the bare connection's sessions end before the scratch database is dropped.
        struct EndServer
        {
            ~EndServer()
            {
                ServerSession::observe_statements(nullptr);
                DatabaseManager::reset_instance();
                bare_server.reset();
            }
        } end_server;

        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watch_connection));
        QTemporaryDir work;

        // Creating the store on a new file, and opening it on the generated one (on a server: the file's
        // figure, not measured there).
        if (server_uri.isEmpty() && wanted(QStringLiteral("store: create on a new file"))) {
            int n = 0;
            const auto fresh = [&] { return work.filePath(QStringLiteral("new%1").arg(n++)); };
            Statements statements;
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
                f.rows = run_bare(db, statements.file);
                sqlite3_close(db);
            });
            report(f);
        }
        const QString home = work.filePath(QStringLiteral("office"));
        QDir().mkpath(home);
        QString db_path;
        QDate first_day = today.addYears(-size.years);
        if (loaded_at > 0) {
            db_path = use_home(home);
            attach_server(server_uri);
            first_day = first_ledger_day_on_server(first_day);
            use_home(home);
            std::printf("measuring the server database %s as it is (from %s)\n",
                        qPrintable(ServerSession::redacted(server_uri)),
                        qPrintable(first_day.toString(QStringLiteral("yyyy-MM-dd"))));
        } else if (!measured_home.isEmpty()) {
            const QString source = database_of_home(measured_home);
            if (!QFileInfo(source).isFile())
                throw std::runtime_error(QStringLiteral("no database in %1").arg(source).toStdString());
            QDir().mkpath(QFileInfo(database_of_home(home)).absolutePath());
            copy_database(source, database_of_home(home));
            db_path = use_home(home);
            first_day = first_ledger_day(db_path, first_day);
            std::printf("measuring a copy of %s (from %s)\n", qPrintable(source),
                        qPrintable(first_day.toString(QStringLiteral("yyyy-MM-dd"))));
        } else {
            db_path = use_home(home);
            QElapsedTimer generation;
            generation.start();
            generate_office_database(db_path, size, today);
            std::printf("generated %s in %.1f s\n",
                        quick ? "the quick file" : qPrintable(QStringLiteral("%1 years").arg(size.years)),
                        generation.elapsed() / 1000.0);
        }
        if (!server_uri.isEmpty() && loaded_at < 0) {
            load_into_server(db_path, server_uri);
            use_home(home);
        }
        std::printf("%-44s %13s %14s %13s %8s\n", "operation", "median", "rows", on_server ? "bare libpq" : "bare SQL",
                    "ratio");
        measure_store(on_server ? QStringLiteral("store: open the server database")
                                : QStringLiteral("store: open the file"),
                      db_path, [&] { use_home(home); });
        // What every store operation pays before its first row: a connection of its own, opened with the
        // foreign keys on, that reads the schema afresh, then closed. Against the same steps through the
        // C API, this is the floor below which no small read of the store can go.
        // On a server the session stays open: what every operation pays there is its transaction, begun and
        // rolled back around its statements, against the statement alone.
        measure_store(QStringLiteral("store: one setting (an operation's transaction around one read)"), db_path,
                      [] { DatabaseManager::instance().get_setting(QStringLiteral("theme")); });
        // What opening the server database pays before its first statement: the session, connected with the
        // store's settings and closed, against libpq's own connection, made and closed.
        if (const QString name = QStringLiteral("store: a server session, connected and closed");
            on_server && wanted(name)) {
            Figure f;
            f.name = name;
            f.median_ms = time_ms([&] { ServerSession session(server_uri); });
            const QByteArray uri = server_uri.toUtf8();
            f.sql_median_ms = time_ms([&] {
                const char* keywords[] = {"dbname", nullptr};
                const char* values[] = {uri.constData(), nullptr};
                PQfinish(PQconnectdbParams(keywords, values, 1));
            });
            report(f);
        }
        if (const QString name = QStringLiteral("store: a connection, opened and closed"); !on_server && wanted(name)) {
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
                sqlite3_open_v2(file.constData(), &raw,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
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
        // The main window up to the start-up notice, against every statement it runs on the way.
        double to_notice = -1;
        QElapsedTimer since_start;
        ui::testing::set_message_hook([&](const ui::ShownMessage& m) {
            if (to_notice < 0 && m.title == QStringLiteral("Важные события"))
                to_notice = since_start.nsecsElapsed() / 1e6;
            return QMessageBox::Ok;
        });
        std::vector<double> construction;
        Statements window_statements;
        // The first window of the day also makes the backups module's automatic copy once it is on
        // screen, on a thread of its own: it is waited for here, so that it runs under no figure.
        {
            MainWindow warm_up;
            QElapsedTimer waited;
            waited.start();
            while (!has_finished_copy(home) && waited.elapsed() < 120000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(5);
            }
        }
        if (wanted(QStringLiteral("start: real"))) {
            const Statements start_statements = statements_of([&] {
                use_home(home);
                MainWindow w;
            });
            measure_real_starts(home, db_path, start_platform, start_statements, server_uri);
        }
        if (wanted(QStringLiteral("main window: start to the notice"))) {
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

        DatabaseManager& db = DatabaseManager::instance();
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
            {"tab: vehicles", "vehicles_table", [&] { window.refresh_vehicles(); },
             [&] { return qint64(db.get_all_vehicles().size()); }},
            {"tab: drivers", "drivers_table", [&] { window.refresh_drivers(); },
             [&] { return qint64(db.get_all_drivers().size()); }},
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
            {"tab: equipment", "equipment_table", [&] { window.refresh_equipment(); },
             [&] { return qint64(db.get_equipment().size()); }},
        };
        for (const Tab& tab : tabs) {
            if (!wanted(QString::fromUtf8(tab.name)))
                continue;
            // The first load fills an empty table whose column fit has measured nothing yet, as at
            // start-up; a reload refills the rows the table already shows (after "🔄 Обновить", or an
            // add, edit or delete that leaves most rows as they were).
            auto* table = window.findChild<QTableWidget*>(QString::fromUtf8(tab.table));
            // On its tab, as the user sees it: a table off screen is fitted only when it is next shown.
            show_tab_of(window, table);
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
        // "Показать все" on the incomes tab: every income of the month (some 1 000 rows in the ten-year
        // office) listed and fitted, against the listing and totals statements it runs.
        if (const QString name = QStringLiteral("tab: incomes, every row of a month"); wanted(name)) {
            auto* show_all = window.findChild<QPushButton*>(QStringLiteral("income_show_all"));
            show_tab_of(window, show_all);
            show_all->click();
            Figure f;
            f.name = name;
            f.median_ms = time_ms([&] { window.refresh_incomes(); });
            f.sql_median_ms = bare_ms(db_path, statements_of([&] { window.refresh_incomes(); }), &f.rows);
            f.rows = db.get_incomes_totals(month_start, today_text, QVariant(), QString())
                         .integer(QStringLiteral("count"));
            report(f);
            qobject_cast<ledger_tab::RowLimit*>(show_all->parentWidget())->reset();
            window.refresh_incomes();
        }
        window.tab_widget->setCurrentIndex(0);
        QCoreApplication::processEvents();
        for (const Tab& tab : tabs) {
            const QString name = QStringLiteral("store: ") + QString::fromUtf8(tab.name).mid(5);
            measure_store(name, db_path, [&] { tab.query(); });
        }

        // The overview for one month and for the whole file, against one pass over its source tables.
        // The peak of the window's overview of all years is counted on its own: the process's peak from
        // its start (while the libraries are loaded) would hide it, and the bare and store-part runs
        // below read another list while the window holds its own.
        double peak_of_overview = 0;
        for (const auto& period : {std::make_pair("overview: one month", today.addMonths(-1)),
                                   std::make_pair("overview: all years", first_day)}) {
            const QString from = period.second.toString(QStringLiteral("yyyy-MM-dd"));
            set_period(window.overview_start_date, window.overview_end_date, period.second, today);
            Figure f;
            f.name = QString::fromUtf8(period.first);
            if (wanted(f.name)) {
                const bool all_years = period.second == first_day;
                if (all_years)
                    reset_peak_memory();
                f.median_ms = time_ms([&] { window.update_overview_stats(); });
                if (all_years)
                    peak_of_overview = rss_mb("VmHWM:");
                const Statements one_pass = statements_of([&] { db.get_recent_operation_list(from, today_text); });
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

        // A PDF report of every income of all years (150 000 rows in the ten-year office; a report draws every
        // row of its period): the rows collected by the report dialog, the file drawn, and the preview up to
        // its first page on screen.
        {
            ReportDialog report(db);
            report.findChild<QComboBox*>(QStringLiteral("report_type"))->setCurrentText(QStringLiteral("Доходы"));
            report.findChild<QDateEdit*>(QStringLiteral("report_start_date"))->setDate(first_day);
            report.findChild<QDateEdit*>(QStringLiteral("report_end_date"))->setDate(today);
            Record data = report.collect_data();
            const int rows = pdf_reports::report_rows(data).size();
            measure_store(QStringLiteral("report: collect the incomes of all years (%1 rows)").arg(rows), db_path,
                          [&] { data = report.collect_data(); });
            const QString pdf = work.filePath(QStringLiteral("report.pdf"));
            measure_store(QStringLiteral("report: PDF of the incomes of all years (%1 rows)").arg(rows), db_path,
                          [&] { pdf_reports::generate_pdf(data, pdf, db); });
            measure_store(QStringLiteral("preview: to the first page (%1 rows)").arg(rows), db_path,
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
            measure_store(QStringLiteral("waybills: journal, one month"), db_path,
                          [&] { waybills::journal(db, month); });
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
            if (!on_server)
                sqlite3_open_v2(db_path.toUtf8().constData(), &undo_db, SQLITE_OPEN_READWRITE, nullptr);
            const auto undo = [&](const QString& sql) {
                const QByteArray text = sql.toUtf8();
                return [&undo_db, text] {
                    if (on_server)
                        PQclear(PQexec(bare_server->handle(), text.constData()));
                    else
                        sqlite3_exec(undo_db, text.constData(), nullptr, nullptr, nullptr);
                };
            };
            // Measured as the operation, then its statements run bare on an open connection, both after
            // the same untimed undo.
            const auto measure_write = [&](const QString& name, const std::function<void()>& operation,
                                           const std::function<void()>& prepare) {
                if (!wanted(name))
                    return;
                // Captured after a first run: what the first write of a year adds (its numbering row) is not
                // what every later one runs.
                prepare();
                operation();
                prepare();
                const Statements statements = statements_of(operation);
                Figure f;
                f.name = name;
                f.median_ms = time_ms(operation, prepare);
                if (on_server) {
                    // In one transaction, as the store writes them: the one commit is the server's own work.
                    const std::vector<Sent> in_one = in_one_transaction(statements.server);
                    f.sql_median_ms
                        = time_ms([&] { f.rows = run_bare_server(bare_server->handle(), in_one); }, prepare);
                    report(f);
                    return;
                }
                sqlite3* bare = nullptr;
                sqlite3_open_v2(db_path.toUtf8().constData(), &bare, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                nullptr);
                f.sql_median_ms = time_ms([&] { f.rows = run_bare(bare, statements.file); }, prepare);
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
            measure_write(
                QStringLiteral("waybills: issue"), [&] { waybills::issue_waybill(db, fields); },
                undo(QStringLiteral("DELETE FROM waybills WHERE vehicle_id = 2 AND status = 'open'")));
            // The lorry out today (the first one), back with 420 km more.
            const qint64 open_id = waybills::journal(db,
                                                     [&] {
                                                         waybills::JournalFilter f;
                                                         f.from = today;
                                                         f.to = today;
                                                         f.vehicle_id = qint64(1);
                                                         return f;
                                                     }())
                                       .value(0)
                                       .id;
            const Record out = *waybills::get_waybill(db, open_id);
            const qint64 mileage = db.get_vehicle_by_id(1)->integer("current_mileage");
            const FieldMap back {{"return_at", clock_seam::now().addSecs(3600).toString(waybills::time_format)},
                                 {"odometer_in", out.integer("odometer_out") + 420},
                                 {"fuel_issued", 150.0},
                                 {"fuel_in", out.number("fuel_out") + 150.0 - 140.0},
                                 {"cargo_tkm", 6000.0}};
            measure_write(
                QStringLiteral("waybills: close"), [&] { waybills::close_waybill(db, open_id, back); },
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
            if (undo_db)
                sqlite3_close(undo_db);
        }

        // The service schedule module's list, with its seeded templates applied to every active vehicle:
        // the jobs judged against the maintenance log, each vehicle's pace and the documents.
        const QString schedule_figure = QStringLiteral("schedule: the list, templates on every active vehicle");
        if (wanted(schedule_figure)) {
            schedule::ensure_schema(db);
            QList<qint64> active;
            for (const Record& v : db.get_all_vehicles())
                active << v.integer(QStringLiteral("id"));
            for (const Record& t : schedule::list_templates(db))
                schedule::apply_template(db, t.integer(QStringLiteral("id")), active);
            measure_store(schedule_figure, db_path, [&] { schedule::collect(db, today); });
        }

        if (on_server) {
            std::printf("server targets: %d figures within their targets, %lld missed%s%s\n", met_targets,
                        static_cast<long long>(missed_targets.size()), missed_targets.isEmpty() ? "" : ": ",
                        qPrintable(missed_targets.join(QStringLiteral("; "))));
        }
        const double peak = rss_mb("VmHWM:");
        std::printf("memory: %.1f MB after start-up, %.1f MB after the overview of all years, peak %.1f MB "
                    "(%.1f MB during the window's overview of all years)\n",
                    rss_after_start, rss_after_overview, peak, peak_of_overview);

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
                                     {QStringLiteral("rss_after_overview_mb"), rss_after_overview},
                                     {QStringLiteral("peak_of_overview_mb"), peak_of_overview}});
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
