// The connection scope of the store.
#include "store/connection.h"

#include "store/server_session.h"
#include "store/sql_dialect.h"

#include "store/pq_library.h"
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMutex>

#include <cmath>
#include <cstdlib>

// Runs the store's SQL either on a local SQLite file or on a PostgreSQL session, behind one
// Connection class. The constructor looks the path up among the bound sessions: a hit shares that
// session, a miss opens the file. Statements then go through prepare() and step() for the file or
// run_on_server() for the server, and both sides turn their columns into the same QVariant kinds.
// Transactions opened on a shared session nest as savepoints counted by the session's depth. A
// Connection destroyed before commit() rolls its own part back.
StoreError::StoreError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

RowGone::RowGone()
    : StoreError(QStringLiteral("Запись уже удалена"))
{
}

// The exception carries the table name and the row as it stands now, so the code that catches it
// can show the newer values without reading them again.
EditConflict::EditConflict(QString table, Record current)
    : StoreError(QStringLiteral("Запись изменена другим пользователем. Данные обновлены."))
    , table_(std::move(table))
    , current_(std::move(current))
{
}

namespace {

// How long SQLite keeps retrying when another connection holds the file's lock before the call
// fails as busy.
constexpr int kBusyTimeoutMs = 5000;

// Binds one parameter the way the store writes values: no value is NULL, text (an empty or null QString
// too) is text, integers and booleans are integers, dates and stamps are their ISO texts.
int bind_value(sqlite3_stmt* st, int index, const QVariant& v)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The callers pass temporaries
    // that are gone before the statement is stepped, so a pointer kept by SQLite would dangle.
    const auto text = [&](const QByteArray& utf8) {
        return sqlite3_bind_text(st, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    };
    if (is_no_value(v))
        return sqlite3_bind_null(st, index);
    switch (v.userType()) {
    case QMetaType::QString:
        return text(v.toString().toUtf8());
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(st, index, static_cast<sqlite3_int64>(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, index, v.toDouble());
    case QMetaType::QDate:
        return text(v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8());
    case QMetaType::QDateTime:
        return text(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8());
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        return sqlite3_bind_blob(st, index, bytes.constData(), bytes.size(), SQLITE_TRANSIENT);
    }
    default:
        return text(v.toString().toUtf8());
    }
}

QVariant column_value(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
        // The text is fetched before its byte count, so the count belongs to the UTF-8 form just
        // returned. Passing the count also keeps text with a zero byte inside whole.
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(st, i)));
    }
    case SQLITE_BLOB: {
        const char* blob = static_cast<const char*>(sqlite3_column_blob(st, i));
        return QVariant(QByteArray(blob, sqlite3_column_bytes(st, i)));
    }
    default:
        return QVariant();
    }
}

using StatementPtr = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// The statement prepared and bound through SQLite itself: reading a row this way costs a fraction of the
// wrapper's column objects (each holds a shared pointer to its statement).
StatementPtr prepare(sqlite3* db, const QString& sql, const QVariantList& params)
{
    sqlite3_stmt* raw = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db, text.constData(), text.size(), &raw, nullptr);
    // The statement gets its owner before the result code is checked, so the throws below cannot
    // leak it. After a failed prepare raw is null, and unique_ptr does not call its deleter on
    // null.
    StatementPtr statement(raw, &sqlite3_finalize);
    if (rc != SQLITE_OK)
        throw SQLite::Exception(db, rc);
    // SQLite numbers parameters from 1 and the list from 0. A list longer than the statement's
    // placeholders fails with a range error, while placeholders beyond the end of a shorter list
    // stay NULL.
    for (int i = 0; i < params.size(); ++i) {
        if (const int bound = bind_value(raw, i + 1, params.at(i)); bound != SQLITE_OK)
            throw SQLite::Exception(db, bound);
    }
    return statement;
}

// Steps to the next row: true on a row, false when the statement is done; SQLite's message otherwise.
bool step(sqlite3* db, sqlite3_stmt* st)
{
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        throw SQLite::Exception(db, rc);
    return false;
}

} // namespace

namespace {

// Kept until the process ends: the store object that unbinds its path may outlive ordinary statics.
QMutex& binding_mutex()
{
    static auto* m = new QMutex;
    return *m;
}

// The map is plain shared data: hold binding_mutex() for as long as the returned reference is
// used, as bind_server() and server_for() do. It does not own the sessions.
QHash<QString, ServerSession*>& bindings()
{
    static auto* b = new QHash<QString, ServerSession*>;
    return *b;
}

// ---- the server's side ----

// Type numbers of the server's built-in types (pg_type.oid), fixed since the server's first releases.
enum : unsigned {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kNumeric = 1700
};

// Looks for a character that a whole number cannot contain: "42" passes, while "42.50", "1e20",
// "NaN" and "-Infinity" do not. A fraction of zeros counts as a fraction, so "5.00" is not
// integral.
bool integral_text(const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (*p == '.' || *p == 'e' || *p == 'E' || *p == 'N' || *p == 'I')
            return false;
    }
    return true;
}

