// The waybills' queries. Conditions are put together from plain "?" parameters, without SQLite's own
// functions, so the statements read the same on another database; the only index is the one of the
// (year, number) key, which the journal and the report use by bounding the year as well as the date.
#include "modules/waybills/waybill_store.h"

#include "modules/waybills/fuel_norm.h"
#include "store/clock.h"
#include "store/connection.h"
#include "store/database_manager.h"
#include "store/schema.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace waybills {

// Issuing writes this word and closing replaces it. The waybills table repeats it as the default
// of its status column, so the two must stay the same.
const QString status_open = QStringLiteral("open");
const QString status_closed = QStringLiteral("closed");
// Every part has a fixed width and the largest unit comes first, so closing_error can compare two
// such texts as strings and get the order in time.
const QString time_format = QStringLiteral("yyyy-MM-dd HH:mm");

namespace {

// Stored days compare and sort correctly as plain text in this form. The "<=" conditions, the
// ORDER BY clauses and the cut to year and month in fuel_cells all depend on it.
const QString date_format = QStringLiteral("yyyy-MM-dd");
constexpr const char* kId = "PRIMARY KEY AUTOINCREMENT";
constexpr const char* kNow = "DEFAULT CURRENT_TIMESTAMP";

// The one description of the module's tables: registration, the CREATE statements and the column
// checks of insert_row and update_row all read it. A column added here reaches a new table, but
// create_missing_tables does not alter a table that already exists.
const std::vector<schema::Table>& module_tables()
{
    static const std::vector<schema::Table> tables = {
        {"waybills",
         {{"id", "INTEGER", kId},
          {"year", "INTEGER", "NOT NULL"},
          {"number", "INTEGER", "NOT NULL"},
          {"date", "TEXT", "NOT NULL"},
          {"vehicle_id", "INTEGER", "NOT NULL REFERENCES vehicles (id)"},
          {"driver_id", "INTEGER", "NOT NULL REFERENCES drivers (id)"},
          {"departure_at", "TEXT", ""},
          {"return_at", "TEXT", ""},
          {"odometer_out", "INTEGER", ""},
          {"odometer_in", "INTEGER", ""},
          {"fuel_out", "REAL", ""},
          {"fuel_issued", "REAL", "DEFAULT 0"},
          {"fuel_in", "REAL", ""},
          {"cargo_tkm", "REAL", "DEFAULT 0"},
          {"city_share", "REAL", "DEFAULT 0"},
          {"extra_pct", "REAL", "DEFAULT 0"},
          {"norm_litres", "REAL", ""},
          {"actual_litres", "REAL", ""},
          {"med_pre_at", "TEXT", ""},
          {"med_pre_by", "TEXT", ""},
          {"med_post_at", "TEXT", ""},
          {"med_post_by", "TEXT", ""},
          {"tech_at", "TEXT", ""},
          {"tech_by", "TEXT", ""},
          {"route", "TEXT", ""},
          {"status", "TEXT", "NOT NULL DEFAULT 'open'"},
          {"created_at", "TIMESTAMP", kNow},
          {"updated_at", "TIMESTAMP", kNow}},
         {"UNIQUE (year, number)"}},
        {"fuel_norms",
         {{"id", "INTEGER", kId},
          {"vehicle_id", "INTEGER", "NOT NULL REFERENCES vehicles (id)"},
          {"valid_from", "TEXT", "NOT NULL"},
          {"base_l_100km", "REAL", "NOT NULL"},
          {"tkm_l_100", "REAL", "DEFAULT 1.3"},
          {"winter_pct", "REAL", "DEFAULT 0"},
          {"city_pct", "REAL", "DEFAULT 0"}},
         {"UNIQUE (vehicle_id, valid_from)"}},
        {"waybill_settings", {{"key", "TEXT", "PRIMARY KEY"}, {"value", "TEXT", ""}}, {}},
    };
    return tables;
}

// The settings rows: key and default text.
QList<QPair<QString, QString>> default_settings()
{
    // The defaults come from a freshly made Settings, the same source read_settings falls back on,
    // so a seeded row and a missing row mean the same. The yearly number counters are not listed,
    // since issue_waybill adds each one when it is first needed.
    const Settings d;
    return {{QStringLiteral("winter_months"), months_text(d.winter_months)},
            {QStringLiteral("carriage_kind"), d.carriage_kind},
            {QStringLiteral("communication_kind"), d.communication_kind},
            {QStringLiteral("medic_name"), d.medic_name},
            {QStringLiteral("mechanic_name"), d.mechanic_name},
            {QStringLiteral("dispatcher_name"), d.dispatcher_name}};
}

// The key of the highest number issued in a year, for example "last_number_2025". It shares
// waybill_settings with the named settings; read_settings ignores it and save_settings leaves it
// alone.
QString counter_key(int year)
{
    return QStringLiteral("last_number_%1").arg(year);
}

// Ends the operation by throwing, so code after a failed check may rely on the check: compute
// dereferences norm straight after refusing an empty one. Within a with_connection block it is
// called before the commit.
[[noreturn]] void refuse(const QString& text)
{
    throw StoreError(text);
}

// The store's field-map helpers know the program's tables only: these do the same for the module's, with
// every key checked against the table's columns.
const schema::Table& module_table(const QString& name)
{
    for (const schema::Table& t : module_tables()) {
        if (name == QLatin1String(t.name))
            return t;
    }
    refuse(QStringLiteral("Неизвестная таблица %1").arg(name));
}

// Column names cannot be bound as "?" parameters and are joined into the statement's text, so each
// one must be a declared column before any SQL is built.
void check_columns(const schema::Table& table, const FieldMap& fields)
{
    for (const auto& entry : fields.entries()) {
        if (!table.has_column(entry.first))
            refuse(QStringLiteral("В таблице %1 нет столбца %2").arg(QLatin1String(table.name), entry.first));
    }
}

// Builds the INSERT from whatever fields the map holds and leaves the other columns to their
// defaults. A map with vehicle_id and valid_from gives "INSERT INTO fuel_norms (vehicle_id,
// valid_from) VALUES (?, ?)". It does not commit; that is left to the caller, so several writes
// can go together.
qint64 insert_row(Connection& c, const QString& table, const FieldMap& fields)
{
    check_columns(module_table(table), fields);
    QStringList columns;
    QStringList marks;
    QVariantList values;
    // Names, marks and values grow in the same pass, so the n-th mark is bound to the n-th
    // column's value.
    for (const auto& entry : fields.entries()) {
        columns << entry.first;
        marks << QStringLiteral("?");
        values << entry.second;
    }
    c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
               .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
           values);
    return c.last_insert_id();
}

