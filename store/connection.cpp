// The connection scope of the store.
#include "store/connection.h"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <memory>

#include <QDate>
#include <QDateTime>

StoreError::StoreError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

constexpr int kBusyTimeoutMs = 5000;

void bind_value(SQLite::Statement& st, int index, const QVariant& v)
{
    if (is_no_value(v)) {
        st.bind(index);
        return;
    }
    switch (v.userType()) {
    case QMetaType::QString:
        // An empty (even a null) QString is empty text, never NULL.
        st.bind(index, v.toString().toStdString());
        return;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        st.bind(index, static_cast<int64_t>(v.toLongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        st.bind(index, v.toDouble());
        return;
    case QMetaType::QDate:
        st.bind(index, v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString());
        return;
    case QMetaType::QDateTime:
        st.bind(index, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString());
        return;
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        st.bind(index, bytes.constData(), bytes.size());
        return;
    }
    default:
        st.bind(index, v.toString().toStdString());
        return;
    }
}

QVariant column_value(const SQLite::Column& c)
{
    switch (c.getType()) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(c.getInt64()));
    case SQLITE_FLOAT:
        return QVariant(c.getDouble());
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(c.getText(), c.getBytes()));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes()));
    default:
        return QVariant();
    }
}

SQLite::Statement prepare(SQLite::Database& db, const QString& sql, const QVariantList& params)
{
    SQLite::Statement st(db, sql.toStdString());
    for (int i = 0; i < params.size(); ++i)
        bind_value(st, i + 1, params.at(i));
    return st;
}

} // namespace

Connection::Connection(const QString& path)
    : db_(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs)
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
    SQLite::Statement st = prepare(db_, sql, params);
    return st.exec();
}

QList<Record> Connection::query(const QString& sql, const QVariantList& params)
{
    SQLite::Statement st = prepare(db_, sql, params);
    const int n = st.getColumnCount();
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QString::fromUtf8(st.getColumnName(i));
    QList<Record> rows;
    while (st.executeStep()) {
        Record r;
        for (int i = 0; i < n; ++i)
            r.set(names.at(i), column_value(st.getColumn(i)));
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
    SQLite::Statement st = prepare(db_, sql, params);
    if (!st.executeStep() || st.getColumnCount() == 0)
        return QVariant();
    return column_value(st.getColumn(0));
}

void Connection::each_row(const QString& sql, const QVariantList& params, const std::function<void(sqlite3_stmt*)>& row)
{
    sqlite3_stmt* raw = nullptr;
    // The wrapper keeps its prepared statement to itself; step the same query through SQLite directly.
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db_.getHandle(), text.constData(), text.size(), &raw, nullptr) != SQLITE_OK)
        throw SQLite::Exception(db_.getHandle(), sqlite3_errcode(db_.getHandle()));
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, &sqlite3_finalize);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& p = params.at(i);
        int rc;
        if (is_no_value(p))
            rc = sqlite3_bind_null(raw, i + 1);
        else if (p.userType() == QMetaType::Double)
            rc = sqlite3_bind_double(raw, i + 1, p.toDouble());
        else if (p.userType() == QMetaType::QString)
            rc = sqlite3_bind_text(raw, i + 1, p.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        else
            rc = sqlite3_bind_int64(raw, i + 1, p.toLongLong());
        if (rc != SQLITE_OK)
            throw SQLite::Exception(db_.getHandle(), rc);
    }
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        row(raw);
    if (rc != SQLITE_DONE)
        throw SQLite::Exception(db_.getHandle(), rc);
}

qint64 Connection::last_insert_id() const
{
    return db_.getLastInsertRowid();
}