RowReader::Type server_type(PGresult* r, int row, int column, unsigned oid)
{
    // NULL is tested first because libpq returns an empty string for it, which the numeric case
    // below would take for an integer. The kind is found per value, so one numeric column can give
    // Integer in one row and Real in the next.
    if (pq().PQgetisnull(r, row, column))
        return RowReader::Type::Null;
    switch (oid) {
    case kBool:
    case kInt8:
    case kInt2:
    case kInt4:
    case kOid:
        return RowReader::Type::Integer;
    case kFloat4:
    case kFloat8:
        return RowReader::Type::Real;
    case kNumeric:
        // A sum of integers comes back as a numeric without a fraction: an integer, as on the file.
        return integral_text(pq().PQgetvalue(r, row, column)) ? RowReader::Type::Integer : RowReader::Type::Real;
    case kBytea:
        return RowReader::Type::Blob;
    default:
        return RowReader::Type::Text;
    }
}

qint64 server_integer(PGresult* r, int row, int column)
{
    const char* text = pq().PQgetvalue(r, row, column);
    // The server writes booleans as "t" and "f". They become 1 and 0, the form in which
    // bind_value() stores a boolean in the file.
    if (text[0] == 't')
        return 1;
    if (text[0] == 'f')
        return 0;
    return std::strtoll(text, nullptr, 10);
}

QByteArray server_blob(PGresult* r, int row, int column)
{
    size_t size = 0;
    // libpq allocates the decoded bytes, so they are copied into the QByteArray and then released
    // with libpq's own function, not with free() or delete.
    unsigned char* bytes
        = pq().PQunescapeBytea(reinterpret_cast<const unsigned char*>(pq().PQgetvalue(r, row, column)), &size);
    QByteArray out(reinterpret_cast<const char*>(bytes), static_cast<int>(size));
    pq().PQfreemem(bytes);
    return out;
}

QVariant server_value(PGresult* r, int row, int column, unsigned oid)
{
    switch (server_type(r, row, column, oid)) {
    case RowReader::Type::Null:
        return QVariant();
    case RowReader::Type::Integer:
        return QVariant(static_cast<qlonglong>(server_integer(r, row, column)));
    case RowReader::Type::Real:
        return QVariant(std::strtod(pq().PQgetvalue(r, row, column), nullptr));
    case RowReader::Type::Blob:
        return QVariant(server_blob(r, row, column));
    case RowReader::Type::Text:
        break;
    }
    // Types without a case of their own, dates and timestamps among them, arrive here and stay the
    // text the server sent.
    return QVariant(QString::fromUtf8(pq().PQgetvalue(r, row, column), pq().PQgetlength(r, row, column)));
}

// A parameter as the server reads it: text in the server's input forms; no value (and NaN, which the file
// stores as no value) is NULL.
std::optional<QByteArray> server_parameter(const QVariant& v)
{
    if (is_no_value(v))
        return std::nullopt;
    switch (v.userType()) {
    case QMetaType::QString:
        return v.toString().toUtf8();
    case QMetaType::Bool:
        // Both an integer and a boolean column of the server can read these digits, whereas the
        // word "true" would be refused by an integer column.
        return QByteArray(v.toBool() ? "1" : "0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QByteArray::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d))
            return std::nullopt;
        if (std::isinf(d))
            return QByteArray(d > 0 ? "Infinity" : "-Infinity");
        // Seventeen significant digits are enough for any double to be read back as the same
        // value: 0.1 is sent as 0.10000000000000001.
        return QByteArray::number(d, 'g', 17);
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    case QMetaType::QByteArray:
        // The server's hex input form for bytea: the two bytes 01 and FF are sent as \x01ff.
        return QByteArray("\\x") + v.toByteArray().toHex();
    default:
        return v.toString().toUtf8();
    }
}

QString field(const PGresult* r, int code)
{
    const char* f = pq().PQresultErrorField(r, code);
    return f ? QString::fromUtf8(f) : QString();
}

[[noreturn]] void throw_server_error(PGconn* conn, const PGresult* r)
{
    // A missing result or a dead connection is reported as a lost link with an empty state, so
    // callers can tell it from a refused statement, which carries its SQLSTATE. libpq reports a
    // bad status for a null connection, so a null conn ends here as well.
    if (!r || pq().PQstatus(conn) != CONNECTION_OK) {
        QString reason = QString::fromUtf8(pq().PQerrorMessage(conn)).trimmed();
        if (reason.isEmpty())
            reason = QStringLiteral("нет связи с сервером");
        throw ServerError(QStringLiteral("Нет связи с сервером: %1").arg(reason), QString());
    }
    const QString state = field(r, PG_DIAG_SQLSTATE);
    // The message is chosen in three steps: the program's own wording for a broken constraint,
    // then the server's primary message, then the full error text of the result.
    QString message
        = sql_dialect::constraint_message(state, field(r, PG_DIAG_TABLE_NAME), field(r, PG_DIAG_COLUMN_NAME),
                                          field(r, PG_DIAG_CONSTRAINT_NAME), field(r, PG_DIAG_MESSAGE_PRIMARY));
    if (message.isEmpty())
        message = field(r, PG_DIAG_MESSAGE_PRIMARY);
    if (message.isEmpty())
        message = QString::fromUtf8(pq().PQresultErrorMessage(r)).trimmed();
    throw ServerError(message, state);
}

using ResultPtr = std::shared_ptr<PGresult>;

ResultPtr exec_plain(ServerSession& s, const char* sql)
{
    // PQclear is the deleter from the start, so the result is freed also when the status check
    // below throws. A null result counts as a fatal error.
    ResultPtr r(s.exec(sql), pq().PQclear);
    const ExecStatusType status = r ? pq().PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw_server_error(s.handle(), r.get());
    return r;
}

} // namespace