// Changes only the columns present in the map. It neither commits nor reports whether the id
// matched a row, so callers look the row up first.
void update_row(Connection& c, const QString& table, qint64 id, const FieldMap& fields)
{
    check_columns(module_table(table), fields);
    // With no fields the SET list would be empty and the statement would not parse.
    if (fields.isEmpty())
        return;
    QStringList sets;
    QVariantList values;
    for (const auto& entry : fields.entries()) {
        sets << entry.first + QStringLiteral(" = ?");
        values << entry.second;
    }
    // The id goes last because its mark, in the WHERE clause, comes after all those of the SET
    // list.
    values << id;
    c.exec(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?").arg(table, sets.join(QStringLiteral(", "))), values);
}

// For messages only: "2025-03-01 08:30" becomes "01.03.2025", the time being cut off. Text that is
// not a date is returned as it stands, so the user still sees what is stored.
QString date_ru(const QString& date_text)
{
    const QDate d = QDate::fromString(date_text.left(10), date_format);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : date_text;
}

// Norm and actual litres of a waybill whose fields are complete, on the caller's connection; refused
// with the rule it breaks.
struct Computed
{
    double norm;
    double actual;
};
Computed compute(Connection& c, const Record& w)
{
    // The closing rules come first: once they hold, the distance below cannot be negative and the
    // fuel left cannot exceed the fuel available.
    const QString error = closing_error(w.text(QStringLiteral("departure_at")), w.text(QStringLiteral("return_at")),
                                        w.integer(QStringLiteral("odometer_out")),
                                        w.integer(QStringLiteral("odometer_in")), w.number(QStringLiteral("fuel_out")),
                                        w.number(QStringLiteral("fuel_issued")), w.number(QStringLiteral("fuel_in")));
    if (!error.isEmpty())
        refuse(error);
    if (w.number(QStringLiteral("city_share")) < 0 || w.number(QStringLiteral("city_share")) > 100)
        refuse(QStringLiteral("Доля пробега в городе должна быть от 0 до 100 %"));
    if (w.number(QStringLiteral("cargo_tkm")) < 0)
        refuse(QStringLiteral("Транспортная работа не может быть отрицательной"));
    const QString date = w.text(QStringLiteral("date"));
    // The norm is chosen by the waybill's own date, not by the day it is closed, so a waybill
    // closed late still gets the norm that applied to its trip.
    const std::optional<FuelNorm> norm = norm_on(c, w.integer(QStringLiteral("vehicle_id")), date);
    if (!norm)
        refuse(QStringLiteral("Для этого ТС нет нормы расхода топлива, действующей на %1: задайте её в окне "
                              "«⛽ Нормы расхода»")
                   .arg(date_ru(date)));
    Trip trip;
    // Odometer readings of 120350 on return and 120000 on departure give 350 km.
    trip.distance_km
        = static_cast<double>(w.integer(QStringLiteral("odometer_in")) - w.integer(QStringLiteral("odometer_out")));
    trip.cargo_tkm = w.number(QStringLiteral("cargo_tkm"));
    trip.city_share = w.number(QStringLiteral("city_share"));
    trip.extra_pct = w.number(QStringLiteral("extra_pct"));
    // Winter is decided by the month of the waybill's date alone, even if the trip ends in another
    // month, and by the winter months set at the moment of computing.
    trip.winter = in_months(QDate::fromString(date, date_format), read_settings(c).winter_months);
    // Fuel at departure plus fuel issued minus fuel left: 40 + 60 - 35 gives 65 litres used.
    const double actual = litres(w.number(QStringLiteral("fuel_out")) + w.number(QStringLiteral("fuel_issued"))
                                 - w.number(QStringLiteral("fuel_in")));
    return {norm_litres(*norm, trip), actual};
}

// The stored row merged with the map's changes.
Record merged(const Record& stored, const FieldMap& fields)
{
    // Works on a copy in memory, so the rules can be tested on the row as it would become before
    // anything is written. A field in the map wins over the stored one.
    Record out = stored;
    for (const auto& entry : fields.entries())
        out.set(entry.first, entry.second);
    return out;
}

} // namespace

