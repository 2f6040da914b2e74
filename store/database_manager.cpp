// DatabaseManager: construction, schema creation, settings and the field-map conventions.
#include "store/database_manager.h"

#include "store/clock.h"
#include "store/schema.h"
#include "store/server_session.h"
#include "store/user_folders.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPair>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(store_log, "korvella.store")

std::unique_ptr<DatabaseManager>& the_instance()
{
    static std::unique_ptr<DatabaseManager> instance;
    return instance;
}

QString& chosen_server()
{
    static QString uri;
    return uri;
}

const schema::Table& table_for_fields(const QString& table, const FieldMap& fields)
{
    const schema::Table* def = schema::find_table(table);
    if (!def)
        throw StoreError(QStringLiteral("Неизвестная таблица %1").arg(table));
    for (const auto& entry : fields.entries()) {
        if (!def->has_column(entry.first))
            throw StoreError(QStringLiteral("В таблице %1 нет столбца «%2»").arg(table, entry.first));
    }
    return *def;
}

QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace

DatabaseManager& DatabaseManager::instance()
{
    auto& instance = the_instance();
    if (!instance)
        instance.reset(new DatabaseManager());
    return *instance;
}

void DatabaseManager::reset_instance()
{
    the_instance().reset();
}

void DatabaseManager::set_server_uri(const QString& uri)
{
    chosen_server() = uri;
}

DatabaseManager::ServerChoice DatabaseManager::server_choice()
{
    if (!chosen_server().isEmpty())
        return {chosen_server(), QStringLiteral("--server")};
    const QString from_environment = qEnvironmentVariable("KORVELLA_SERVER").trimmed();
    if (!from_environment.isEmpty())
        return {from_environment, QStringLiteral("KORVELLA_SERVER")};
    const QString path = server_config_path();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && line.left(eq).trimmed() == QLatin1String("server")) {
                const QString uri = line.mid(eq + 1).trimmed();
                if (!uri.isEmpty())
                    return {uri, path};
            }
        }
    }
    return {};
}

QString DatabaseManager::server_display() const
{
    return server_ ? ServerSession::redacted(server_->uri()) : QString();
}

DatabaseManager::DatabaseManager()
{
    const QStringList folders = ensure_directories();
    db_path_ = QDir(folders.at(3)).filePath(QStringLiteral("korvella_data.db"));
    const ServerChoice choice = server_choice();
    if (!choice.uri.isEmpty()) {
        const QString host = ServerSession::host_of(choice.uri);
        qCInfo(store_log).noquote() << QStringLiteral("База данных на сервере: %1 (%2)")
                                           .arg(ServerSession::redacted(choice.uri), choice.source);
        try {
            server_ = std::make_unique<ServerSession>(choice.uri);
        } catch (const std::exception& e) {
            throw ServerUnreachable(
                QStringLiteral("Не удалось подключиться к серверу %1: %2").arg(host, QString::fromUtf8(e.what())));
        }
        Connection::bind_server(db_path_, server_.get());
        try {
            init_database();
        } catch (const std::exception& e) {
            Connection::bind_server(db_path_, nullptr);
            throw StoreError(QStringLiteral("Не удалось открыть базу данных на сервере %1: %2")
                                 .arg(host, QString::fromUtf8(e.what())));
        }
        return;
    }
    try {
        init_database();
    } catch (const std::exception& e) {
        // The user sees this at start-up: name the file, keep SQLite's own words.
        throw StoreError(QStringLiteral("Не удалось открыть базу данных %1: %2")
                             .arg(QDir::toNativeSeparators(db_path_), QString::fromUtf8(e.what())));
    }
}

DatabaseManager::~DatabaseManager()
{
    if (server_)
        Connection::bind_server(db_path_, nullptr);
}

bool DatabaseManager::is_conflict(const std::exception& e)
{
    const auto* server = dynamic_cast<const ServerError*>(&e);
    return server && server->is_conflict();
}