// ---- the row reader ----

int RowReader::columns() const
{
    // A non-null result_ means the current row is row_ of a server result; otherwise it is the row
    // the SQLite statement stands on. The other accessors choose their side by the same test.
    return result_ ? pq().PQnfields(result_) : sqlite3_column_count(statement_);
}

RowReader::Type RowReader::type(int column) const
{
    if (result_)
        return server_type(result_, row_, column, types_[column]);
    switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
        return Type::Integer;
    case SQLITE_FLOAT:
        return Type::Real;
    case SQLITE_TEXT:
        return Type::Text;
    case SQLITE_BLOB:
        return Type::Blob;
    default:
        return Type::Null;
    }
}

qint64 RowReader::integer(int column) const
{
    if (!result_)
        return sqlite3_column_int64(statement_, column);
    if (pq().PQgetisnull(result_, row_, column))
        return 0;
    // Floating and numeric texts go through strtod, because strtoll stops at the first character
    // that is not a digit and would read "1e+15" as 1. The cast then drops the fraction, 2.9
    // giving 2, as SQLite does for a real read as an integer.
    if (types_[column] == kFloat8 || types_[column] == kFloat4 || types_[column] == kNumeric)
        return static_cast<qint64>(std::strtod(pq().PQgetvalue(result_, row_, column), nullptr));
    return server_integer(result_, row_, column);
}

double RowReader::real(int column) const
{
    if (!result_)
        return sqlite3_column_double(statement_, column);
    if (pq().PQgetisnull(result_, row_, column))
        return 0.0;
    return std::strtod(pq().PQgetvalue(result_, row_, column), nullptr);
}

const char* RowReader::text(int column) const
{
    // The pointer belongs to the statement or to the result, not to the caller. It is good for the
    // current row; copy the bytes if they are needed after the reader moves on. NULL gives a null
    // pointer on both sides.
    if (!result_) {
        if (sqlite3_column_type(statement_, column) == SQLITE_BLOB)
            return static_cast<const char*>(sqlite3_column_blob(statement_, column));
        return reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    }
    return pq().PQgetisnull(result_, row_, column) ? nullptr : pq().PQgetvalue(result_, row_, column);
}

const char* RowReader::text_if_text(int column, int* bytes) const
{
    // When the value is not text the method returns null and leaves *bytes unset, so check the
    // pointer before using the length.
    if (result_) {
        if (type(column) != Type::Text)
            return nullptr;
        *bytes = pq().PQgetlength(result_, row_, column);
        return pq().PQgetvalue(result_, row_, column);
    }
    if (sqlite3_column_type(statement_, column) != SQLITE_TEXT)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    *bytes = sqlite3_column_bytes(statement_, column);
    return text;
}

int RowReader::bytes(int column) const
{
    return result_ ? pq().PQgetlength(result_, row_, column) : sqlite3_column_bytes(statement_, column);
}

QVariant RowReader::value(int column) const
{
    return result_ ? server_value(result_, row_, column, types_[column]) : column_value(statement_, column);
}

// ---- the connection ----

void Connection::bind_server(const QString& path, ServerSession* session)
{
    // Binding a path affects the Connections built afterwards; one that already exists keeps the
    // side it found in its constructor. A null session removes the binding.
    QMutexLocker lock(&binding_mutex());
    if (session)
        bindings().insert(path, session);
    else
        bindings().remove(path);
}