// ---- tables and settings ----

void declare_tables()
{
    for (const schema::Table& table : module_tables())
        schema::register_module_table(table);
}

// Can be run again at any time: tables and settings that exist are left as they are. The caller
// commits.
void create_missing_tables(Connection& c)
{
    declare_tables();
    const QStringList names = DatabaseManager::table_names(c);
    const QSet<QString> existing(names.begin(), names.end());
    for (const schema::Table& table : module_tables()) {
        if (!existing.contains(QLatin1String(table.name)))
            c.exec(table.create_statement());
    }
    // The keys are read only after the tables exist, since on a first run waybill_settings has
    // just been created. Only absent keys are inserted, so values the user has changed survive.
    QSet<QString> keys;
    for (const Record& r : c.query(QStringLiteral("SELECT key FROM waybill_settings")))
        keys.insert(r.text(QStringLiteral("key")));
    for (const auto& setting : default_settings()) {
        if (!keys.contains(setting.first))
            c.exec(QStringLiteral("INSERT INTO waybill_settings (key, value) VALUES (?, ?)"),
                   {setting.first, setting.second});
    }
}

void ensure_tables(const DatabaseManager& db)
{
    db.with_connection([](Connection& c) {
        create_missing_tables(c);
        c.commit();
    });
}

// Reads all rows at once and picks out the known keys. A missing kind or month list keeps its
// default and a missing name becomes empty; a row that is present but empty counts as set, so an
// empty carriage_kind replaces the default.
Settings read_settings(Connection& c)
{
    Settings s;
    QHash<QString, QString> values;
    for (const Record& r : c.query(QStringLiteral("SELECT key, value FROM waybill_settings")))
        values.insert(r.text(QStringLiteral("key")), r.text(QStringLiteral("value")));
    if (values.contains(QStringLiteral("winter_months")))
        s.winter_months = parse_months(values.value(QStringLiteral("winter_months")));
    s.carriage_kind = values.value(QStringLiteral("carriage_kind"), s.carriage_kind);
    s.communication_kind = values.value(QStringLiteral("communication_kind"), s.communication_kind);
    s.medic_name = values.value(QStringLiteral("medic_name"));
    s.mechanic_name = values.value(QStringLiteral("mechanic_name"));
    s.dispatcher_name = values.value(QStringLiteral("dispatcher_name"));
    return s;
}

Settings read_settings(const DatabaseManager& db)
{
    return db.with_connection([](Connection& c) { return read_settings(c); });
}

// Writes all six settings each time, so the caller must pass a complete Settings: a field left at
// its default overwrites the stored value.
void save_settings(const DatabaseManager& db, const Settings& s)
{
    db.with_connection([&](Connection& c) {
        const QList<QPair<QString, QString>> pairs
            = {{QStringLiteral("winter_months"), months_text(s.winter_months)},
               {QStringLiteral("carriage_kind"), s.carriage_kind.trimmed()},
               {QStringLiteral("communication_kind"), s.communication_kind.trimmed()},
               {QStringLiteral("medic_name"), s.medic_name.trimmed()},
               {QStringLiteral("mechanic_name"), s.mechanic_name.trimmed()},
               {QStringLiteral("dispatcher_name"), s.dispatcher_name.trimmed()}};
        for (const auto& pair : pairs) {
            // An UPDATE that touches no row means the key is not there yet, and only then is it
            // inserted. This gives insert-or-replace in plain SQL, as the same pair of statements
            // does for the counter in issue_waybill.
            if (c.exec(QStringLiteral("UPDATE waybill_settings SET value = ? WHERE key = ?"), {pair.second, pair.first})
                == 0)
                c.exec(QStringLiteral("INSERT INTO waybill_settings (key, value) VALUES (?, ?)"),
                       {pair.first, pair.second});
        }
        c.commit();
    });
}

// ---- fuel norms ----

QList<Record> get_fuel_norms(const DatabaseManager& db, qint64 vehicle_id)
{
    // Newest first, so the norm with the latest starting day heads the list, even if that day is
    // still to come.
    return db.with_connection([&](Connection& c) {
        return c.query(
            QStringLiteral("SELECT id, vehicle_id, valid_from, base_l_100km, tkm_l_100, winter_pct, city_pct "
                           "FROM fuel_norms WHERE vehicle_id = ? ORDER BY valid_from DESC"),
            {vehicle_id});
    });
}

// The vehicle and the starting day identify a norm, as the table's unique key does. Saving the
// same pair again rewrites that row, while another day adds a new row and leaves the old one in
// place. Waybills already closed keep the litres stored in them.
void save_fuel_norm(const DatabaseManager& db, const FieldMap& fields)
{
    db.with_connection([&](Connection& c) {
        const auto same
            = c.query_one(QStringLiteral("SELECT id FROM fuel_norms WHERE vehicle_id = ? AND valid_from = ?"),
                          {fields.value(QStringLiteral("vehicle_id")), fields.value(QStringLiteral("valid_from"))});
        if (same)
            update_row(c, QStringLiteral("fuel_norms"), same->integer(QStringLiteral("id")), fields);
        else
            insert_row(c, QStringLiteral("fuel_norms"), fields);
        c.commit();
    });
}