namespace {

// The columns of the program's tables that an existing file lacks, as "table.column".
QStringList missing_columns(Connection& c, const QSet<QString>& existing_tables)
{
    QStringList missing;
    for (const schema::Table& table : schema::tables()) {
        const QString name = QLatin1String(table.name);
        if (!existing_tables.contains(name))
            continue;
        QSet<QString> present;
        for (const Record& r : c.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {name}))
            present.insert(r.text(QStringLiteral("name")));
        for (const schema::Column& column : table.columns) {
            if (!present.contains(QLatin1String(column.name)))
                missing << name + QLatin1Char('.') + QLatin1String(column.name);
        }
    }
    return missing;
}

// The order in which the tables are created: the schema's own on the file; on a server, which checks a
// reference when it is declared, every table after the tables it refers to.
std::vector<const schema::Table*> creation_order(bool server)
{
    std::vector<const schema::Table*> order;
    std::vector<const schema::Table*> waiting;
    for (const schema::Table& t : schema::tables())
        waiting.push_back(&t);
    if (!server)
        return waiting;
    QSet<QString> made;
    while (!waiting.empty()) {
        const size_t before = waiting.size();
        for (auto it = waiting.begin(); it != waiting.end();) {
            bool ready = true;
            for (const schema::Column& column : (*it)->columns) {
                static const QRegularExpression reference(QStringLiteral("REFERENCES\\s+(\\w+)"));
                const auto m = reference.match(QString::fromUtf8(column.constraints));
                if (m.hasMatch() && m.captured(1) != QLatin1String((*it)->name) && !made.contains(m.captured(1)))
                    ready = false;
            }
            if (ready) {
                made.insert(QLatin1String((*it)->name));
                order.push_back(*it);
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
        if (waiting.size() == before) { // a cycle: left to the server to refuse
            order.insert(order.end(), waiting.begin(), waiting.end());
            break;
        }
    }
    return order;
}

} // namespace

QStringList DatabaseManager::table_names(Connection& c)
{
    QStringList names;
    for (const Record& r : c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        names << r.text(QStringLiteral("name"));
    return names;
}

void DatabaseManager::init_database()
{
    Connection c(db_path_);
    init_schema(c);
}

void DatabaseManager::init_schema(Connection& c)
{
    if (c.is_server()) {
        // Seats that start together on an empty database: one creates, the others then read what it made.
        c.begin();
        c.scalar(QStringLiteral("SELECT pg_advisory_xact_lock(4711250)"));
    }
    // Everything is read before anything is written: a file the program cannot work with is refused as
    // it is, and a complete file is not written at all (its bytes, and so its backups, stay the same).
    const QStringList names = table_names(c);
    const QSet<QString> existing(names.begin(), names.end());
    const QStringList missing = missing_columns(c, existing);
    if (!missing.isEmpty()) {
        throw StoreError(QStringLiteral("в таблицах базы данных нет столбцов, нужных программе: %1. "
                                        "Файл оставлен без изменений.")
                             .arg(missing.join(QStringLiteral(", "))));
    }

    // Each missing table is created on its own, outside the transaction; an existing one is left as it is.
    // (On a server the whole start-up is one transaction: the schema appears whole or not at all.)
    for (const schema::Table* table : creation_order(c.is_server())) {
        if (!existing.contains(QLatin1String(table->name)))
            c.exec(table->create_statement());
    }
    if (c.is_server())
        init_server_schema(c);

    // Defaults go only where they are missing. INSERT OR IGNORE of a present article would still move
    // the table's AUTOINCREMENT counter in sqlite_sequence, changing the file at every start.
    if (!c.is_server())
        c.begin();
    QSet<QString> keys;
    for (const Record& r : c.query(QStringLiteral("SELECT key FROM settings")))
        keys.insert(r.text(QStringLiteral("key")));
    for (const auto& setting : schema::default_settings()) {
        const QString key = QString::fromUtf8(setting.first);
        if (!keys.contains(key))
            c.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"),
                   {key, QString::fromUtf8(setting.second)});
    }
    QSet<QPair<QString, QString>> articles;
    for (const Record& r : c.query(QStringLiteral("SELECT category_type, name FROM infrastructure_categories")))
        articles.insert({r.text(QStringLiteral("category_type")), r.text(QStringLiteral("name"))});
    for (const auto& category : schema::default_infrastructure_categories()) {
        if (!articles.contains({category.first, category.second}))
            c.exec(QStringLiteral("INSERT INTO infrastructure_categories (category_type, name) VALUES (?, ?)"),
                   {category.first, category.second});
    }
    c.commit();
}

void DatabaseManager::init_server_schema(Connection& c)
{
    // The layout's version, for the migrations of later releases; a server database written by a later
    // layout than this program knows is refused as it is.
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS korvella_schema_version (version INTEGER NOT NULL, "
                          "applied_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)"));
    const QVariant stored = c.scalar(QStringLiteral("SELECT MAX(version) FROM korvella_schema_version"));
    if (is_no_value(stored)) {
        c.exec(QStringLiteral("INSERT INTO korvella_schema_version (version) VALUES (?)"), {schema::kServerVersion});
    } else if (stored.toLongLong() > schema::kServerVersion) {
        throw StoreError(QStringLiteral("база данных на сервере создана более новой версией программы (схема %1, "
                                        "эта программа знает схему %2). База оставлена без изменений.")
                             .arg(stored.toLongLong())
                             .arg(schema::kServerVersion));
    }
    // Read first, create only what is missing: replacing a trigger locks its table against every other
    // seat's writes, and a start must not wait for them (nor they for it).
    QSet<QString> present;
    for (const Record& r :
         c.query(QStringLiteral("SELECT p.proname AS name FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                "WHERE n.nspname = current_schema() AND p.proname = 'korvella_notify_change' "
                                "UNION ALL SELECT t.tgname FROM pg_trigger t JOIN pg_class r ON r.oid = t.tgrelid "
                                "JOIN pg_namespace n ON n.oid = r.relnamespace WHERE n.nspname = current_schema() AND "
                                "NOT t.tgisinternal")))
        present.insert(r.text(QStringLiteral("name")));
    for (const schema::ServerObject& object : schema::server_objects()) {
        if (!present.contains(object.name))
            c.exec(object.statement);
    }
}

