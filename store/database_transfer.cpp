// Moving the data between the local file and a server database.
#include "store/database_transfer.h"

#include "store/connection.h"
#include "store/database_manager.h"
#include "store/schema.h"
#include "store/server_session.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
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

// The tables one copy carries: the program's, and each declared module table the source holds.
using TableList = std::vector<schema::Table>;

// Tables of a database that no copy carries: the database's own bookkeeping.
bool is_internal(const QString& name)
{
    return name.startsWith(QLatin1String("sqlite_")) || name == QLatin1String("korvella_schema_version");
}

struct SourceTables
{
    TableList tables; // in the order of copying: parents before the tables that refer to them
    QStringList unknown; // tables with rows that neither the program nor a module declares
};

// Parents before the tables that refer to them.
TableList copy_order(const TableList& all)
{
    TableList order;
    QStringList made;
    QList<const schema::Table*> waiting;
    for (const schema::Table& t : all)
        waiting << &t;
    while (!waiting.isEmpty()) {
        bool progressed = false;
        for (int i = 0; i < waiting.size(); ++i) {
            bool ready = true;
            for (const schema::Column& c : waiting[i]->columns) {
                const QString constraints = QString::fromUtf8(c.constraints);
                const int at = constraints.indexOf(QLatin1String("REFERENCES "));
                if (at >= 0) {
                    const QString parent = constraints.mid(at + 11).section(QLatin1Char(' '), 0, 0);
                    const bool known = std::any_of(all.begin(), all.end(), [&](const schema::Table& t) {
                        return parent == QLatin1String(t.name);
                    });
                    if (parent != QLatin1String(waiting[i]->name) && known && !made.contains(parent))
                        ready = false;
                }
            }
            if (ready) {
                made << QLatin1String(waiting[i]->name);
                order.push_back(*waiting.takeAt(i));
                --i;
                progressed = true;
            }
        }
        if (!progressed) { // a cycle: the rest as declared (none among the program's and modules' tables)
            for (const schema::Table* t : waiting)
                order.push_back(*t);
            break;
        }
    }
    return order;
}

// What the source holds: every table of the program, the declared module tables it has, and the names of
// the tables with rows that no one declares (the caller decides whether to refuse or to say so).
SourceTables source_tables(Connection& c)
{
    const QStringList present = DatabaseManager::table_names(c);
    TableList all = schema::tables();
    const TableList declared = schema::module_tables();
    for (const schema::Table& t : declared) {
        if (present.contains(QLatin1String(t.name)))
            all.push_back(t);
    }
    SourceTables out;
    for (const QString& name : present) {
        if (is_internal(name) || schema::find_table(name))
            continue;
        const bool is_declared = std::any_of(declared.begin(), declared.end(),
                                             [&](const schema::Table& t) { return name == QLatin1String(t.name); });
        if (is_declared)
            continue;
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(name)).toLongLong() > 0)
            out.unknown << name;
    }
    out.unknown.sort();
    out.tables = copy_order(all);
    return out;
}