// An id that no longer exists is passed over silently, unlike in delete_waybill. Closed waybills
// are not recomputed, but a later edit of one looks the norm up again.
void delete_fuel_norm(const DatabaseManager& db, qint64 norm_id)
{
    db.with_connection([&](Connection& c) {
        c.exec(QStringLiteral("DELETE FROM fuel_norms WHERE id = ?"), {norm_id});
        c.commit();
    });
}

// Takes the latest norm that had started by the given day, that day included. With norms from
// 2024-04-01 and 2024-11-01, 2024-10-31 gets the first, 2024-11-01 the second, and 2024-03-31
// none.
std::optional<FuelNorm> norm_on(Connection& c, qint64 vehicle_id, const QString& date)
{
    const auto row
        = c.query_one(QStringLiteral("SELECT base_l_100km, tkm_l_100, winter_pct, city_pct FROM fuel_norms "
                                     "WHERE vehicle_id = ? AND valid_from <= ? ORDER BY valid_from DESC LIMIT 1"),
                      {vehicle_id, date.left(10)});
    if (!row)
        return std::nullopt;
    FuelNorm norm;
    norm.base_l_100km = row->number(QStringLiteral("base_l_100km"));
    // A NULL here gets the same 1.3 as the column's default in module_tables; change the two
    // together.
    norm.tkm_l_100 = row->is_null(QStringLiteral("tkm_l_100")) ? 1.3 : row->number(QStringLiteral("tkm_l_100"));
    norm.winter_pct = row->number(QStringLiteral("winter_pct"));
    norm.city_pct = row->number(QStringLiteral("city_pct"));
    return norm;
}

// ---- issuing ----

int next_number(Connection& c, int year)
{
    const qint64 highest
        = c.scalar(QStringLiteral("SELECT MAX(number) FROM waybills WHERE year = ?"), {year}).toLongLong();
    const qint64 counted
        = c.scalar(QStringLiteral("SELECT value FROM waybill_settings WHERE key = ?"), {counter_key(year)})
              .toLongLong();
    return static_cast<int>(std::max(highest, counted) + 1);
}

// Collects starting values for a new waybill and writes nothing. The number is only a proposal, as
// issue_waybill works it out again. Without a vehicle, or with an unknown one, the result holds
// just the number, the time and the three names.
Prefill prefill(const DatabaseManager& db, const QVariant& vehicle_id, const QDateTime& now)
{
    return db.with_connection([&](Connection& c) {
        Prefill p;
        p.year = now.date().year();
        p.number = next_number(c, p.year);
        p.departure = now;
        const Settings s = read_settings(c);
        p.medic_name = s.medic_name;
        p.mechanic_name = s.mechanic_name;
        p.dispatcher_name = s.dispatcher_name;
        if (is_no_value(vehicle_id))
            return p;
        // The LEFT JOIN keeps a vehicle that has no driver assigned; an inner join would lose its
        // mileage too.
        const auto vehicle = c.query_one(
            QStringLiteral("SELECT v.current_mileage, v.driver_id, d.is_active AS driver_active FROM vehicles v "
                           "LEFT JOIN drivers d ON d.id = v.driver_id WHERE v.id = ?"),
            {vehicle_id});
        if (!vehicle)
            return p;
        // A driver who is no longer active is not proposed, since check_issue would refuse him.
        if (!vehicle->is_null(QStringLiteral("driver_id")) && vehicle->integer(QStringLiteral("driver_active")) == 1)
            p.driver_id = vehicle->integer(QStringLiteral("driver_id"));
        // The closed waybill with the latest return supplies the readings, its values on return
        // becoming those at departure. The id settles equal return times.
        const auto last = c.query_one(QStringLiteral("SELECT odometer_in, fuel_in FROM waybills WHERE vehicle_id = ? "
                                                     "AND status = ? ORDER BY return_at DESC, id DESC LIMIT 1"),
                                      {vehicle_id, status_closed});
        if (last) {
            p.odometer_out = last->integer(QStringLiteral("odometer_in"));
            p.fuel_out = last->number(QStringLiteral("fuel_in"));
        } else {
            // With no closed waybill the mileage on the vehicle's own row is used. No fuel level
            // is known in that case, so fuel_out is left unset here.
            p.odometer_out = vehicle->integer(QStringLiteral("current_mileage"));
        }
        return p;
    });
}