std::optional<QString> DatabaseManager::get_setting(const QString& key) const
{
    return with_connection([&](Connection& c) -> std::optional<QString> {
        const auto row = c.query_one(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
        if (!row || row->is_null(QStringLiteral("value")))
            return std::nullopt;
        return row->text(QStringLiteral("value"));
    });
}

QString DatabaseManager::get_setting(const QString& key, const QString& default_value) const
{
    return with_connection([&](Connection& c) -> QString {
        const auto row = c.query_one(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
        if (!row)
            return default_value;
        return row->text(QStringLiteral("value"));
    });
}

void DatabaseManager::set_setting(const QString& key, const QString& value)
{
    with_connection([&](Connection& c) {
        c.exec(
            QStringLiteral("INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?, ?, CURRENT_TIMESTAMP)"),
            {key, value});
        c.commit();
    });
}

namespace {

Record settings_of(Connection& c, const QStringList& keys)
{
    Record values;
    for (const QString& key : keys) {
        const std::optional<Record> row
            = c.query_one(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
        values.set(key, row ? row->value(QStringLiteral("value")) : QVariant());
    }
    return values;
}

} // namespace

Record DatabaseManager::read_settings(const QStringList& keys) const
{
    return with_connection([&](Connection& c) { return settings_of(c, keys); });
}

void DatabaseManager::set_settings(const QList<QPair<QString, QString>>& pairs, const std::optional<Record>& as_read)
{
    with_connection([&](Connection& c) {
        if (as_read) {
            // The write lock first (see lock_for_write), then the values the dialog read.
            if (!c.is_server())
                c.exec(QStringLiteral("UPDATE settings SET value = value WHERE 0 = 1"));
            const Record now = settings_of(c, as_read->keys());
            if (now != *as_read)
                throw EditConflict(QStringLiteral("settings"), now);
        }
        for (const auto& pair : pairs) {
            c.exec(QStringLiteral(
                       "INSERT OR REPLACE INTO settings (key, value, updated_at) VALUES (?, ?, CURRENT_TIMESTAMP)"),
                   {pair.first, pair.second});
        }
        c.commit();
    });
}

qint64 DatabaseManager::insert_fields(Connection& c, const QString& table, const FieldMap& fields)
{
    table_for_fields(table, fields);
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (const auto& entry : fields.entries()) {
        columns << quoted(entry.first);
        marks << QStringLiteral("?");
        values << entry.second;
    }
    const QString sql = columns.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    c.exec(sql, values);
    return c.last_insert_id();
}

namespace {

// A table name of the program's or a plug-in's code: a plain identifier, nothing that could change the statement.
bool is_table_name(const QString& table)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(table).hasMatch();
}

} // namespace

void DatabaseManager::check_unchanged(Connection& c, const QString& table, qint64 id,
                                      const std::optional<Record>& as_read)
{
    if (!as_read)
        return;
    if (!is_table_name(table))
        throw StoreError(QStringLiteral("Неизвестная таблица %1").arg(table));
    lock_for_write(c, table);
    const std::optional<Record> now = c.query_one(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id});
    if (!now)
        throw RowGone();
    // Every column of the row as it is now that the dialog read too; the extras a read may join in (a
    // driver's name beside a vehicle) are not the row's and are not compared.
    for (const auto& column : now->entries()) {
        if (as_read->contains(column.first) && !same_value(column.second, as_read->value(column.first)))
            throw EditConflict(table, *now);
    }
}

void DatabaseManager::lock_for_write(Connection& c, const QString& table)
{
    if (c.is_server())
        return;
    if (!is_table_name(table))
        throw StoreError(QStringLiteral("Неизвестная таблица %1").arg(table));
    // No row matches, so no row, trigger or key check is touched; the statement takes the lock all the same.
    c.exec(QStringLiteral("UPDATE %1 SET id = id WHERE 0 = 1").arg(table));
}

void DatabaseManager::update_fields(Connection& c, const QString& table, qint64 id, const FieldMap& fields,
                                    const std::optional<Record>& as_read)
{
    table_for_fields(table, fields);
    check_unchanged(c, table, id, as_read);
    if (fields.isEmpty())
        return;
    QStringList assignments;
    QVariantList values;
    for (const auto& entry : fields.entries()) {
        assignments << quoted(entry.first) + QStringLiteral(" = ?");
        values << entry.second;
    }
    values << id;
    // No row changed: another program deleted the row since the dialog read it. Saying so keeps the
    // user from taking the edit for stored.
    if (c.exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, assignments.join(QStringLiteral(", "))),
               values)
        == 0)
        throw RowGone();
}