ServerSession* Connection::server_for(const QString& path)
{
    QMutexLocker lock(&binding_mutex());
    return bindings().value(path, nullptr);
}

// A file's connection lives inside one operation on one thread: SQLite's per-call mutexes guard nothing here.
Connection::Connection(const QString& path)
    : server_(server_for(path))
{
    if (server_) {
        // Depth counts the transactions now open on the shared session. The session may be opened
        // when there are none; a nested Connection has to use the link as it stands, because the
        // outer transaction lives on that very link.
        outermost_ = server_->depth == 0;
        if (outermost_)
            server_->ensure_open();
        return;
    }
    db_ = std::make_unique<SQLite::Database>(
        path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, kBusyTimeoutMs);
    db_->exec("PRAGMA foreign_keys = ON");
}

Connection::~Connection()
{
    // commit() clears this flag, so going on from here means the operation ended without a commit,
    // usually by an exception.
    if (!in_transaction_)
        return;
    try {
        if (!server_) {
            db_->exec("ROLLBACK");
        } else {
            // The depth goes down before any statement that could throw. The catch below swallows
            // the exception, and a count left too high would make the next outermost Connection
            // believe it is nested.
            --server_->depth;
            // Nothing is sent over a broken link. The outermost scope just drops the session's
            // record of its begin, while an inner scope leaves that to the outer one.
            if (server_->broken()) {
                if (savepoint_ == 0)
                    server_->forget_begin();
                return;
            }
            // Rolling back to a savepoint undoes the work but keeps the savepoint itself, so it is
            // released as well. The outer transaction stays usable after this.
            if (savepoint_ > 0)
                exec_plain(*server_,
                           QStringLiteral("ROLLBACK TO SAVEPOINT scope_%1; RELEASE SAVEPOINT scope_%1")
                               .arg(savepoint_)
                               .toUtf8()
                               .constData());
            else
                server_->rollback();
        }
    } catch (...) {
        // The file's connection closes anyway, which drops whatever was left uncommitted; a server that
        // cannot take the rollback has lost the session, and with it the transaction.
    }
}

void Connection::begin()
{
    if (!server_) {
        db_->exec("BEGIN");
        in_transaction_ = true;
        return;
    }
    if (server_->depth == 0) {
        // Serializable: two seats' operations end as if one ran after the other; a conflict is retried.
        server_->begin();
    } else {
        // The depth before this begin names the savepoint. The outermost begin finds 0 and makes
        // it 1, the next takes scope_1 and makes it 2, the one inside that takes scope_2. A
        // savepoint_ of 0 therefore marks the outermost transaction.
        savepoint_ = server_->depth;
        exec_plain(*server_, QStringLiteral("SAVEPOINT scope_%1").arg(savepoint_).toUtf8().constData());
    }
    // Counted after the statement has succeeded: if it throws, depth and in_transaction_ are
    // unchanged and the destructor has nothing to undo.
    ++server_->depth;
    in_transaction_ = true;
}

void Connection::commit()
{
    if (!in_transaction_)
        return;
    if (!server_) {
        db_->exec("COMMIT");
        in_transaction_ = false;
        return;
    }
    // Releasing a savepoint just merges its work into the transaction around it, and nothing is
    // permanent until the outermost scope commits. If the session's begin is still pending there,
    // it is dropped and no COMMIT is sent.
    if (savepoint_ > 0)
        exec_plain(*server_, QStringLiteral("RELEASE SAVEPOINT scope_%1").arg(savepoint_).toUtf8().constData());
    else if (server_->begin_pending())
        server_->forget_begin();
    else
        exec_plain(*server_, "COMMIT");
    // Reached when the statement above succeeded. If it throws, in_transaction_ is still true and
    // the destructor lowers the depth and rolls back.
    --server_->depth;
    in_transaction_ = false;
}

SQLite::Database& Connection::handle()
{
    if (!db_)
        throw StoreError(QStringLiteral("Эта операция работает только с локальным файлом базы данных, а данные "
                                        "программы сейчас на сервере"));
    return *db_;
}

ServerSession& Connection::session()
{
    if (!server_)
        throw StoreError(QStringLiteral("Данные программы в локальном файле, не на сервере"));
    return *server_;
}

namespace {

// The parameters of a translated statement as the server reads them, the repeated ones after the file's.
struct ServerParameters
{
    std::vector<std::optional<QByteArray>> values;
    // Each pointer looks into the value at the same index, or is null for SQL NULL. The struct
    // therefore has to live until the call that sends the parameters has returned.
    std::vector<const char*> pointers;

