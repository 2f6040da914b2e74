// The program's one session on a PostgreSQL server (libpq): opened at start, kept open, reopened at the
// next operation when it broke. The connection scope runs every store operation as one transaction on it.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

// A failure the server reported, with its SQLSTATE (empty when the connection itself failed).
class ServerError : public std::runtime_error
{
public:
    ServerError(const QString& message, const QString& sqlstate);
    const QString& sqlstate() const { return sqlstate_; }
    // Two transactions that cannot both stand as they ran (40001) or waited on each other (40P01):
    // the whole operation may run again.
    bool is_conflict() const;

private:
    QString sqlstate_;
};

class ServerSession
{
public:
    // Asked once at start for a password the server wants and neither ~/.pgpass nor PGPASSWORD gives
    // (no value: the user cancelled); the password stays in this process's memory only, where every
    // later session on the same URI takes it instead of asking again. Only a session opened on the
    // application's thread asks.
    using PasswordPrompt = std::function<std::optional<QString>(const QString& host, const QString& user)>;
    static void set_password_prompt(PasswordPrompt prompt);

    // Every statement sent through exec(), exec_params() or pipeline() on any session, as sent: the
    // server's text and its parameters' texts (a null pointer for no value), count -1 for a text sent as a
    // plain query (several statements, transaction control); a BEGIN sent along with a statement is not
    // reported. For the benchmark, which sends the same statements again on a connection of its own;
    // called on the thread that sends. No observer (the default): nothing is done.
    using StatementObserver = std::function<void(const char* sql, int count, const char* const* values)>;
    static void observe_statements(StatementObserver observer);

    // Connects; throws ServerError with libpq's reason when the server cannot be reached.
    explicit ServerSession(const QString& uri);
    ~ServerSession();

    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;

    // Reopens a broken session (the channels listened to are listened to again); throws when the server
    // still cannot be reached.
    void ensure_open();
    PGconn* handle() const { return conn_; }
    bool broken() const;

    // The host named by the URI (or libpq's default), for messages.
    QString host() const;
    const QString& uri() const { return uri_; }
    // The URI without its password, for the log and the window.
    static QString redacted(const QString& uri);
    // The host a URI names, without connecting ("localhost" for libpq's default).
    static QString host_of(const QString& uri);

    // Transactions open on the session: the outermost scope begins and commits, inner scopes use savepoints.
    int depth = 0;

    // The outermost scope's transaction (serializable). BEGIN goes to the server with the scope's first
    // statement, in the same round trip; a scope that sends nothing sends no BEGIN either. A rollback is
    // sent without waiting for its answer, which the next command takes first (a rollback cannot fail but
    // with the connection, and then the next command reports that). A reading operation so costs one round
    // trip per statement, as its statements alone would.
    void begin();
    // No statement was sent since begin(): there is nothing to commit or roll back. forget_begin() ends
    // such a transaction.
    bool begin_pending() const { return begin_pending_; }
    void forget_begin() { begin_pending_ = false; }
    void rollback();

    // Sends one statement (the server's dialect, parameters $1 … as texts, a null pointer for no value) or a
    // plain query text (several statements too) and waits for its result; a pending BEGIN goes with it.
    // The result as libpq gives it (nullptr when the connection failed): the caller checks its status.
    PGresult* exec_params(const char* sql, int count, const char* const* values);
    PGresult* exec(const char* sql);
    // Sends the statements together in one pipeline (a pending BEGIN before them) and waits for all their
    // answers: one result each, in order (nullptr for one not answered: the connection failed), to be
    // cleared by the caller. After a statement the server refused, the later ones are not run.
    struct Statement
    {
        const char* sql;
        int count;
        const char* const* values;
    };
    std::vector<PGresult*> pipeline(const std::vector<Statement>& statements);
    // A name for a cursor of this session, never given twice.
    int next_cursor() { return ++cursors_; }

    // Notifications: LISTEN on the channels (kept across reopening), the socket to watch, and the
    // channels notified since the last call (each once).
    void listen(const QStringList& channels);
    int socket() const;
    QStringList take_notifications();

private:
    static void sent(const char* sql, int count, const char* const* values);
    void connect();
    // Takes the answer of a rollback sent without waiting (blocking until it is there, at most one round trip).
    void settle();

    bool begin_pending_ = false;
    bool rollback_sent_ = false;
    int cursors_ = 0;

    QString uri_;
    QByteArray password_;
    PGconn* conn_ = nullptr;
    QStringList channels_;
    QStringList pending_;
};