// What keeps the source from being copied whole, one reason each: tables with rows that no one declares;
// program or module tables, or their columns, that the source lacks (an older layout, whose rows the
// copy could not read as this program writes them); and columns of a module's table that its
// declaration does not name (a newer module's, whose values the copy would drop unseen). The program's
// own tables are checked by their columns only: a server keeps columns of its own on them.
QStringList source_reasons(Connection& c, const SourceTables& carried)
{
    QStringList reasons;
    if (!carried.unknown.isEmpty())
        reasons << QStringLiteral("в базе данных есть таблицы, которые программа и её модули не описывают: "
                                  "%1; копирование без них потеряло бы их строки")
                       .arg(carried.unknown.join(QStringLiteral(", ")));
    QStringList missing_tables;
    QStringList missing_columns;
    QStringList extra_columns;
    for (const schema::Table& t : carried.tables) {
        const QString table = QLatin1String(t.name);
        QStringList present;
        for (const Record& r : c.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
            present << r.text(QStringLiteral("name")).toLower();
        if (present.isEmpty()) {
            missing_tables << table;
            continue;
        }
        for (const schema::Column& column : t.columns) {
            if (!present.contains(QLatin1String(column.name)))
                missing_columns << table + QLatin1Char('.') + QLatin1String(column.name);
        }
        if (schema::find_table(table))
            continue;
        for (const QString& name : std::as_const(present)) {
            if (!t.has_column(name))
                extra_columns << table + QLatin1Char('.') + name;
        }
    }
    if (!missing_tables.isEmpty())
        reasons
            << QStringLiteral("в базе данных нет таблиц программы: %1").arg(missing_tables.join(QStringLiteral(", ")));
    if (!missing_columns.isEmpty())
        reasons << QStringLiteral("в базе данных нет столбцов, нужных программе и её модулям: %1")
                       .arg(missing_columns.join(QStringLiteral(", ")));
    if (!extra_columns.isEmpty())
        reasons << QStringLiteral("в таблицах модулей есть столбцы, которых установленные модули не описывают: %1; "
                                  "копирование без них потеряло бы их значения")
                       .arg(extra_columns.join(QStringLiteral(", ")));
    return reasons;
}

void refuse_source(Connection& c, const SourceTables& carried)
{
    const QStringList reasons = source_reasons(c, carried);
    if (!reasons.isEmpty())
        throw StoreError(reasons.join(QStringLiteral("; ")) + QStringLiteral("; копирование не выполнено"));
}

// The module tables of the copy on the target: a missing one made from its definition as the module makes
// it; one already there (a server where the modules started first) emptied of its defaults, so the source's
// rows come in whole. Children go before their parents.
void prepare_module_tables(Connection& target, const TableList& tables)
{
    const QStringList present = DatabaseManager::table_names(target);
    for (auto t = tables.rbegin(); t != tables.rend(); ++t) {
        if (schema::find_table(QLatin1String(t->name)))
            continue;
        if (present.contains(QLatin1String(t->name)))
            target.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t->name)));
    }
    for (const schema::Table& t : tables) {
        if (!schema::find_table(QLatin1String(t.name)) && !present.contains(QLatin1String(t.name)))
            target.exec(t.create_statement());
    }
}

