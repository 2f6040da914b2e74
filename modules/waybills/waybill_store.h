// The waybills' own tables and every query of the module: the tables created when missing, the module's
// settings, the fuel norms of each vehicle, issuing, closing, editing and deleting a waybill, the journal's
// rows and the fuel report's sums. Everything runs through the store's connection scope: one connection
// per operation, one transaction, an explicit commit. The program's own tables are only read, except the
// vehicle's current mileage, which closing raises through the store's vehicle operation.
#pragma once

#include "store/record.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class Connection;
class DatabaseManager;

namespace waybills {

struct FuelNorm;

extern const QString status_open; // "open"
extern const QString status_closed; // "closed"
// "yyyy-MM-dd HH:mm", the form of departure_at, return_at and the checks' times.
extern const QString time_format;

// ---- tables and settings ----

// Creates the tables waybills, fuel_norms and waybill_settings where they are missing, and the settings
// rows that are missing, reading first: a file that has them all is not written at all.
// Tells the store the module's tables (the copies between the file and a server carry them).
void declare_tables();
void create_missing_tables(Connection& c);
void ensure_tables(const DatabaseManager& db);

struct Settings
{
    QList<int> winter_months {11, 12, 1, 2, 3};
    QString carriage_kind = QStringLiteral("коммерческая перевозка грузов");
    QString communication_kind = QStringLiteral("междугородное");
    QString medic_name;
    QString mechanic_name;
    QString dispatcher_name;
};
Settings read_settings(const DatabaseManager& db);
Settings read_settings(Connection& c);
void save_settings(const DatabaseManager& db, const Settings& settings);

// ---- fuel norms ----

// The vehicle's norms, latest valid_from first.
QList<Record> get_fuel_norms(const DatabaseManager& db, qint64 vehicle_id);
// Adds the norm (vehicle_id, valid_from, base_l_100km, tkm_l_100, winter_pct, city_pct), or replaces the
// vehicle's norm of the same valid_from.
void save_fuel_norm(const DatabaseManager& db, const FieldMap& fields);
void delete_fuel_norm(const DatabaseManager& db, qint64 norm_id);
// The vehicle's latest norm with valid_from not after the date.
std::optional<FuelNorm> norm_on(Connection& c, qint64 vehicle_id, const QString& date);

// ---- issuing ----

// What a new waybill of the vehicle starts with.
struct Prefill
{
    int year = 0;
    int number = 0; // the next number of the year
    QVariant driver_id; // the vehicle's current driver, or no value
    qint64 odometer_out = 0; // the last closed waybill's return reading, else the vehicle's current mileage
    double fuel_out = 0.0; // the last closed waybill's fuel at return, else 0
    QDateTime departure; // now
    QString medic_name, mechanic_name, dispatcher_name;
};
Prefill prefill(const DatabaseManager& db, const QVariant& vehicle_id, const QDateTime& now);
// The number the next waybill of the year gets: one above the highest ever issued in it, deleted ones
// included (numbers are never given twice).
int next_number(Connection& c, int year);

// Why the waybill cannot be issued (refusals), and what the user is asked to confirm (warnings), for this
// vehicle and driver on that date. except_id: the waybill being edited, which is not its own conflict.
struct IssueCheck
{
    QStringList refusals;
    QStringList warnings;
};
IssueCheck check_issue(const DatabaseManager& db, qint64 vehicle_id, qint64 driver_id, const QDate& date,
                       std::optional<qint64> except_id = std::nullopt);
IssueCheck check_issue(Connection& c, qint64 vehicle_id, qint64 driver_id, const QDate& date,
                       std::optional<qint64> except_id = std::nullopt);

// Issues a waybill from the fields (date, vehicle_id, driver_id, departure_at, odometer_out, fuel_out and
// the optional rest); year and number are given here, the status is "open". Refused (StoreError with the
// reasons) when check_issue refuses. Returns the new id.
qint64 issue_waybill(const DatabaseManager& db, FieldMap fields);

// ---- closing, editing, deleting ----

// The first rule a closing breaks, or empty text: return not before departure, the odometer not going
// back, the fuel at return between 0 and the fuel out plus the fuel issued.
QString closing_error(const QString& departure_at, const QString& return_at, qint64 odometer_out, qint64 odometer_in,
                      double fuel_out, double fuel_issued, double fuel_in);

// Closes an open waybill with the fields of the return (return_at, odometer_in, fuel_in and optionally
// fuel_issued, cargo_tkm, city_share, extra_pct, med_post_at, med_post_by, route): the norm and the actual
// litres computed, the status "closed", and the vehicle's current mileage raised to odometer_in when that
// is higher, all in one transaction. Returns whether the mileage was raised.
bool close_waybill(const DatabaseManager& db, qint64 id, FieldMap fields,
                   const std::optional<Record>& as_read = std::nullopt);
// Updates the waybill with the fields; a closed one is checked and recomputed as on closing (and may raise
// the vehicle's mileage). An open one is checked for conflicts when its vehicle, driver or date changes.
void update_waybill(const DatabaseManager& db, qint64 id, FieldMap fields,
                    const std::optional<Record>& as_read = std::nullopt);
void delete_waybill(const DatabaseManager& db, qint64 id);

// The waybill with license_plate, brand, model, driver_name and driver_license; or nothing.
std::optional<Record> get_waybill(const DatabaseManager& db, qint64 id);

// ---- the journal and the fuel report ----

struct JournalFilter
{
    QDate from, to; // both included
    QVariant vehicle_id; // no value: every vehicle
    QVariant driver_id; // no value: every driver
    QString status; // empty: both
};

struct JournalRow
{
    qint64 id = 0;
    int year = 0;
    int number = 0;
    QString date;
    QString plate;
    QString driver;
    QString departure_at;
    QString return_at;
    std::optional<qint64> distance; // closed ones (and open ones with a return reading)
    std::optional<double> norm_litres;
    std::optional<double> actual_litres;
    QString status;
    std::optional<double> deviation() const;
    bool over_norm() const;
};
// The period's waybills, latest date first (then the higher number).
QList<JournalRow> journal(const DatabaseManager& db, const JournalFilter& filter);

// Sums over the closed waybills of one vehicle in one month.
struct FuelSums
{
    qint64 waybills = 0;
    qint64 km = 0;
    double norm = 0.0;
    double actual = 0.0;
    double deviation() const { return actual - norm; }
    // Per cent of the norm; none without a norm.
    std::optional<double> deviation_pct() const;
    // Actual litres per 100 km; none without distance.
    std::optional<double> per_100km() const;
    void add(const FuelSums& other);
};
struct FuelCell
{
    qint64 vehicle_id = 0;
    QString month; // "yyyy-MM"
    FuelSums sums;
};
// The closed waybills dated in the period (both bounds included), summed per vehicle and month; one
// vehicle only when vehicle_id has a value.
QList<FuelCell> fuel_cells(const DatabaseManager& db, const QDate& from, const QDate& to,
                           const QVariant& vehicle_id = QVariant());
QList<FuelCell> fuel_cells(Connection& c, const QDate& from, const QDate& to, const QVariant& vehicle_id = QVariant());

} // namespace waybills
