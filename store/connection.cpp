// The connection scope of the store.
#include "store/connection.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QDate>
#include <QDateTime>

StoreError::StoreError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

constexpr int kBusyTimeoutMs = 5000;

// Binds one parameter the way the store writes values: no value is NULL, text (an empty or null QString
// too) is text, integers and booleans are integers, dates and stamps are their ISO texts.
int bind_value(sqlite3_stmt* st, int index, const QVariant& v)
{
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
    StatementPtr statement(raw, &sqlite3_finalize);
    if (rc != SQLITE_OK)
        throw SQLite::Exception(db, rc);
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

// A connection lives inside one operation on one thread: SQLite's per-call mutexes guard nothing here.
Connection::Connection(const QString& path)
    : db_(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, kBusyTimeoutMs)
{
    db_.exec("PRAGMA foreign_keys = ON");
}

Connection::~Connection()
{
    if (in_transaction_) {
        try {
            db_.exec("ROLLBACK");
        } catch (...) {
            // The connection closes anyway, which drops whatever was left uncommitted.
        }
    }
}

void Connection::begin()
{
    db_.exec("BEGIN");
    in_transaction_ = true;
}

void Connection::commit()
{
    if (!in_transaction_)
        return;
    db_.exec("COMMIT");
    in_transaction_ = false;
}

int Connection::exec(const QString& sql, const QVariantList& params)
{
    sqlite3* db = db_.getHandle();
    const StatementPtr st = prepare(db, sql, params);
    if (step(db, st.get()))
        throw StoreError(QStringLiteral("a statement run for its changes returned rows: %1").arg(sql));
    return sqlite3_changes(db);
}

QList<Record> Connection::query(const QString& sql, const QVariantList& params)
{
    sqlite3* db = db_.getHandle();
    const StatementPtr st = prepare(db, sql, params);
    const int n = sqlite3_column_count(st.get());
    // Each column's name once, shared by every row; a name that comes twice (a join of two tables'
    // "*") keeps its first place and takes the later column's value, as Record::set does.
    QStringList names;
    std::vector<int> place(n);
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st.get(), i));
        place[i] = names.indexOf(name);
        if (place[i] < 0) {
            place[i] = names.size();
            names << name;
        }
    }
    const bool distinct = names.size() == n;
    // A column's text often repeats from one row to the next (a plate, a driver, a category over
    // a run of rows): the same bytes give the text already made for the row before, shared instead of
    // decoded and allocated again.
    std::vector<std::string> last_bytes(n);
    std::vector<QString> last_text(n);
    const auto value_of = [&](int i) -> QVariant {
        sqlite3_stmt* raw = st.get();
        if (sqlite3_column_type(raw, i) != SQLITE_TEXT)
            return column_value(raw, i);
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
        const size_t size = static_cast<size_t>(sqlite3_column_bytes(raw, i));
        std::string& last = last_bytes[i];
        if (!last_text[i].isNull() && last.size() == size && std::memcmp(last.data(), text, size) == 0)
            return QVariant(last_text[i]);
        last.assign(text, size);
        last_text[i] = QString::fromUtf8(text, static_cast<int>(size));
        return QVariant(last_text[i]);
    };
    QList<Record> rows;
    while (step(db, st.get())) {
        Record r;
        r.reserve(names.size());
        if (distinct) {
            for (int i = 0; i < n; ++i)
                r.append(names.at(i), value_of(i));
        } else {
            for (int i = 0; i < n; ++i)
                r.set(names.at(place[i]), value_of(i));
        }
        rows.append(std::move(r));
    }
    return rows;
}

std::optional<Record> Connection::query_one(const QString& sql, const QVariantList& params)
{
    QList<Record> rows = query(sql, params);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params)
{
    sqlite3* db = db_.getHandle();
    const StatementPtr st = prepare(db, sql, params);
    if (!step(db, st.get()) || sqlite3_column_count(st.get()) == 0)
        return QVariant();
    return column_value(st.get(), 0);
}

void Connection::each_row(const QString& sql, const QVariantList& params, const std::function<void(sqlite3_stmt*)>& row)
{
    sqlite3* db = db_.getHandle();
    const StatementPtr st = prepare(db, sql, params);
    while (step(db, st.get()))
        row(st.get());
}

qint64 Connection::last_insert_id() const
{
    return db_.getLastInsertRowid();
}
