// The program's one session on the server.
#include "store/server_session.h"

#include "store/pq_library.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QThread>

#include <memory>
#include <mutex>

ServerError::ServerError(const QString& message, const QString& sqlstate)
    : std::runtime_error(message.toStdString())
    , sqlstate_(sqlstate)
{
}

bool ServerError::is_conflict() const
{
    return sqlstate_ == QLatin1String("40001") || sqlstate_ == QLatin1String("40P01");
}

namespace {

QString reason_of(PGconn* conn)
{
    QString reason = QString::fromUtf8(pq().PQerrorMessage(conn)).trimmed();
    if (reason.isEmpty())
        reason = QStringLiteral("нет связи с сервером");
    return reason;
}

// Session settings the store relies on: UTF-8 texts, ISO dates, the server's messages unchanged, no
// notices below a warning (the start's "relation … already exists, skipping" on the error stream), and
// cursors planned for reading every row (the store's streamed queries always do).
void prepare_session(PGconn* conn)
{
    pq().PQsetClientEncoding(conn, "UTF8");
    std::unique_ptr<PGresult, void (*)(PGresult*)> r(
        pq().PQexec(
            conn,
            "SET DateStyle = ISO; SET extra_float_digits = 3; SET TimeZone = 'UTC'; SET client_min_messages = warning; "
            "SET cursor_tuple_fraction = 1.0"),
        pq().PQclear);
}

} // namespace

ServerSession::ServerSession(const QString& uri)
    : uri_(uri)
{
    connect();
}

ServerSession::~ServerSession()
{
    if (conn_)
        pq().PQfinish(conn_);
}

namespace {
ServerSession::PasswordPrompt& prompt_slot()
{
    static auto* prompt = new ServerSession::PasswordPrompt;
    return *prompt;
}
} // namespace

void ServerSession::set_password_prompt(PasswordPrompt prompt)
{
    prompt_slot() = std::move(prompt);
}

namespace {
ServerSession::StatementObserver& observer_slot()
{
    static auto* observer = new ServerSession::StatementObserver;
    return *observer;
}
} // namespace

void ServerSession::observe_statements(StatementObserver observer)
{
    observer_slot() = std::move(observer);
}

void ServerSession::sent(const char* sql, int count, const char* const* values)
{
    if (const StatementObserver& observer = observer_slot())
        observer(sql, count, values);
}

