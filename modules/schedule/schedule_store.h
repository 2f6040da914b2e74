// The service schedule's own tables and every query of the module, run through the store's connection
// scope: the periodic jobs of each vehicle (service_items), the templates they are made from
// (service_templates, seeded once). The program's own tables are only read.
#pragma once

#include "modules/schedule/schedule_rules.h"
#include "store/record.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class Connection;
class DatabaseManager;

namespace schedule {

// Tells the store the module's tables (the copies between the file and a server carry them).
void declare_tables();
// Creates the module's missing tables (an existing one is left as it is) and seeds the templates when
// their table is made by this call, in the same commit: a template the office deleted does not come back.
// A job goes with its vehicle (ON DELETE CASCADE).
void ensure_schema(const DatabaseManager& db);

// ---- jobs ----
// Every job (active or not) with its vehicle's license_plate, by plate, then name.
QList<Record> list_items(const DatabaseManager& db);
std::optional<Record> get_item(const DatabaseManager& db, qint64 id);
// The columns of service_items in the map; both stamps (add) or updated_at (update) are set here.
qint64 add_item(const DatabaseManager& db, FieldMap fields);
void update_item(const DatabaseManager& db, qint64 id, FieldMap fields,
                 const std::optional<Record>& as_read = std::nullopt);
void delete_item(const DatabaseManager& db, qint64 id);

// ---- templates ----
QList<Record> list_templates(const DatabaseManager& db);
// Makes the template's job for each of the vehicles that has no job of that name yet, on one connection
// with one commit; returns how many jobs were made.
int apply_template(const DatabaseManager& db, qint64 template_id, const QList<qint64>& vehicle_ids);

// ---- what the list is computed from, read on one connection ----

struct VehicleFacts
{
    qint64 id = 0;
    QString plate;
    qint64 current_km = 0;
    // The four document dates of the registry, as stored.
    QString osago_date, inspection_date, platon_device_date, tachograph_date;
};

struct DriverFacts
{
    QString full_name;
    QString license_expiry_date, medical_certificate_expiry;
};

// The newest maintenance record of one work type of a vehicle.
struct LoggedWork
{
    QString work_type_folded; // case-folded, for the match
    QDate date;
    std::optional<qint64> km;
    qint64 id = 0;
};

struct Facts
{
    QList<VehicleFacts> vehicles; // active, by plate
    QList<DriverFacts> drivers; // active, by name
    QList<Record> items; // the jobs of active vehicles, switched off ones included
    QHash<qint64, QList<LoggedWork>> work_by_vehicle;
    QHash<qint64, QList<Reading>> readings_by_vehicle; // the last 90 days
    bool waybills_read = false; // the waybills' table was there and its closed returns were read
    QString waybills_error; // a table named waybills that could not be read: the reason
};

Facts read_facts(const DatabaseManager& db, const QDate& today);

// The rule of a stored job (its intervals, leads, anchor and the start entered by hand).
ItemRule rule_of(const Record& item);

// Whether the database holds a table of that name (the one place that asks the database's catalogue).
bool table_exists(Connection& c, const QString& table);

} // namespace schedule