Figures figures_on(Connection& c, const TableList& tables)
{
    Figures out;
    for (const schema::Table& table : tables) {
        const schema::Table* t = &table;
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
void copy_rows(Connection& from, Connection& to, const TableList& tables)
{
    constexpr int kBatch = 400;
    for (const schema::Table& table : tables) {
        const schema::Table* t = &table;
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
            try {
                to.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                            .arg(QLatin1String(t->name), columns.join(QStringLiteral(", ")), repeated(marks, rows)),
                        values);
            } catch (const std::exception& e) {
                // The target's own words, and where: a row the target's keys or types refuse.
                throw StoreError(QStringLiteral("строки таблицы %1 не приняты: %2")
                                     .arg(QLatin1String(t->name), QString::fromUtf8(e.what())));
            }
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
    return figures_on(c, source_tables(c).tables);
}

namespace {

// A local file read for a copy: one consistent reading (its transaction stays open while the object
// lives), what it carries checked and refused with the reason, and the figures the copy must come to.
struct CheckedFile
{
    explicit CheckedFile(const QString& path)
        : connection(existing(path))
    {
        connection.begin();
        carried = source_tables(connection);
        refuse_source(connection, carried);
        wanted = figures_on(connection, carried.tables);
    }

    Connection connection;
    SourceTables carried;
    Figures wanted;

private:
    static const QString& existing(const QString& path)
    {
        if (!QFileInfo(path).isFile())
            throw StoreError(QStringLiteral("нет файла базы данных %1").arg(path));
        return path;
    }
};

// The server database's layout read first and what is missing made: a database of another layout is
// refused as it is, a complete one is not written.
void prepare_server_schema(const QString& path)
{
    Connection schema_step(path);
    DatabaseManager::init_schema(schema_step);
}

// After a copy has filled the server's tables: the planner's figures of them, which the server would
// otherwise gather only when its own maintenance gets round to it; until then every list of a moved
// ten-year office is planned as for empty tables. The copy itself is done and stays so if this fails.
void refresh_statistics(const QString& path)
{
    try {
        Connection c(path);
        c.begin();
        c.exec(QStringLiteral("ANALYZE"));
        c.commit();
    } catch (const std::exception&) {
    }
}

} // namespace

Figures copy_file_to_server(const QString& file_path, const QString& server_uri)
{
    CheckedFile file(file_path);
    Connection& source = file.connection;
    const SourceTables& carried = file.carried;
    const Figures& wanted = file.wanted;
    BoundServer server(server_uri);
    prepare_server_schema(server.path());
    Connection target(server.path());
    target.begin();
    if (holds_records(target))
        throw StoreError(
            QStringLiteral("база данных на сервере уже содержит данные; копировать можно только в пустую базу"));
    // The defaults the server's start wrote give way to the file's own settings and articles.
    target.exec(QStringLiteral("DELETE FROM settings"));
    target.exec(QStringLiteral("DELETE FROM infrastructure_categories"));
    prepare_module_tables(target, carried.tables);
    copy_rows(source, target, carried.tables);
    verify(wanted, figures_on(target, carried.tables));
    target.commit();
    refresh_statistics(server.path());
    return wanted;
}

QString file_difference(const QString& file_path)
{
    if (!QFileInfo(file_path).isFile())
        return QStringLiteral("нет файла базы данных %1").arg(file_path);
    try {
        Connection source(file_path);
        source.begin();
        return source_reasons(source, source_tables(source)).join(QStringLiteral("; "));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what()); // not a database this program can read
    }
}

Figures restore_file_into_server(const QString& file_path, const QString& server_uri,
                                 const std::function<void()>& keep_current)
{
    // Everything about the file is read and checked before the server is reached.
    CheckedFile file(file_path);
    Connection& source = file.connection;
    const SourceTables& carried = file.carried;
    const Figures& wanted = file.wanted;
    BoundServer server(server_uri);
    prepare_server_schema(server.path());
    Connection target(server.path());
    // The tables the server holds now, read before the transaction: its snapshot must be taken only once
    // the tables are locked, or another seat's change committed in between would be overwritten unseen.
    const QStringList present = DatabaseManager::table_names(target);
    TableList held = schema::tables();
    for (const schema::Table& t : schema::module_tables()) {
        if (present.contains(QLatin1String(t.name)))
            held.push_back(t);
    }
    held = copy_order(held);
    QStringList names;
    for (const schema::Table& t : held)
        names << QLatin1String(t.name);

    target.begin();
    // Other seats read on while the restore runs and their writes wait for its end; a seat in the
    // middle of a long write makes the restore give up with the reason instead of waiting without end.
    target.exec(QStringLiteral("SET LOCAL lock_timeout = '20s'"));
    target.exec(QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(names.join(QStringLiteral(", "))));
    if (keep_current)
        keep_current();
    // Emptied children first. The notice of every program table's change goes out with the commit.
    for (auto t = held.rbegin(); t != held.rend(); ++t)
        target.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t->name)));
    for (auto t = held.rbegin(); t != held.rend(); ++t) {
        const QString name = QLatin1String(t->name);
        const bool carried_table = std::any_of(carried.tables.begin(), carried.tables.end(),
                                               [&](const schema::Table& c) { return name == QLatin1String(c.name); });
        if (!carried_table)
            target.exec(QStringLiteral("DROP TABLE %1").arg(name));
    }
    prepare_module_tables(target, carried.tables);
    copy_rows(source, target, carried.tables);
    verify(wanted, figures_on(target, carried.tables));
    target.commit();
    refresh_statistics(server.path());
    return wanted;
}

Figures copy_server_to_file(const QString& server_uri, const QString& file_path, QStringList* left_behind)
{
    if (QFileInfo::exists(file_path))
        throw StoreError(QStringLiteral("файл %1 уже существует").arg(file_path));
    BoundServer server(server_uri);
    Connection source(server.path());
    source.begin();
    SourceTables carried = source_tables(source);
    if (left_behind) {
        // A backup goes on without the tables no one declares and names them; what it carries is whole.
        *left_behind = carried.unknown;
        carried.unknown.clear();
    }
    refuse_source(source, carried);
    const Figures wanted = figures_on(source, carried.tables);
    try {
        {
            Connection target(file_path);
            DatabaseManager::init_schema(target);
            target.begin();
            target.exec(QStringLiteral("DELETE FROM settings"));
            target.exec(QStringLiteral("DELETE FROM infrastructure_categories"));
            prepare_module_tables(target, carried.tables);
            // A new file: its id counters start where the copied ids end.
            copy_rows(source, target, carried.tables);
            verify(wanted, figures_on(target, carried.tables));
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