// Gathers every objection instead of stopping at the first, so the user sees them all together.
// Refusals block issuing; warnings are only for showing. It throws nothing of its own: the callers
// decide what a refusal means.
IssueCheck check_issue(Connection& c, qint64 vehicle_id, qint64 driver_id, const QDate& date,
                       std::optional<qint64> except_id)
{
    IssueCheck out;
    const QString day = date.toString(date_format);
    const auto vehicle = c.query_one(QStringLiteral("SELECT license_plate, is_active, osago_date, inspection_date, "
                                                    "tachograph_date, platon_device_date FROM vehicles WHERE id = ?"),
                                     {vehicle_id});
    const auto driver = c.query_one(QStringLiteral("SELECT full_name, is_active, license_expiry_date, "
                                                   "medical_certificate_expiry FROM drivers WHERE id = ?"),
                                    {driver_id});
    // A vehicle that is not found is treated like one taken out of the fleet, only with an empty
    // plate in the message. The driver is handled the same way below.
    if (!vehicle || vehicle->integer(QStringLiteral("is_active")) != 1)
        out.refusals
            << QStringLiteral("ТС %1 удалено из парка").arg(vehicle ? vehicle->text("license_plate") : QString());
    if (!driver || driver->integer(QStringLiteral("is_active")) != 1)
        out.refusals
            << QStringLiteral("водитель %1 уволен (удалён)").arg(driver ? driver->text("full_name") : QString());
    // One query finds open waybills of either the vehicle or the driver. Rows are sorted out in
    // the loop, and a waybill that has both yields two refusals.
    QString open_sql
        = QStringLiteral("SELECT w.year, w.number, w.vehicle_id, w.driver_id, v.license_plate, d.full_name "
                         "FROM waybills w JOIN vehicles v ON v.id = w.vehicle_id "
                         "JOIN drivers d ON d.id = w.driver_id "
                         "WHERE w.status = ? AND (w.vehicle_id = ? OR w.driver_id = ?)");
    QVariantList params {status_open, vehicle_id, driver_id};
    // When a waybill is being edited its own row must be left out, or an open one would conflict
    // with itself.
    if (except_id) {
        open_sql += QStringLiteral(" AND w.id <> ?");
        params << *except_id;
    }
    for (const Record& open : c.query(open_sql + QStringLiteral(" ORDER BY w.year, w.number"), params)) {
        const QString which = QStringLiteral("№ %1 от %2 г.")
                                  .arg(open.integer(QStringLiteral("number")))
                                  .arg(open.integer(QStringLiteral("year")));
        if (open.integer(QStringLiteral("vehicle_id")) == vehicle_id)
            out.refusals << QStringLiteral("у ТС %1 есть незакрытый путевой лист %2")
                                .arg(open.text(QStringLiteral("license_plate")), which);
        if (open.integer(QStringLiteral("driver_id")) == driver_id)
            out.refusals << QStringLiteral("у водителя %1 есть незакрытый путевой лист %2")
                                .arg(open.text(QStringLiteral("full_name")), which);
    }
    // A document is valid through its last day; an empty date was never entered and is not judged.
    const auto expired = [&](const std::optional<Record>& row, const char* column, const QString& what) {
        const QString until = row ? row->text(QLatin1String(column)) : QString();
        // On 2025-03-10 a document valid until 2025-03-10 passes, and the next day it is refused.
        // Only the first ten characters count, so a stored time cannot affect the result. A
        // missing vehicle or driver gives empty text and adds nothing here, being refused above
        // already.
        if (!until.isEmpty() && until.left(10) < day)
            out.refusals << QStringLiteral("%1 истёк %2").arg(what, date_ru(until));
    };
    expired(driver, "license_expiry_date", QStringLiteral("срок действия водительского удостоверения"));
    expired(vehicle, "osago_date", QStringLiteral("полис ОСАГО"));
    expired(vehicle, "inspection_date", QStringLiteral("срок технического осмотра"));
    // For a waybill of 2025-03-10 the limit is 2025-03-17: a document ending on the 17th gives a
    // warning, one ending on the 18th does not, and one that ended on the 9th is reported as
    // already expired.
    const QString week = date.addDays(7).toString(date_format);
    const auto ending = [&](const std::optional<Record>& row, const char* column, const QString& what) {
        const QString until = row ? row->text(QLatin1String(column)) : QString();
        if (until.isEmpty() || until.left(10) > week)
            return;
        if (until.left(10) < day)
            out.warnings << QStringLiteral("%1 истёк %2").arg(what, date_ru(until));
        else
            out.warnings << QStringLiteral("%1 истекает %2").arg(what, date_ru(until));
    };
    // These three never block a waybill, not even when expired, because issue_waybill and
    // update_waybill look at the refusals only.
    ending(driver, "medical_certificate_expiry", QStringLiteral("медицинская справка водителя"));
    ending(vehicle, "tachograph_date", QStringLiteral("калибровка тахографа"));
    ending(vehicle, "platon_device_date", QStringLiteral("бортовое устройство «Платон»"));
    return out;
}

// For callers that hold no connection, such as a form that wants to show the objections early. The
// writing functions use the overload above, so that check and write share one connection.
IssueCheck check_issue(const DatabaseManager& db, qint64 vehicle_id, qint64 driver_id, const QDate& date,
                       std::optional<qint64> except_id)
{
    return db.with_connection([&](Connection& c) { return check_issue(c, vehicle_id, driver_id, date, except_id); });
}

