// The program's one session on a PostgreSQL server (libpq): opened at start, kept open, reopened at the
// next operation when it broke. The connection scope runs every store operation as one transaction on it.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

typedef struct pg_conn PGconn;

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

    // Notifications: LISTEN on the channels (kept across reopening), the socket to watch, and the
    // channels notified since the last call (each once).
    void listen(const QStringList& channels);
    int socket() const;
    QStringList take_notifications();

private:
    void connect();

    QString uri_;
    QByteArray password_;
    PGconn* conn_ = nullptr;
    QStringList channels_;
    QStringList pending_;
};
