// The service schedule's tables and queries.
#include "modules/schedule/schedule_store.h"

#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/date_text.h"
#include "store/schema.h"

#include <QSet>

namespace schedule {

namespace {

// Keeps the periodic jobs and their templates in two tables and gathers the raw facts from which
// the list is judged. ensure_schema has to run before the other queries, since it creates and
// seeds the tables they use. Writers do their work inside one with_connection call and commit
// last, so an exception on the way skips the commit. read_facts collects vehicles, drivers, jobs,
// logged work and odometer readings in one pass, and rule_of turns a stored job into the form the
// rules accept. Days are compared in SQL as yyyy-MM-dd text, whose alphabetical order is also the
// order of time.
const QString date_format = QStringLiteral("yyyy-MM-dd");

// The module's tables. The key column is the store's own form (an integer key the database assigns);
// everything else is plain SQL that any of the program's databases takes.
constexpr const char* kAnchor = "NOT NULL DEFAULT 'done' CHECK (anchor IN ('done', 'due'))";
// A job with neither interval could never fall due, so the database itself refuses it; the same
// check guards the templates, from which jobs are copied.
constexpr const char* kOneInterval = "CHECK (interval_km IS NOT NULL OR interval_months IS NOT NULL)";

// One description serves both the registration and the CREATE statement, so the two cannot drift
// apart. The list is built on the first call and then shared. Deleting a vehicle takes its jobs
// along through the cascade.
const std::vector<schema::Table>& tables()
{
    static const std::vector<schema::Table> all = {
        {"service_items",
         {{"id", "INTEGER", "PRIMARY KEY AUTOINCREMENT"},
          {"vehicle_id", "INTEGER", "NOT NULL REFERENCES vehicles (id) ON DELETE CASCADE"},
          {"name", "TEXT", "NOT NULL"},
          {"interval_km", "INTEGER", ""},
          {"interval_months", "INTEGER", ""},
          {"lead_km", "INTEGER", ""},
          {"lead_days", "INTEGER", ""},
          {"match_text", "TEXT", ""},
          {"anchor", "TEXT", kAnchor},
          {"last_done_date", "TEXT", ""},
          {"last_done_km", "INTEGER", ""},
          {"active", "INTEGER", "NOT NULL DEFAULT 1"},
          {"created_at", "TIMESTAMP", ""},
          {"updated_at", "TIMESTAMP", ""}},
         {kOneInterval}},
        {"service_templates",
         {{"id", "INTEGER", "PRIMARY KEY AUTOINCREMENT"},
          {"name", "TEXT", "NOT NULL"},
          {"interval_km", "INTEGER", ""},
          {"interval_months", "INTEGER", ""},
          {"lead_km", "INTEGER", ""},
          {"lead_days", "INTEGER", ""},
          {"match_text", "TEXT", ""},
          {"anchor", "TEXT", kAnchor}},
         {kOneInterval}},
    };
    return all;
}

// The set an office starts from: kilometres for what wears with driving, months for what ages or is
// checked by law (the tachograph's crypto unit every 36 months), seasonal tyres by the calendar.
struct SeedTemplate
{
    // Holds UTF-8 text, as match_text does, so both are read with fromUtf8.
    const char* name;
    // An absent value is a limit the job does not have, not a limit of 0.
    std::optional<int> interval_km, interval_months, lead_km, lead_days;
    // The part of a logged work type by which a maintenance record is recognised as this job,
    // whatever its letter case.
    const char* match_text;
    // Must be "done" or "due", or the table's check rejects the row and the seeding with it.
    const char* anchor;
};

// The numbers stand in the order interval km, interval months, lead km, lead days: the first entry
// falls due after 38000 km or 12 months, whichever comes first, and turns urgent 3000 km or 14
// days ahead. The order of the entries is also the order in which list_templates returns them.
const SeedTemplate seed_templates[] = {
    {"Замена масляного фильтра", 38000, 12, 3000, 14, "масляного фильтра", "done"},
    {"Замена топливного фильтра", 60000, 12, 5000, 14, "топливного фильтра", "done"},
    {"Замена воздушного фильтра", 60000, 12, 5000, 14, "воздушного фильтра", "done"},
    {"Замена тормозных колодок", 80000, std::nullopt, 5000, std::nullopt, "колодок", "done"},
    {"Замена ремня ГРМ", 150000, 48, 10000, 30, "ремня", "done"},
    {"Сезонная замена шин", std::nullopt, 6, std::nullopt, 21, "шин", "due"},
    {"Замена блока СКЗИ тахографа", std::nullopt, 36, std::nullopt, 60, "СКЗИ", "due"},
    {"Огнетушитель: проверка и перезарядка", std::nullopt, 12, std::nullopt, 30, "огнетушител", "due"},
    {"Аптечка: замена", std::nullopt, 54, std::nullopt, 30, "аптечк", "due"},
};

// An absent number becomes an empty variant and not 0, so the check for at least one interval can
// tell it from a number that was set.
QVariant optional_value(const std::optional<int>& v)
{
    return v ? QVariant(*v) : QVariant();
}

// An odometer figure as the rules take it: whatever a file holds, within a range where their sums cannot
// overflow (far beyond any real truck).
qint64 odometer(qint64 km)
{
    // The bound applies to both signs, so a nonsensical negative figure is limited as well;
    // ordinary figures pass unchanged.
    return qBound<qint64>(-1000000000000LL, km, 1000000000000LL);
}

// The columns of a job a field map may set; any other key is refused before anything is written.
const QStringList item_columns
    = {"vehicle_id", "name",           "interval_km",  "interval_months", "lead_km",    "lead_days", "match_text",
       "anchor",     "last_done_date", "last_done_km", "active",          "created_at", "updated_at"};

// Column names cannot be bound like values and are put into the statement's text, so add_item and
// update_item both pass through this list first. The id is not on it and therefore cannot be set.
// A new column of the table must be added here too, or saving it throws.
void check_item_columns(const FieldMap& fields)
{
    for (const QString& key : fields.keys()) {
        if (!item_columns.contains(key))
            throw StoreError(QStringLiteral("Неизвестный столбец %1 таблицы service_items").arg(key));
    }
}

// Blank text counts as missing as well as NULL; read as a number it could be mistaken for a real
// 0, such as a start at 0 km.
std::optional<qint64> optional_integer(const Record& r, const QString& key)
{
    if (r.is_null(key) || r.text(key).trimmed().isEmpty())
        return std::nullopt;
    return r.integer(key);
}

} // namespace

// Asks by name alone and says nothing of the table's columns, which is why the reading of the
// waybills below still has to expect a failure.
bool table_exists(Connection& c, const QString& table)
{
    // SQLite's catalogue; the one question of the module that is not plain SQL.
    return !is_no_value(
        c.scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1"), {table}));
}

void declare_tables()
{
    for (const schema::Table& t : tables())
        schema::register_module_table(t);
}

// Can run at each start: tables that exist are passed over, so a second run creates and seeds
// nothing.
void ensure_schema(const DatabaseManager& db)
{
    declare_tables();
    db.with_connection([](Connection& c) {
        bool templates_made = false;
        for (const schema::Table& t : tables()) {
            const QString name = QString::fromLatin1(t.name);
            // An existing table is left as it stands; a column added to the description above does
            // not reach it through this loop.
            if (table_exists(c, name))
                continue;
            c.exec(t.create_statement());
            // The comparison is evaluated first and then merged into the flag, so tables made
            // later in the loop do not clear it.
            templates_made |= name == QLatin1String("service_templates");
        }
        // The set is seeded with the table it belongs to, in the same commit: a table that is there has
        // been seeded, so a template the office deleted does not come back.
        if (templates_made) {
            for (const SeedTemplate& s : seed_templates) {
                c.exec(QStringLiteral("INSERT INTO service_templates (name, interval_km, interval_months, lead_km, "
                                      "lead_days, match_text, anchor) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
                       {QString::fromUtf8(s.name), optional_value(s.interval_km), optional_value(s.interval_months),
                        optional_value(s.lead_km), optional_value(s.lead_days), QString::fromUtf8(s.match_text),
                        QString::fromLatin1(s.anchor)});
            }
        }
        c.commit();
    });
}

// Unlike read_facts, this lists the jobs of inactive vehicles and switched-off jobs too. The id as
// the last sort key keeps jobs of the same name in a steady order.
QList<Record> list_items(const DatabaseManager& db)
{
    return db.with_connection([](Connection& c) {
        return c.query(QStringLiteral("SELECT i.*, v.license_plate FROM service_items i JOIN vehicles v ON v.id = "
                                      "i.vehicle_id ORDER BY v.license_plate, i.name, i.id"));
    });
}

std::optional<Record> get_item(const DatabaseManager& db, qint64 id)
{
    return db.with_connection(
        [&](Connection& c) { return c.query_one(QStringLiteral("SELECT * FROM service_items WHERE id = ?1"), {id}); });
}

// Takes the fields by value because it adds the two stamps to them. Columns the caller leaves out
// get the table's defaults, so a job without "active" starts switched on.
qint64 add_item(const DatabaseManager& db, FieldMap fields)
{
    // Read once, so both stamps of a new job are equal.
    const QString stamp = clock_seam::local_stamp();
    fields.set(QStringLiteral("created_at"), stamp);
    fields.set(QStringLiteral("updated_at"), stamp);
    check_item_columns(fields);
    QStringList marks;
    QVariantList values;
    for (const auto& entry : fields.entries()) {
        // Placeholders are numbered from 1 in step with the values: for vehicle_id and name
        // followed by the stamps they run ?1 to ?4. The column list comes from keys() and the
        // values from entries(), so both must keep the same order.
        marks << QStringLiteral("?%1").arg(marks.size() + 1);
        values << entry.second;
    }
    return db.with_connection([&](Connection& c) {
        c.exec(QStringLiteral("INSERT INTO service_items (%1) VALUES (%2)")
                   .arg(fields.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
               values);
        // Read straight after the insert on the same connection, where the last assigned id is
        // still this row's.
        const qint64 id = c.last_insert_id();
        c.commit();
        return id;
    });
}

// Changes the given columns and the stamp and leaves the others alone, so a caller can switch a
// job off by passing one field.
void update_item(const DatabaseManager& db, qint64 id, FieldMap fields, const std::optional<Record>& as_read)
{
    fields.set(QStringLiteral("updated_at"), clock_seam::local_stamp());
    check_item_columns(fields);
    QStringList sets;
    QVariantList values;
    for (const auto& entry : fields.entries()) {
        values << entry.second;
        // The value is appended first, so the size is already its placeholder's number.
        sets << QStringLiteral("%1 = ?%2").arg(entry.first).arg(values.size());
    }
    // The id is bound last: with three columns set it is ?4, which is the values.size() used in
    // the WHERE clause.
    values << id;
    db.with_connection([&](Connection& c) {
        // Runs ahead of the update on the same connection, so that if it throws, nothing has been
        // written.
        DatabaseManager::check_unchanged(c, QStringLiteral("service_items"), id, as_read);
        // No row changed means the job was deleted in the meantime; the caller learns of it by
        // exception, not by a save that seems to succeed.
        if (c.exec(QStringLiteral("UPDATE service_items SET %1 WHERE id = ?%2")
                       .arg(sets.join(QStringLiteral(", ")))
                       .arg(values.size()),
                   values)
            == 0)
            throw RowGone();
        c.commit();
    });
}

void delete_item(const DatabaseManager& db, qint64 id)
{
    db.with_connection([&](Connection& c) {
        // A job that is already gone is reported just as in update_item, not passed over in
        // silence.
        if (c.exec(QStringLiteral("DELETE FROM service_items WHERE id = ?1"), {id}) == 0)
            throw RowGone();
        c.commit();
    });
}

QList<Record> list_templates(const DatabaseManager& db)
{
    return db.with_connection(
        [](Connection& c) { return c.query(QStringLiteral("SELECT * FROM service_templates ORDER BY id")); });
}

// Copies the template's values into separate jobs and returns how many were made. No link to the
// template is stored, so changing or deleting it later leaves those jobs as they are.
int apply_template(const DatabaseManager& db, qint64 template_id, const QList<qint64>& vehicle_ids)
{
    const QString stamp = clock_seam::local_stamp();
    return db.with_connection([&](Connection& c) {
        const std::optional<Record> t
            = c.query_one(QStringLiteral("SELECT * FROM service_templates WHERE id = ?1"), {template_id});
        if (!t)
            throw StoreError(QStringLiteral("шаблон %1 не найден").arg(template_id));
        const QString name = t->text(QStringLiteral("name"));
        // A vehicle counts as having the job when one of exactly this name exists, also a
        // switched-off one; a renamed job does not count, and the template would be added beside
        // it.
        QSet<qint64> having;
        for (const Record& r :
             c.query(QStringLiteral("SELECT DISTINCT vehicle_id FROM service_items WHERE name = ?1"), {name}))
            having.insert(r.integer(QStringLiteral("vehicle_id")));
        int made = 0;
        for (const qint64 vehicle : vehicle_ids) {
            if (having.contains(vehicle))
                continue;
            // The start date and mileage stay empty, so until someone enters them the job is
            // judged from the maintenance log alone. ?9 fills both stamps.
            c.exec(QStringLiteral("INSERT INTO service_items (vehicle_id, name, interval_km, interval_months, "
                                  "lead_km, lead_days, match_text, anchor, active, created_at, updated_at) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1, ?9, ?9)"),
                   {vehicle, name, t->value(QStringLiteral("interval_km")), t->value(QStringLiteral("interval_months")),
                    t->value(QStringLiteral("lead_km")), t->value(QStringLiteral("lead_days")),
                    t->value(QStringLiteral("match_text")), t->value(QStringLiteral("anchor")), stamp});
            // Guards against an id listed twice: for vehicles 3, 5, 5 where 3 has the job already,
            // one job is made and 1 returned.
            having.insert(vehicle);
            ++made;
        }
        // One commit for the whole selection: if an insert fails, the exception skips it for the
        // earlier vehicles too.
        c.commit();
        return made;
    });
}

Facts read_facts(const DatabaseManager& db, const QDate& today)
{
    // The window is taken from pace_days, so the query reads the same span that fit_pace later
    // keeps.
    const QString from = today.addDays(-pace_days).toString(date_format);
    const QString to = today.toString(date_format);
    return db.with_connection([&](Connection& c) {
        Facts f;
        // Filled by the first query and used by the later ones to drop jobs and readings of
        // vehicles no longer active, so the vehicles must be read first.
        QSet<qint64> active;
        for (const Record& v : c.query(QStringLiteral(
                 "SELECT id, license_plate, current_mileage, osago_date, inspection_date, platon_device_date, "
                 "tachograph_date FROM vehicles WHERE is_active = 1 ORDER BY license_plate"))) {
            VehicleFacts facts;
            facts.id = v.integer(QStringLiteral("id"));
            facts.plate = v.text(QStringLiteral("license_plate"));
            facts.current_km = odometer(v.integer(QStringLiteral("current_mileage")));
            facts.osago_date = v.text(QStringLiteral("osago_date"));
            facts.inspection_date = v.text(QStringLiteral("inspection_date"));
            facts.platon_device_date = v.text(QStringLiteral("platon_device_date"));
            facts.tachograph_date = v.text(QStringLiteral("tachograph_date"));
            active.insert(facts.id);
            f.vehicles.append(facts);
        }
        for (const Record& d : c.query(QStringLiteral("SELECT full_name, license_expiry_date, "
                                                      "medical_certificate_expiry FROM drivers WHERE is_active = 1 "
                                                      "ORDER BY full_name"))) {
            f.drivers.append({d.text(QStringLiteral("full_name")), d.text(QStringLiteral("license_expiry_date")),
                              d.text(QStringLiteral("medical_certificate_expiry"))});
        }
        for (const Record& item : c.query(QStringLiteral("SELECT * FROM service_items"))) {
            // Filters by vehicle alone; switched-off jobs pass, because the list still shows them
            // greyed.
            if (active.contains(item.integer(QStringLiteral("vehicle_id"))))
                f.items.append(item);
        }

        // The newest record of each work type of each vehicle: the database groups, then the rows of those
        // dates are read back for their mileage.
        for (const Record& w : c.query(QStringLiteral(
                 "SELECT m.vehicle_id, m.work_type, m.date, m.mileage, m.id FROM maintenance m JOIN "
                 "(SELECT vehicle_id, work_type, MAX(date) AS last_date FROM maintenance GROUP BY vehicle_id, "
                 "work_type) g ON g.vehicle_id = m.vehicle_id AND g.work_type = m.work_type AND g.last_date = "
                 "m.date"))) {
            LoggedWork work;
            // Folded once here, so a search that ignores case need not fold each record again for
            // each job.
            work.work_type_folded = w.text(QStringLiteral("work_type")).toCaseFolded();
            work.date = date_of_text(w.text(QStringLiteral("date")));
            // A mileage of 0 counts as not entered; taken as a figure it would place the job at
            // the start of the odometer.
            if (!w.is_null(QStringLiteral("mileage")) && w.integer(QStringLiteral("mileage")) > 0)
                work.km = odometer(w.integer(QStringLiteral("mileage")));
            // Two records of one work type on the same newest day both come back from the join;
            // the id tells them apart.
            work.id = w.integer(QStringLiteral("id"));
            // A date that cannot be parsed has no place in time, so the record cannot serve as a
            // completion.
            if (work.date.isValid())
                f.work_by_vehicle[w.integer(QStringLiteral("vehicle_id"))].append(work);
        }

        // Odometer readings of the last 90 days. A vehicle's current mileage counts on the day its row was
        // last changed; the waybills' returns count once that module's table exists.
        const auto add_readings = [&](const QList<Record>& rows) {
            // Each query passed in has to name its columns vehicle_id, day, km and source. The
            // active check matters for the maintenance, oil change and waybill rows, which are not
            // filtered by vehicle in SQL.
            for (const Record& r : rows) {
                const qint64 vehicle = r.integer(QStringLiteral("vehicle_id"));
                if (!active.contains(vehicle))
                    continue;
                f.readings_by_vehicle[vehicle].append({date_of_text(r.text(QStringLiteral("day"))),
                                                       odometer(r.integer(QStringLiteral("km"))),
                                                       r.text(QStringLiteral("source"))});
            }
        };
        // A union takes its column names from the first SELECT, so the aliases stand there alone.
        // UNION ALL keeps equal readings from different sources. substr cuts the stamp to its day,
        // so that a change made today still compares as no later than the upper bound.
        add_readings(c.query(QStringLiteral("SELECT vehicle_id, date AS day, mileage AS km, 'ТО' AS source FROM "
                                            "maintenance WHERE date >= ?1 AND date <= ?2 AND mileage > 0 "
                                            "UNION ALL SELECT vehicle_id, date, mileage, 'Замена масла' FROM "
                                            "oil_changes WHERE date >= ?1 AND date <= ?2 AND mileage > 0 "
                                            "UNION ALL SELECT id, substr(updated_at, 1, 10), current_mileage, "
                                            "'Пробег ТС' FROM vehicles WHERE is_active = 1 AND current_mileage > 0 "
                                            "AND substr(updated_at, 1, 10) >= ?1 AND substr(updated_at, 1, 10) <= ?2"),
                             {from, to}));
        // Last on this connection, which only reads: a table of that name in another shape is reported and
        // leaves the rest of the list as it is (on a server the failed statement ends the transaction).
        if (table_exists(c, QStringLiteral("waybills"))) {
            try {
                add_readings(
                    c.query(QStringLiteral("SELECT vehicle_id, substr(return_at, 1, 10) AS day, odometer_in AS "
                                           "km, 'Путевой лист' AS source FROM waybills WHERE status = 'closed' "
                                           "AND odometer_in > 0 AND substr(return_at, 1, 10) >= ?1 AND "
                                           "substr(return_at, 1, 10) <= ?2"),
                            {from, to}));
                // Set only after the query has succeeded. False with an empty error means there is
                // no such table; false with a text means that reading it failed.
                f.waybills_read = true;
            } catch (const std::exception& e) {
                f.waybills_error = QString::fromUtf8(e.what());
            }
        }
        return f;
    });
}

ItemRule rule_of(const Record& item)
{
    ItemRule rule;
    // Limits the number to 0 to 100000000 before narrowing it, so it fits an int. A negative
    // interval becomes 0, which judge treats as no interval.
    const auto small = [&](const char* key) -> std::optional<int> {
        const auto v = optional_integer(item, QString::fromLatin1(key));
        if (!v)
            return std::nullopt;
        return static_cast<int>(qBound<qint64>(0, *v, 100000000));
    };
    rule.interval_km = small("interval_km");
    rule.interval_months = small("interval_months");
    rule.lead_km = small("lead_km");
    rule.lead_days = small("lead_days");
    // Whatever is not exactly "due" counts from when the job was done.
    rule.anchor_due = item.text(QStringLiteral("anchor")) == QLatin1String("due");
    const QDate start = date_of_text(item.text(QStringLiteral("last_done_date")));
    // An empty or unreadable date leaves the start unset, so that judge does not compare records
    // with an invalid day.
    if (start.isValid())
        rule.start_date = start;
    // A start of 0 km is kept as a real figure, as for a vehicle followed from new; only a missing
    // or blank one is left out.
    if (const auto start_km = optional_integer(item, QStringLiteral("last_done_km")))
        rule.start_km = odometer(*start_km);
    return rule;
}

} // namespace schedule
