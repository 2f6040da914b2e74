// Moving the data between the local file and a server database.
#include "store/database_transfer.h"

#include "store/connection.h"
#include "store/database_manager.h"
#include "store/schema.h"
#include "store/server_session.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>

namespace transfer {

namespace {

// The server's session under a name of its own in the connection scope for the time of one copy.
class BoundServer
{
public:
    explicit BoundServer(const QString& uri)
        : session_(std::make_unique<ServerSession>(uri))
        , path_(QStringLiteral("server-copy:%1").arg(reinterpret_cast<quintptr>(this)))
    {
        Connection::bind_server(path_, session_.get());
    }
    ~BoundServer() { Connection::bind_server(path_, nullptr); }
    const QString& path() const { return path_; }

private:
    std::unique_ptr<ServerSession> session_;
    QString path_;
};

// Parents before the tables that refer to them.
QList<const schema::Table*> copy_order()
{
    QList<const schema::Table*> order;
    QStringList made;
    QList<const schema::Table*> waiting;
    for (const schema::Table& t : schema::tables())
        waiting << &t;
    while (!waiting.isEmpty()) {
        for (int i = 0; i < waiting.size(); ++i) {
            bool ready = true;
            for (const schema::Column& c : waiting[i]->columns) {
                const QString constraints = QString::fromUtf8(c.constraints);
                const int at = constraints.indexOf(QLatin1String("REFERENCES "));
                if (at >= 0) {
                    const QString parent = constraints.mid(at + 11).section(QLatin1Char(' '), 0, 0);
                    if (parent != QLatin1String(waiting[i]->name) && !made.contains(parent))
                        ready = false;
                }
            }
            if (ready) {
                made << QLatin1String(waiting[i]->name);
                order << waiting.takeAt(i);
                --i;
            }
        }
    }
    return order;
}

Figures figures_on(Connection& c)
{
    Figures out;
    for (const schema::Table* t : copy_order()) {
        TableFigures f;
        f.table = QLatin1String(t->name);
        QStringList sums;
        for (const schema::Column& column : t->columns) {
            if (qstrcmp(column.type, "REAL") == 0)
                sums << QStringLiteral("COALESCE(SUM(%1), 0) AS %1").arg(QLatin1String(column.name));
        }
        const Record r = *c.query_one(
            QStringLiteral("SELECT COUNT(*) AS rows%1 FROM %2")
                .arg(sums.isEmpty() ? QString() : QStringLiteral(", ") + sums.join(QStringLiteral(", ")), f.table));
        f.rows = r.integer(QStringLiteral("rows"));
        for (const schema::Column& column : t->columns) {
            if (qstrcmp(column.type, "REAL") == 0)
                f.sums << qMakePair(QString::fromLatin1(column.name), r.number(QLatin1String(column.name)));
        }
        out << f;
    }
    return out;
}

// The target holds what the source held: the same rows per table, the same money to the kopeck (the two
// databases add the same amounts in their own order).
void verify(const Figures& source, const Figures& target)
{
    for (int i = 0; i < source.size(); ++i) {
        const TableFigures& s = source[i];
        const TableFigures& t = target[i];
        if (s.rows != t.rows)
            throw StoreError(
                QStringLiteral("проверка копии: в таблице %1 %2 строк вместо %3").arg(s.table).arg(t.rows).arg(s.rows));
        for (int k = 0; k < s.sums.size(); ++k) {
            if (std::abs(s.sums[k].second - t.sums[k].second) >= 0.005)
                throw StoreError(QStringLiteral("проверка копии: сумма %1.%2 — %3 вместо %4")
                                     .arg(s.table, s.sums[k].first)
                                     .arg(t.sums[k].second, 0, 'f', 2)
                                     .arg(s.sums[k].second, 0, 'f', 2));
        }
    }
}

QString repeated(const QString& text, int times)
{
    QStringList parts;
    for (int i = 0; i < times; ++i)
        parts << text;
    return parts.join(QStringLiteral(", "));
}

// Every row of every table from one connection to the other, ids kept, in batches of rows per statement.
void copy_rows(Connection& from, Connection& to)
{
    constexpr int kBatch = 400;
    for (const schema::Table* t : copy_order()) {
        QStringList columns;
        for (const schema::Column& c : t->columns)
            columns << QLatin1String(c.name);
        const QString key = t->has_column(QStringLiteral("id")) ? QStringLiteral("id") : columns.first();
        const QString marks = QStringLiteral("(") + repeated(QStringLiteral("?"), columns.size()) + QStringLiteral(")");
        QVariantList values;
        int rows = 0;
        const auto flush = [&] {
            if (rows == 0)
                return;
            to.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                        .arg(QLatin1String(t->name), columns.join(QStringLiteral(", ")), repeated(marks, rows)),
                    values);
            values.clear();
            rows = 0;
        };
        from.each_row(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                          .arg(columns.join(QStringLiteral(", ")), QLatin1String(t->name), key),
                      {}, [&](const RowReader& row) {
                          for (int i = 0; i < row.columns(); ++i)
                              values << row.value(i);
                          if (++rows == kBatch)
                              flush();
                      });
        flush();
    }
}

// Rows beyond a new database's defaults: the records of the office.
bool holds_records(Connection& c)
{
    for (const schema::Table& t : schema::tables()) {
        const QString name = QLatin1String(t.name);
        if (name == QLatin1String("settings") || name == QLatin1String("infrastructure_categories"))
            continue;
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(name)).toLongLong() > 0)
            return true;
    }
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM infrastructure_categories")).toLongLong()
        > static_cast<qint64>(schema::default_infrastructure_categories().size());
}

} // namespace