    ServerParameters(const sql_dialect::ServerStatement& st, const QVariantList& params)
    {
        // Too many parameters are refused here, as SQLite refuses them on the file; missing ones
        // are sent as NULL further down.
        if (params.size() > st.parameters)
            throw StoreError(QStringLiteral("column index out of range"));
        const int count = st.parameters + st.repeated.size();
        values.reserve(static_cast<size_t>(count));
        pointers.assign(static_cast<size_t>(count), nullptr);
        for (int i = 0; i < count; ++i) {
            // Repeated entries are positions counted from 1. With two parameters and repeated
            // holding 1, count is 3: indexes 0 and 1 take the list in order, and index 2 takes
            // repeated.at(0) - 1 = 0, the first parameter again.
            const int from = i < st.parameters ? i : st.repeated.at(i - st.parameters) - 1;
            values.push_back(from < params.size() ? server_parameter(params.at(from)) : std::nullopt);
            if (values.back())
                pointers[static_cast<size_t>(i)] = values.back()->constData();
        }
    }
    int count() const { return static_cast<int>(pointers.size()); }
};

// A query whose rows a cursor can hand out.
bool is_query(const sql_dialect::ServerStatement& st)
{
    // A cursor can be declared for a single query, so empty translations, groups of statements and
    // inserts, even those that return ids, are turned away before the text is looked at.
    if (st.no_op || st.several || !st.insert_table.isEmpty())
        return false;
    const QString text = st.sql.trimmed();
    return text.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("WITH"), Qt::CaseInsensitive);
}

// The rows a streamed query's cursor hands out at a time: a long list is never held whole in memory.
constexpr int kCursorBatch = 10000;

} // namespace