// Checks, numbers and stores a new waybill, then moves the year's counter, all under one commit,
// so neither the row nor the counter is committed without the other.
qint64 issue_waybill(const DatabaseManager& db, FieldMap fields)
{
    return db.with_connection([&](Connection& c) {
        const QDate date = QDate::fromString(fields.text(QStringLiteral("date")), date_format);
        if (!date.isValid())
            refuse(QStringLiteral("Неверная дата путевого листа"));
        // Checked again inside the transaction: another window may have issued one meanwhile.
        const IssueCheck check = check_issue(c, fields.integer(QStringLiteral("vehicle_id")),
                                             fields.integer(QStringLiteral("driver_id")), date);
        if (!check.refusals.isEmpty())
            refuse(QStringLiteral("Путевой лист не может быть выписан: %1")
                       .arg(check.refusals.join(QStringLiteral("; "))));
        // The year is that of the waybill's date, not of today: one dated 2024-12-31 but entered
        // in January continues the numbering of 2024.
        const int number = next_number(c, date.year());
        const QString stamp = clock_seam::local_stamp();
        // Whatever the caller put into these fields is dropped or overwritten, so a number
        // proposed by prefill gives way if another waybill took it meanwhile.
        fields.remove(QStringLiteral("id"));
        fields.set(QStringLiteral("year"), date.year());
        fields.set(QStringLiteral("number"), number);
        fields.set(QStringLiteral("status"), status_open);
        fields.set(QStringLiteral("created_at"), stamp);
        fields.set(QStringLiteral("updated_at"), stamp);
        // The new id is taken before the counter is written, because that may insert a row of its
        // own and change the connection's last inserted id.
        const qint64 id = insert_row(c, QStringLiteral("waybills"), fields);
        // The first waybill of a year finds no counter row to update and inserts it.
        if (c.exec(QStringLiteral("UPDATE waybill_settings SET value = ? WHERE key = ?"),
                   {QString::number(number), counter_key(date.year())})
            == 0)
            c.exec(QStringLiteral("INSERT INTO waybill_settings (key, value) VALUES (?, ?)"),
                   {counter_key(date.year()), QString::number(number)});
        c.commit();
        return id;
    });
}

// ---- closing, editing, deleting ----