Figures figures_of(const QString& path)
{
    Connection c(path);
    return figures_on(c);
}

Figures copy_file_to_server(const QString& file_path, const QString& server_uri)
{
    if (!QFileInfo(file_path).isFile())
        throw StoreError(QStringLiteral("нет файла базы данных %1").arg(file_path));
    Connection source(file_path);
    source.begin(); // one consistent reading of the file
    const Figures wanted = figures_on(source);
    BoundServer server(server_uri);
    {
        Connection schema_step(server.path());
        DatabaseManager::init_schema(schema_step);
    }
    Connection target(server.path());
    target.begin();
    if (holds_records(target))
        throw StoreError(
            QStringLiteral("база данных на сервере уже содержит данные; копировать можно только в пустую базу"));
    // The defaults the server's start wrote give way to the file's own settings and articles.
    target.exec(QStringLiteral("DELETE FROM settings"));
    target.exec(QStringLiteral("DELETE FROM infrastructure_categories"));
    copy_rows(source, target);
    verify(wanted, figures_on(target));
    target.commit();
    return wanted;
}

Figures copy_server_to_file(const QString& server_uri, const QString& file_path)
{
    if (QFileInfo::exists(file_path))
        throw StoreError(QStringLiteral("файл %1 уже существует").arg(file_path));
    BoundServer server(server_uri);
    Connection source(server.path());
    source.begin();
    const Figures wanted = figures_on(source);
    try {
        {
            Connection target(file_path);
            DatabaseManager::init_schema(target);
            target.begin();
            target.exec(QStringLiteral("DELETE FROM settings"));
            target.exec(QStringLiteral("DELETE FROM infrastructure_categories"));
            // A new file: its id counters start where the copied ids end.
            copy_rows(source, target);
            verify(wanted, figures_on(target));
            target.commit();
            const QString integrity = target.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
            if (integrity != QLatin1String("ok"))
                throw StoreError(QStringLiteral("проверка копии: %1").arg(integrity));
        }
    } catch (...) {
        QFile::remove(file_path);
        QFile::remove(file_path + QStringLiteral("-journal"));
        throw;
    }
    return wanted;
}

} // namespace transfer