namespace {

// The passwords typed at the box, by the URI they opened, for this process's life only: every further
// session on that server (a copy's, a restore's, the day's backup on its own thread) uses the same one
// instead of asking again.
struct TypedPasswords
{
    std::mutex lock;
    QHash<QString, QByteArray> by_uri;
};

TypedPasswords& typed_passwords()
{
    static auto* passwords = new TypedPasswords;
    return *passwords;
}

QByteArray typed_password_for(const QString& uri)
{
    TypedPasswords& p = typed_passwords();
    const std::lock_guard<std::mutex> guard(p.lock);
    return p.by_uri.value(uri);
}

void remember_typed_password(const QString& uri, const QByteArray& password)
{
    TypedPasswords& p = typed_passwords();
    const std::lock_guard<std::mutex> guard(p.lock);
    p.by_uri.insert(uri, password);
}

// The box belongs to the window's thread; a session opened on another thread never asks.
bool may_ask_here()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

void ServerSession::connect()
{
    if (conn_)
        pq().PQfinish(conn_);
    const QByteArray uri = uri_.toUtf8();
    if (password_.isEmpty())
        password_ = typed_password_for(uri_);
    const auto open = [&] {
        // The URI (or key=value string) as given; a password typed at start beside it, never inside it.
        const char* keywords[] = {"dbname", password_.isEmpty() ? nullptr : "password", nullptr};
        const char* values[] = {uri.constData(), password_.isEmpty() ? nullptr : password_.constData(), nullptr};
        return pq().PQconnectdbParams(keywords, values, 1);
    };
    conn_ = open();
    bool typed_now = false;
    if (pq().PQstatus(conn_) != CONNECTION_OK && pq().PQconnectionNeedsPassword(conn_) && password_.isEmpty()
        && prompt_slot() && may_ask_here()) {
        const QString user = QString::fromUtf8(pq().PQuser(conn_));
        pq().PQfinish(conn_);
        conn_ = nullptr;
        const std::optional<QString> typed = prompt_slot()(host(), user);
        if (!typed)
            throw ServerError(QStringLiteral("пароль не введён"), QString());
        password_ = typed->toUtf8();
        typed_now = true;
        conn_ = open();
    }
    if (pq().PQstatus(conn_) != CONNECTION_OK) {
        const QString reason = reason_of(conn_);
        pq().PQfinish(conn_);
        conn_ = nullptr;
        if (typed_now)
            password_.clear(); // a wrong password is not kept: the next try asks again
        throw ServerError(reason, QString());
    }
    if (typed_now)
        remember_typed_password(uri_, password_);
    prepare_session(conn_);
    depth = 0;
    begin_pending_ = false;
    rollback_sent_ = false;
    for (const QString& channel : std::as_const(channels_)) {
        const QByteArray sql = "LISTEN " + channel.toUtf8();
        pq().PQclear(pq().PQexec(conn_, sql.constData()));
    }
}

bool ServerSession::broken() const
{
    return !conn_ || pq().PQstatus(conn_) != CONNECTION_OK;
}

void ServerSession::ensure_open()
{
    if (!broken())
        return;
    try {
        connect();
    } catch (const ServerError& e) {
        throw ServerError(QStringLiteral("Нет связи с сервером %1: %2").arg(host(), QString::fromUtf8(e.what())),
                          QString());
    }
}

QString ServerSession::host_of(const QString& uri)
{
    char* error = nullptr;
    PQconninfoOption* options = pq().PQconninfoParse(uri.toUtf8().constData(), &error);
    if (error)
        pq().PQfreemem(error);
    QString host;
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (qstrcmp(o->keyword, "host") == 0 && o->val && *o->val)
            host = QString::fromUtf8(o->val);
        if (qstrcmp(o->keyword, "hostaddr") == 0 && o->val && *o->val && host.isEmpty())
            host = QString::fromUtf8(o->val);
    }
    if (options)
        pq().PQconninfoFree(options);
    if (host.isEmpty())
        host = qEnvironmentVariable("PGHOST", QStringLiteral("localhost"));
    return host;
}

QString ServerSession::host() const
{
    return host_of(uri_);
}

QString ServerSession::redacted(const QString& uri)
{
    QString out = uri;
    // postgresql://user:secret@host/db and key=value forms alike.
    if (out.startsWith(QLatin1String("postgres://")) || out.startsWith(QLatin1String("postgresql://"))) {
        const int scheme = out.indexOf(QStringLiteral("://")) + 3;
        const int at = out.indexOf(QLatin1Char('@'), scheme);
        const int slash = out.indexOf(QLatin1Char('/'), scheme);
        if (at > 0 && (slash < 0 || at < slash)) {
            const int colon = out.indexOf(QLatin1Char(':'), scheme);
            if (colon > 0 && colon < at)
                out.replace(colon + 1, at - colon - 1, QStringLiteral("***"));
        }
        static const QRegularExpression query(QStringLiteral("([?&]password=)[^&]*"));
        out.replace(query, QStringLiteral("\\1***"));
        return out;
    }
    static const QRegularExpression pair(QStringLiteral("(password\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'|\\S+)"));
    out.replace(pair, QStringLiteral("\\1***"));
    return out;
}

namespace {
constexpr const char* kBegin = "BEGIN ISOLATION LEVEL SERIALIZABLE";
}

void ServerSession::settle()
{
    if (!rollback_sent_)
        return;
    rollback_sent_ = false;
    if (!conn_)
        return;
    while (PGresult* r = pq().PQgetResult(conn_))
        pq().PQclear(r);
}

void ServerSession::begin()
{
    begin_pending_ = true;
}

void ServerSession::rollback()
{
    if (begin_pending_) {
        begin_pending_ = false;
        return;
    }
    if (broken())
        return;
    settle();
    sent("ROLLBACK", -1, nullptr);
    rollback_sent_ = pq().PQsendQuery(conn_, "ROLLBACK") == 1;
}

PGresult* ServerSession::exec(const char* sql)
{
    if (!conn_)
        return nullptr;
    settle();
    sent(sql, -1, nullptr);
    if (!begin_pending_)
        return pq().PQexec(conn_, sql);
    // One query message: the transaction begins, then the text runs inside it.
    begin_pending_ = false;
    const QByteArray both = QByteArray(kBegin) + "; " + sql;
    return pq().PQexec(conn_, both.constData());
}