std::shared_ptr<PGresult> Connection::run_on_server(const QString& sql, const QVariantList& params)
{
    const sql_dialect::ServerStatement st = sql_dialect::server_statement(sql);
    // A statement with nothing to do on the server gives a null result. That is no error, and the
    // callers test for it before they read the result.
    if (st.no_op)
        return nullptr;
    const ServerParameters parameters(st, params);
    const int count = parameters.count();
    const std::vector<const char*>& pointers = parameters.pointers;
    const QByteArray text = st.sql.toUtf8();
    PGconn* conn = server_->handle();
    if (!conn)
        throw_server_error(conn, nullptr);
    // A group of statements goes as plain text, since the server accepts a single statement in a
    // call with parameters. The parameters are not sent on this path.
    if (st.several)
        return exec_plain(*server_, text.constData());
    ResultPtr r(server_->exec_params(text.constData(), count, pointers.data()), pq().PQclear);
    const ExecStatusType status = r ? pq().PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw_server_error(conn, r.get());
    // An insert that returns ids may add several rows. The id of the last one is kept, so for
    // three rows it is read from row 2, column 0.
    if (st.returns_id && status == PGRES_TUPLES_OK && pq().PQntuples(r.get()) > 0) {
        last_id_ = std::strtoll(pq().PQgetvalue(r.get(), pq().PQntuples(r.get()) - 1, 0), nullptr, 10);
        last_id_known_ = true;
    } else if (!st.insert_table.isEmpty()) {
        // The insert reported no id, so the remembered one belongs to an earlier row. Clearing the
        // flag makes last_insert_id() ask the server.
        last_id_known_ = false;
    }
    if (st.names_id) {
        // Rows given their ids (a copy, a test's fixture): later rows still get ids above every id so far.
        const QString table = st.insert_table;
        // The third argument of setval tells whether the value counts as used. With a highest id
        // of 7 and a sequence at 5 this sets 7 as used, and the next id is 8; a sequence already
        // at 12 stays at 12. With an empty table and an untouched sequence it sets 1 as unused, so
        // the first id is 1.
        exec_plain(
            *server_,
            QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'id'), GREATEST((SELECT COALESCE(MAX(id), "
                           "0) FROM %1), (SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM %2), 1), "
                           "(SELECT COALESCE(MAX(id), 0) FROM %1) > 0 OR (SELECT is_called FROM %2))")
                .arg(table, QStringLiteral("%1_id_seq").arg(table))
                .toUtf8()
                .constData());
    }
    return r;
}

int Connection::exec(const QString& sql, const QVariantList& params)
{
    if (server_) {
        const ResultPtr r = run_on_server(sql, params);
        if (!r)
            return 0;
        // Rows are accepted here just for an insert that returns its id, because that was added by
        // the translation. Other statements that give rows belong in query(), scalar() or
        // each_row().
        if (pq().PQresultStatus(r.get()) == PGRES_TUPLES_OK && !sql_dialect::server_statement(sql).returns_id)
            throw StoreError(QStringLiteral("a statement run for its changes returned rows: %1").arg(sql));
        // libpq gives the count as text, and an empty one for commands that count no rows, which
        // atoi turns into 0.
        return std::atoi(pq().PQcmdTuples(r.get()));
    }
    sqlite3* db = db_->getHandle();
    const StatementPtr st = prepare(db, sql, params);
    if (step(db, st.get()))
        throw StoreError(QStringLiteral("a statement run for its changes returned rows: %1").arg(sql));
    // SQLite keeps this count from the latest INSERT, UPDATE or DELETE on the connection, so the
    // return value has a meaning after those statements and not after others.
    return sqlite3_changes(db);
}

namespace {

// Column names once for every row; a name that comes twice (a join of two tables' "*") keeps its first
// place and takes the later column's value, as Record::set does.
struct ColumnNames
{
    QStringList names;
    std::vector<int> place;
    bool distinct = true;

    void add(const QString& name)
    {
        // For the columns id, name, id the names become id and name, place becomes 0, 1, 0, and
        // distinct turns false at the third call.
        int at = names.indexOf(name);
        if (at < 0) {
            at = names.size();
            names << name;
        }
        place.push_back(at);
        distinct = names.size() == static_cast<int>(place.size());
    }
};

// A column's text often repeats from one row to the next (a plate, a driver, a category over a run of rows):
// the same bytes give the text already made for the row before, shared instead of decoded again.
class TextReuse
{
public:
    explicit TextReuse(int columns)
        : bytes_(static_cast<size_t>(columns))
        , text_(static_cast<size_t>(columns))
    {
    }
    QVariant text(int i, const char* data, size_t size)
    {
        std::string& last = bytes_[static_cast<size_t>(i)];
        QString& made = text_[static_cast<size_t>(i)];
        // A null QString means that the column has no text yet. Without that test a first text of
        // length 0 would match the empty buffer and come back as a null string without being
        // decoded.
        if (!made.isNull() && last.size() == size && std::memcmp(last.data(), data, size) == 0)
            return QVariant(made);
        last.assign(data, size);
        made = QString::fromUtf8(data, static_cast<int>(size));
        return QVariant(made);
    }

private:
    std::vector<std::string> bytes_;
    std::vector<QString> text_;
};

} // namespace

QList<Record> Connection::query(const QString& sql, const QVariantList& params)
{
    QList<Record> rows;
    ColumnNames columns;
    if (server_) {
        const ResultPtr r = run_on_server(sql, params);
        if (!r)
            return rows;
        PGresult* raw = r.get();
        const int n = pq().PQnfields(raw);
        std::vector<unsigned> types(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            columns.add(QString::fromUtf8(pq().PQfname(raw, i)));
            types[static_cast<size_t>(i)] = pq().PQftype(raw, i);
        }
        TextReuse reuse(n);
        const int count = pq().PQntuples(raw);
        rows.reserve(count);
        for (int row = 0; row < count; ++row) {
            Record rec;
            rec.reserve(columns.names.size());
            for (int i = 0; i < n; ++i) {
                const unsigned oid = types[static_cast<size_t>(i)];
                // Text alone goes through the reuse cache; NULL, numbers and blobs are converted
                // value by value.
                QVariant v = server_type(raw, row, i, oid) == RowReader::Type::Text
                    ? reuse.text(i, pq().PQgetvalue(raw, row, i), static_cast<size_t>(pq().PQgetlength(raw, row, i)))
                    : server_value(raw, row, i, oid);
                // With distinct names the values are appended in column order, with no need to
                // look for an existing name. Otherwise set() is used, so in a join giving id,
                // name, id the second id replaces the first.
                if (columns.distinct)
                    rec.append(columns.names.at(i), std::move(v));
                else
                    rec.set(columns.names.at(columns.place[static_cast<size_t>(i)]), v);
            }
            rows.append(std::move(rec));
        }
        return rows;
    }
    sqlite3* db = db_->getHandle();
    const StatementPtr st = prepare(db, sql, params);
    const int n = sqlite3_column_count(st.get());
    for (int i = 0; i < n; ++i)
        columns.add(QString::fromUtf8(sqlite3_column_name(st.get(), i)));
    TextReuse reuse(n);
    const auto value_of = [&](int i) -> QVariant {
        sqlite3_stmt* raw = st.get();
        // The type is read before anything else is asked of the column, because SQLite may convert
        // a value when it is fetched in another form.
        if (sqlite3_column_type(raw, i) != SQLITE_TEXT)
            return column_value(raw, i);
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
        return reuse.text(i, text, static_cast<size_t>(sqlite3_column_bytes(raw, i)));
    };
    while (step(db, st.get())) {
        Record r;
        r.reserve(columns.names.size());
        if (columns.distinct) {
            for (int i = 0; i < n; ++i)
                r.append(columns.names.at(i), value_of(i));
        } else {
            for (int i = 0; i < n; ++i)
                r.set(columns.names.at(columns.place[static_cast<size_t>(i)]), value_of(i));
        }
        rows.append(std::move(r));
    }
    return rows;
}

std::optional<Record> Connection::query_one(const QString& sql, const QVariantList& params)
{
    // The whole result is fetched and the first row kept, so a query that can match many rows
    // should carry its own LIMIT.
    QList<Record> rows = query(sql, params);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params)
{
    if (server_) {
        const ResultPtr r = run_on_server(sql, params);
        // No row and a NULL in the first column both end as an invalid QVariant, so a caller
        // cannot tell them apart by the result.
        if (!r || pq().PQntuples(r.get()) == 0 || pq().PQnfields(r.get()) == 0)
            return QVariant();
        return server_value(r.get(), 0, 0, pq().PQftype(r.get(), 0));
    }
    sqlite3* db = db_->getHandle();
    const StatementPtr st = prepare(db, sql, params);
    if (!step(db, st.get()) || sqlite3_column_count(st.get()) == 0)
        return QVariant();
    return column_value(st.get(), 0);
}

void Connection::each_row(const QString& sql, const QVariantList& params,
                          const std::function<void(const RowReader&)>& row)
{
    // One reader serves the whole run and is moved from row to row. The callback must not keep it,
    // nor the text pointers it gives, past its own return.
    RowReader reader;
    // Inside an operation's transaction a query's rows come through a cursor, a batch at a time.
    if (server_ && server_->depth > 0 && is_query(sql_dialect::server_statement(sql))) {
        streamed_on_server(sql, params, row);
        return;
    }
    // Outside a transaction, or for a statement that is not a plain query, the complete result is
    // held in memory while the callback goes through it.
    if (server_) {
        const ResultPtr r = run_on_server(sql, params);
        if (!r)
            return;
        const int n = pq().PQnfields(r.get());
        std::vector<unsigned> types(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            types[static_cast<size_t>(i)] = pq().PQftype(r.get(), i);
        reader.result_ = r.get();
        reader.types_ = types.data();
        const int count = pq().PQntuples(r.get());
        for (int i = 0; i < count; ++i) {
            reader.row_ = i;
            row(reader);
        }
        return;
    }
    sqlite3* db = db_->getHandle();
    const StatementPtr st = prepare(db, sql, params);
    reader.statement_ = st.get();
    while (step(db, st.get()))
        row(reader);
}

void Connection::streamed_on_server(const QString& sql, const QVariantList& params,
                                    const std::function<void(const RowReader&)>& row)
{
    const sql_dialect::ServerStatement st = sql_dialect::server_statement(sql);
    const ServerParameters parameters(st, params);
    // A cursor of the operation's transaction, declared and first read in one round trip; it closes with
    // the transaction.
    const QByteArray cursor = "korvella_rows_" + QByteArray::number(server_->next_cursor());
    // The server allows such a cursor inside a transaction alone, which is why each_row() comes
    // here just when the depth is above 0. NO SCROLL limits it to reading forward, and that is all
    // the loop below does.
    const QByteArray declare = "DECLARE " + cursor + " NO SCROLL CURSOR FOR " + st.sql.toUtf8();
    const QByteArray fetch = "FETCH " + QByteArray::number(kCursorBatch) + " FROM " + cursor;
    // The answers are raw results that this method must free, so both are given owners right after
    // the call, before any check can throw.
    std::vector<PGresult*> answers = server_->pipeline(
        {{declare.constData(), parameters.count(), parameters.pointers.data()}, {fetch.constData(), 0, nullptr}});
    const ResultPtr declared(answers[0], pq().PQclear);
    ResultPtr batch(answers[1], pq().PQclear);
    PGconn* conn = server_->handle();
    // The DECLARE is checked before the FETCH: when it fails the FETCH fails too, and its error
    // would hide the real cause.
    if (!declared || pq().PQresultStatus(declared.get()) != PGRES_COMMAND_OK)
        throw_server_error(conn, declared.get());
    RowReader reader;
    std::vector<unsigned> types;
    for (;;) {
        if (!batch || pq().PQresultStatus(batch.get()) != PGRES_TUPLES_OK)
            throw_server_error(conn, batch.get());
        const int n = pq().PQnfields(batch.get());
        types.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            types[static_cast<size_t>(i)] = pq().PQftype(batch.get(), i);
        reader.result_ = batch.get();
        reader.types_ = types.data();
        const int count = pq().PQntuples(batch.get());
        for (int i = 0; i < count; ++i) {
            reader.row_ = i;
            row(reader);
        }
        // A batch that is not full is the last one. A list of 25000 rows comes as 10000, 10000 and
        // 5000; one of exactly 20000 needs a third, empty batch to show its end.
        if (count < kCursorBatch)
            return;
        // The assignment frees the previous batch, and with it the memory behind the text pointers
        // of its rows.
        batch = ResultPtr(server_->exec(fetch.constData()), pq().PQclear);
    }
}

void Connection::each_row(const QString& sql, const QVariantList& params, const std::function<void(sqlite3_stmt*)>& row)
{
    if (server_) {
        // A reader written for the file's own statement: the server's rows are laid into a table of a
        // private in-memory SQLite database, with their kinds, and read back through SQLite's statement.
        const ResultPtr r = run_on_server(sql, params);
        if (!r)
            return;
        PGresult* raw = r.get();
        const int n = pq().PQnfields(raw);
        if (n == 0)
            return;
        sqlite3* memory = nullptr;
        if (sqlite3_open_v2(":memory:", &memory, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            // SQLite usually hands out a handle even when opening fails, and it has to be closed
            // all the same; closing a null one does nothing.
            sqlite3_close(memory);
            throw StoreError(QStringLiteral("no memory for the rows of a query"));
        }
        // Declared before the statements below so that it is destroyed after them: sqlite3_close
        // refuses to close a database that still has unfinalized statements.
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(memory, &sqlite3_close);
        QStringList columns;
        QStringList named;
        QStringList marks;
        for (int i = 0; i < n; ++i) {
            // The table gets names of its own, c0, c1 and so on, because a query's column names
            // may repeat. They carry no type, so SQLite stores the values without converting their
            // kind.
            columns << QStringLiteral("c%1").arg(i);
            // The query's own names come back as aliases in the final SELECT. A quote inside a
            // name is doubled, so that it cannot end the quoted alias early.
            named << QStringLiteral("c%1 AS \"%2\"")
                         .arg(i)
                         .arg(
                             QString::fromUtf8(pq().PQfname(raw, i)).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
            marks << QStringLiteral("?");
        }
        const auto run = [&](const QString& statement) {
            if (sqlite3_exec(memory, statement.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                throw SQLite::Exception(memory, sqlite3_errcode(memory));
        };
        run(QStringLiteral("CREATE TABLE rows (%1)").arg(columns.join(QStringLiteral(", "))));
        // One transaction around the inserts spares SQLite from opening and ending one for every
        // row.
        run(QStringLiteral("BEGIN"));
        {
            const StatementPtr insert = prepare(
                memory, QStringLiteral("INSERT INTO rows VALUES (%1)").arg(marks.join(QStringLiteral(", "))), {});
            std::vector<unsigned> types(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                types[static_cast<size_t>(i)] = pq().PQftype(raw, i);
            const int count = pq().PQntuples(raw);
            for (int at = 0; at < count; ++at) {
                // A statement that has been stepped must be reset before SQLite accepts new values
                // for it. On the first pass the reset does nothing.
                sqlite3_reset(insert.get());
                for (int i = 0; i < n; ++i)
                    bind_value(insert.get(), i + 1, server_value(raw, at, i, types[static_cast<size_t>(i)]));
                if (sqlite3_step(insert.get()) != SQLITE_DONE)
                    throw SQLite::Exception(memory, sqlite3_errcode(memory));
            }
        }
        run(QStringLiteral("COMMIT"));
        // A table has no promised order of its own; rowid follows the order of the inserts and so
        // restores the order of the server's rows.
        const StatementPtr st = prepare(
            memory, QStringLiteral("SELECT %1 FROM rows ORDER BY rowid").arg(named.join(QStringLiteral(", "))), {});
        while (step(memory, st.get()))
            row(st.get());
        return;
    }
    sqlite3* db = handle().getHandle();
    const StatementPtr st = prepare(db, sql, params);
    while (step(db, st.get()))
        row(st.get());
}

qint64 Connection::last_insert_id() const
{
    if (!server_)
        return db_->getLastInsertRowid();
    if (!last_id_known_) {
        // An insert into a table the program's schema does not know: the session's last id drawn.
        const ResultPtr r(pq().PQexec(server_->handle(), "SELECT lastval()"), pq().PQclear);
        // lastval fails when the session has not drawn an id from a sequence yet, and the method
        // then returns 0.
        if (r && pq().PQresultStatus(r.get()) == PGRES_TUPLES_OK && pq().PQntuples(r.get()) > 0)
            return std::strtoll(pq().PQgetvalue(r.get(), 0, 0), nullptr, 10);
        return 0;
    }
    return last_id_;
}