QString closing_error(const QString& departure_at, const QString& return_at, qint64 odometer_out, qint64 odometer_in,
                      double fuel_out, double fuel_issued, double fuel_in)
{
    if (return_at.isEmpty())
        return QStringLiteral("Укажите дату и время возвращения");
    // A comparison of strings, right only while both are in time_format. Equal times are accepted.
    if (return_at < departure_at)
        return QStringLiteral("Возвращение (%1) не может быть раньше выезда (%2)").arg(return_at, departure_at);
    // Equal readings are accepted and give a distance of 0 km.
    if (odometer_in < odometer_out)
        return QStringLiteral("Показания одометра при возвращении (%1 км) меньше, чем при выезде (%2 км)")
            .arg(odometer_in)
            .arg(odometer_out);
    const double available = litres(fuel_out + fuel_issued);
    // Both sides go through litres() before they are compared, so they are judged on the same
    // footing. A tank as full as at departure plus the fuel issued is still allowed.
    if (fuel_in < 0 || litres(fuel_in) > available)
        return QStringLiteral("Остаток топлива при возвращении должен быть от 0 до %1 л (остаток при выезде и выдано)")
            .arg(QString::number(available, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')));
    return QString();
}

namespace {

// The bare row without joined names, so that changes merged into it line up with the table's own
// columns. get_waybill is the one that adds the plate and the driver's name.
std::optional<Record> stored_waybill(Connection& c, qint64 id)
{
    return c.query_one(QStringLiteral("SELECT * FROM waybills WHERE id = ?"), {id});
}

// Writes the closed state: the map's fields, the computed litres and the status; raises the mileage.
bool write_closed(Connection& c, qint64 id, const Record& stored, FieldMap fields)
{
    // The litres are worked out from the merged row, since the map may hold only part of what
    // compute needs, but only the map's fields and the results are written back. The caller has
    // checked the status and commits afterwards.
    const Record w = merged(stored, fields);
    const Computed computed = compute(c, w);
    fields.set(QStringLiteral("norm_litres"), computed.norm);
    fields.set(QStringLiteral("actual_litres"), computed.actual);
    fields.set(QStringLiteral("status"), status_closed);
    fields.set(QStringLiteral("updated_at"), clock_seam::local_stamp());
    update_row(c, QStringLiteral("waybills"), id, fields);
    // Vehicle and reading come from the merged row, so a change made in this same save is taken
    // into account.
    return DatabaseManager::raise_vehicle_mileage_on(c, w.integer(QStringLiteral("vehicle_id")),
                                                     w.integer(QStringLiteral("odometer_in")));
}

} // namespace

// Closes an open waybill with the return fields in the map. The status, the litres and the
// vehicle's mileage go under one commit; the result is what the mileage step returned.
bool close_waybill(const DatabaseManager& db, qint64 id, FieldMap fields, const std::optional<Record>& as_read)
{
    return db.with_connection([&](Connection& c) {
        DatabaseManager::check_unchanged(c, QStringLiteral("waybills"), id, as_read);
        const auto stored = stored_waybill(c, id);
        if (!stored)
            refuse(QStringLiteral("Путевой лист не найден (удалён?)"));
        // Closing happens once. Corrections to a closed waybill go through update_waybill, which
        // computes the litres anew.
        if (stored->text(QStringLiteral("status")) != status_open)
            refuse(QStringLiteral("Путевой лист № %1 уже закрыт").arg(stored->integer(QStringLiteral("number"))));
        const bool raised = write_closed(c, id, *stored, fields);
        c.commit();
        return raised;
    });
}

// Edits an open or a closed waybill without changing which of the two it is. All checks look at
// the row as it would be after the edit, so a map with a single changed field is enough.
void update_waybill(const DatabaseManager& db, qint64 id, FieldMap fields, const std::optional<Record>& as_read)
{
    db.with_connection([&](Connection& c) {
        DatabaseManager::check_unchanged(c, QStringLiteral("waybills"), id, as_read);
        const auto stored = stored_waybill(c, id);
        if (!stored)
            refuse(QStringLiteral("Путевой лист не найден (удалён?)"));
        // Dropped without complaint, so a form may send the whole row back. The number, year and
        // status come from issuing and closing, and the litres are only ever computed.
        for (const char* fixed : {"id", "year", "number", "status", "norm_litres", "actual_litres", "created_at"})
            fields.remove(QLatin1String(fixed));
        const Record w = merged(*stored, fields);
        const QDate date = QDate::fromString(w.text(QStringLiteral("date")), date_format);
        if (!date.isValid())
            refuse(QStringLiteral("Неверная дата путевого листа"));
        // Numbers are unique within a year and the year column is never rewritten, so waybill 12
        // of 2024 cannot be moved to 2025-01-02.
        if (date.year() != stored->integer(QStringLiteral("year")))
            refuse(QStringLiteral("Дата путевого листа № %1 должна остаться в %2 году: номер выдан в нём")
                       .arg(stored->integer(QStringLiteral("number")))
                       .arg(stored->integer(QStringLiteral("year"))));
        // The issuing checks are repeated only if the vehicle, the driver or the date changes.
        // Correcting the route or a reading is not held up by them.
        const bool moved = w.integer(QStringLiteral("vehicle_id")) != stored->integer(QStringLiteral("vehicle_id"))
            || w.integer(QStringLiteral("driver_id")) != stored->integer(QStringLiteral("driver_id"))
            || w.text(QStringLiteral("date")) != stored->text(QStringLiteral("date"));
        if (moved) {
            const IssueCheck check = check_issue(c, w.integer(QStringLiteral("vehicle_id")),
                                                 w.integer(QStringLiteral("driver_id")), date, id);
            // A closed waybill conflicts with no open one: only the documents count for it.
            QStringList refusals;
            for (const QString& r : check.refusals) {
                // Refusals about open waybills are recognised by this word in their text, so
                // rewording those messages in check_issue means changing it here as well.
                if (stored->text(QStringLiteral("status")) == status_open || !r.contains(QStringLiteral("незакрытый")))
                    refusals << r;
            }
            if (!refusals.isEmpty())
                refuse(QStringLiteral("Изменения не сохранены: %1").arg(refusals.join(QStringLiteral("; "))));
        }
        if (stored->text(QStringLiteral("status")) == status_closed) {
            // A closed waybill must still meet all the closing rules, and its norm and actual
            // litres are computed again from the corrected fields, with the norms and winter
            // months as they are now.
            write_closed(c, id, *stored, fields);
        } else {
            // An open waybill may be incomplete, so the closing rules are not applied and no
            // litres are computed.
            fields.set(QStringLiteral("updated_at"), clock_seam::local_stamp());
            update_row(c, QStringLiteral("waybills"), id, fields);
        }
        c.commit();
    });
}

// The year's counter is left as it is, so the number of a deleted waybill stays used. An id that
// matches no row raises RowGone, and nothing is committed.
void delete_waybill(const DatabaseManager& db, qint64 id)
{
    db.with_connection([&](Connection& c) {
        if (c.exec(QStringLiteral("DELETE FROM waybills WHERE id = ?"), {id}) == 0)
            throw RowGone();
        c.commit();
    });
}

std::optional<Record> get_waybill(const DatabaseManager& db, qint64 id)
{
    return db.with_connection([&](Connection& c) {
        // There is no condition on is_active, so old waybills of a vehicle or driver marked as
        // removed can still be opened. The result is empty if no waybill has this id.
        return c.query_one(QStringLiteral("SELECT w.*, v.license_plate, v.brand, v.model, d.full_name AS driver_name, "
                                          "d.driver_license FROM waybills w JOIN vehicles v ON v.id = w.vehicle_id "
                                          "JOIN drivers d ON d.id = w.driver_id WHERE w.id = ?"),
                           {id});
    });
}

// ---- the journal and the fuel report ----

std::optional<double> JournalRow::deviation() const
{
    if (!norm_litres || !actual_litres)
        return std::nullopt;
    return litres(*actual_litres - *norm_litres);
}

bool JournalRow::over_norm() const
{
    const auto d = deviation();
    // Use exactly on the norm is not over it, and a row without figures is not either.
    return d && *d > 0.0;
}

// Lists the period's waybills, newest first, with both end days included. The empty parts of the
// filter add no condition.
QList<JournalRow> journal(const DatabaseManager& db, const JournalFilter& filter)
{
    // The year bounds let the (year, number) key's index find the period's rows.
    QString sql = QStringLiteral(
        "SELECT w.id, w.year, w.number, w.date, v.license_plate, d.full_name, w.departure_at, w.return_at, "
        "w.odometer_out, w.odometer_in, w.norm_litres, w.actual_litres, w.status "
        "FROM waybills w JOIN vehicles v ON v.id = w.vehicle_id JOIN drivers d ON d.id = w.driver_id "
        "WHERE w.year >= ? AND w.year <= ? AND w.date >= ? AND w.date <= ?");
    // The values must follow the order of the "?" marks, which is why each optional condition
    // below appends its text and its value together.
    QVariantList params {filter.from.year(), filter.to.year(), filter.from.toString(date_format),
                         filter.to.toString(date_format)};
    if (!is_no_value(filter.vehicle_id)) {
        sql += QStringLiteral(" AND w.vehicle_id = ?");
        params << filter.vehicle_id;
    }
    if (!is_no_value(filter.driver_id)) {
        sql += QStringLiteral(" AND w.driver_id = ?");
        params << filter.driver_id;
    }
    if (!filter.status.isEmpty()) {
        sql += QStringLiteral(" AND w.status = ?");
        params << filter.status;
    }
    sql += QStringLiteral(" ORDER BY w.date DESC, w.number DESC");
    return db.with_connection([&](Connection& c) {
        QList<JournalRow> rows;
        // Read through the store's row reader, the same on the file and on a server.
        const auto text = [](const RowReader& r, int i) { return QString::fromUtf8(r.text(i), r.bytes(i)); };
        // Keeps NULL apart from 0, so an open waybill shows no litres instead of zero and
        // deviation() can tell that there is nothing to compare.
        const auto real = [](const RowReader& r, int i) -> std::optional<double> {
            if (r.is_null(i))
                return std::nullopt;
            return r.real(i);
        };
        c.each_row(sql, params, [&](const RowReader& st) {
            JournalRow r;
            // The indexes follow the order of the SELECT list above, from 0 for id to 12 for
            // status. A column added in the middle shifts all those after it.
            r.id = st.integer(0);
            r.year = static_cast<int>(st.integer(1));
            r.number = static_cast<int>(st.integer(2));
            r.date = text(st, 3);
            r.plate = text(st, 4);
            r.driver = text(st, 5);
            r.departure_at = text(st, 6);
            r.return_at = text(st, 7);
            // Without both readings there is no distance yet, and the field is left unset.
            if (!st.is_null(8) && !st.is_null(9))
                r.distance = st.integer(9) - st.integer(8);
            r.norm_litres = real(st, 10);
            r.actual_litres = real(st, 11);
            r.status = text(st, 12);
            rows.append(r);
        });
        return rows;
    });
}

// 110 litres against a norm of 100 gives 10 percent. Without a norm there is nothing to divide by,
// so the result is empty.
std::optional<double> FuelSums::deviation_pct() const
{
    if (norm <= 0.0)
        return std::nullopt;
    return (actual - norm) / norm * 100.0;
}

// 65 litres over 200 km gives 32.5. Closed waybills with no distance can add up to 0 km, and then
// there is no average.
std::optional<double> FuelSums::per_100km() const
{
    if (km <= 0)
        return std::nullopt;
    return actual / static_cast<double>(km) * 100.0;
}

// Adds the totals only; the percentages and averages are derived from them afterwards, so longer
// trips weigh more. 50 litres over 100 km and 90 litres over 300 km make 140 over 400, that is 35
// per 100 km and not the mean of 50 and 30.
void FuelSums::add(const FuelSums& other)
{
    waybills += other.waybills;
    km += other.km;
    norm += other.norm;
    actual += other.actual;
}

QList<FuelCell> fuel_cells(const DatabaseManager& db, const QDate& from, const QDate& to, const QVariant& vehicle_id)
{
    return db.with_connection([&](Connection& c) { return fuel_cells(c, from, to, vehicle_id); });
}

// One cell for each vehicle and month that has closed waybills in the period; a month without any
// gives no cell. Open waybills are left out, as their return reading and litres are not settled.
// Both end days count, so a period starting mid-month gives a partial first month.
QList<FuelCell> fuel_cells(Connection& c, const QDate& from, const QDate& to, const QVariant& vehicle_id)
{
    // The first seven characters of the date are the month: "2025-03-14" gives "2025-03". A trip
    // that runs past the month's end counts wholly in the month of its waybill's date.
    QString sql = QStringLiteral(
        "SELECT vehicle_id, substr(date, 1, 7) AS month, COUNT(*) AS waybills, "
        "SUM(odometer_in - odometer_out) AS km, SUM(norm_litres) AS norm, SUM(actual_litres) AS actual "
        "FROM waybills WHERE status = ? AND year >= ? AND year <= ? AND date >= ? AND date <= ?");
    QVariantList params {status_closed, from.year(), to.year(), from.toString(date_format), to.toString(date_format)};
    if (!is_no_value(vehicle_id)) {
        sql += QStringLiteral(" AND vehicle_id = ?");
        params << vehicle_id;
    }
    // Grouping repeats the expression instead of the alias month, which not every database accepts
    // in GROUP BY.
    sql += QStringLiteral(" GROUP BY vehicle_id, substr(date, 1, 7) ORDER BY vehicle_id, substr(date, 1, 7)");
    QList<FuelCell> cells;
    for (const Record& r : c.query(sql, params)) {
        FuelCell cell;
        cell.vehicle_id = r.integer(QStringLiteral("vehicle_id"));
        cell.month = r.text(QStringLiteral("month"));
        cell.sums.waybills = r.integer(QStringLiteral("waybills"));
        cell.sums.km = r.integer(QStringLiteral("km"));
        cell.sums.norm = r.number(QStringLiteral("norm"));
        cell.sums.actual = r.number(QStringLiteral("actual"));
        cells.append(cell);
    }
    return cells;
}

} // namespace waybills