qint64 DatabaseManager::add_record(const QString& table, FieldMap fields)
{
    const QString stamp = clock_seam::local_stamp();
    fields.set(QStringLiteral("created_at"), stamp);
    fields.set(QStringLiteral("updated_at"), stamp);
    return with_connection([&](Connection& c) {
        const qint64 id = insert_fields(c, table, fields);
        c.commit();
        return id;
    });
}

void DatabaseManager::update_record(const QString& table, qint64 id, FieldMap fields,
                                    const std::optional<Record>& as_read)
{
    fields.set(QStringLiteral("updated_at"), clock_seam::local_stamp());
    with_connection([&](Connection& c) {
        update_fields(c, table, id, fields, as_read);
        c.commit();
    });
}

std::optional<Record> DatabaseManager::get_record_by_id(const QString& table, qint64 id) const
{
    if (!schema::find_table(table))
        throw StoreError(QStringLiteral("Неизвестная таблица %1").arg(table));
    return with_connection(
        [&](Connection& c) { return c.query_one(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id}); });
}

void DatabaseManager::delete_record(const QString& table, qint64 id)
{
    if (!schema::find_table(table))
        throw StoreError(QStringLiteral("Неизвестная таблица %1").arg(table));
    with_connection([&](Connection& c) {
        if (c.exec(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table), {id}) == 0)
            throw RowGone();
        c.commit();
    });
}