PGresult* ServerSession::exec_params(const char* sql, int count, const char* const* values)
{
    if (!conn_)
        return nullptr;
    if (!begin_pending_) {
        settle();
        sent(sql, count, values);
        return pq().PQexecParams(conn_, sql, count, nullptr, values, nullptr, nullptr, 0);
    }
    std::vector<PGresult*> results = pipeline({{sql, count, values}});
    return results.front();
}

std::vector<PGresult*> ServerSession::pipeline(const std::vector<Statement>& statements)
{
    std::vector<PGresult*> out(statements.size(), nullptr);
    if (!conn_)
        return out;
    settle();
    const bool with_begin = begin_pending_;
    begin_pending_ = false;
    if (pq().PQenterPipelineMode(conn_) != 1)
        return out;
    bool sent_all = !with_begin || pq().PQsendQueryParams(conn_, kBegin, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    for (const Statement& s : statements) {
        sent(s.sql, s.count, s.values);
        sent_all
            = sent_all && pq().PQsendQueryParams(conn_, s.sql, s.count, nullptr, s.values, nullptr, nullptr, 0) == 1;
    }
    if (!sent_all || pq().PQpipelineSync(conn_) != 1) {
        pq().PQexitPipelineMode(conn_);
        return out;
    }
    // The answers in the order sent, each followed by a null, then the pipeline's end. A statement after
    // one the server refused is not run (its answer says so).
    std::vector<PGresult*> answers;
    for (int nulls = 0; nulls < 3;) {
        PGresult* r = pq().PQgetResult(conn_);
        if (!r) {
            if (pq().PQstatus(conn_) != CONNECTION_OK)
                break;
            ++nulls; // the end of one statement's answers
            continue;
        }
        nulls = 0;
        if (pq().PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            pq().PQclear(r);
            break;
        }
        answers.push_back(r);
    }
    pq().PQexitPipelineMode(conn_);
    size_t at = 0;
    if (with_begin && !answers.empty()) {
        PGresult* begun = answers.front();
        at = 1;
        if (pq().PQresultStatus(begun) != PGRES_COMMAND_OK) {
            // A BEGIN the server refused: its reason is every statement's.
            for (size_t i = 1; i < answers.size(); ++i)
                pq().PQclear(answers[i]);
            out.front() = begun;
            return out;
        }
        pq().PQclear(begun);
    }
    for (size_t i = 0; at < answers.size(); ++at, ++i) {
        if (i < out.size())
            out[i] = answers[at];
        else
            pq().PQclear(answers[at]);
    }
    return out;
}

void ServerSession::listen(const QStringList& channels)
{
    for (const QString& channel : channels) {
        if (channels_.contains(channel))
            continue;
        channels_ << channel;
        if (!broken()) {
            settle();
            const QByteArray sql = "LISTEN " + channel.toUtf8();
            pq().PQclear(pq().PQexec(conn_, sql.constData()));
        }
    }
}

int ServerSession::socket() const
{
    return conn_ ? pq().PQsocket(conn_) : -1;
}

QStringList ServerSession::take_notifications()
{
    if (conn_ && depth == 0) {
        pq().PQconsumeInput(conn_);
        // The answer of a rollback sent without waiting, when it is all there: the notices behind it are
        // read only once it is taken.
        while (rollback_sent_ && !pq().PQisBusy(conn_)) {
            PGresult* r = pq().PQgetResult(conn_);
            if (!r) {
                rollback_sent_ = false;
                pq().PQconsumeInput(conn_);
                break;
            }
            pq().PQclear(r);
        }
        const int own = pq().PQbackendPID(conn_);
        while (PGnotify* n = pq().PQnotifies(conn_)) {
            if (n->be_pid == own) { // this program's own change: its screens reload it already
                pq().PQfreemem(n);
                continue;
            }
            const QString channel = QString::fromUtf8(n->relname);
            const QString payload = QString::fromUtf8(n->extra);
            const QString name = payload.isEmpty() ? channel : payload;
            if (!pending_.contains(name))
                pending_ << name;
            pq().PQfreemem(n);
        }
    }
    QStringList out;
    out.swap(pending_);
    return out;
}
