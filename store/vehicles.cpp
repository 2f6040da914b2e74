// Store operations on vehicles. A vehicle's current driver (driver_id) is kept in step with its
// assignments: every operation here that changes the driver closes and opens assignment rows on the
// same connection, so the vehicle and its assignments are committed together.
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/filters.h"

namespace {

const QString kVehicles = QStringLiteral("vehicles");

// The driver named by a value, or nothing for NULL.
std::optional<qint64> driver_of(const QVariant& value)
{
    if (is_no_value(value))
        return std::nullopt;
    return value.toLongLong();
}

// Closes the vehicle's open assignment with the lowest id (if there is one) with the given end.
// end_sql is the SQL expression of the end date: a bound "?" or the database's date('now').
void close_first_open_assignment(Connection& c, qint64 vehicle_id, const QString& end_sql,
                                 const QVariantList& end_params)
{
    const QVariant open_id
        = c.scalar(QStringLiteral("SELECT id FROM driver_vehicle_assignment "
                                  "WHERE vehicle_id = ? AND unassignment_date IS NULL ORDER BY id LIMIT 1"),
                   {vehicle_id});
    if (is_no_value(open_id))
        return;
    QVariantList params = end_params;
    params << open_id;
    c.exec(QStringLiteral("UPDATE driver_vehicle_assignment SET unassignment_date = %1, "
                          "updated_at = CURRENT_TIMESTAMP WHERE id = ?")
               .arg(end_sql),
           params);
}

} // namespace

QList<Record> DatabaseManager::get_all_vehicles(const QString& search) const
{
    QVariantList params;
    const QString matching
        = search_condition({QStringLiteral("v.license_plate"), QStringLiteral("v.brand"), QStringLiteral("v.model"),
                            QStringLiteral("v.vin"), QStringLiteral("v.notes"), QStringLiteral("d.full_name")},
                           search, params);
    return with_connection([&](Connection& c) {
        return c.query(QStringLiteral("SELECT v.*, d.full_name AS driver_name FROM vehicles v "
                                      "LEFT JOIN drivers d ON d.id = v.driver_id "
                                      "WHERE v.is_active = 1%1 ORDER BY v.license_plate")
                           .arg(matching),
                       params);
    });
}

qint64 DatabaseManager::add_vehicle(FieldMap fields)
{
    const QString created = clock_seam::local_stamp();
    fields.set(QStringLiteral("created_at"), created);
    fields.set(QStringLiteral("updated_at"), created);
    return with_connection([&](Connection& c) {
        const qint64 id = insert_fields(c, kVehicles, fields);
        const auto driver = driver_of(fields.value(QStringLiteral("driver_id")));
        if (driver) {
            add_assignment_on(
                c,
                FieldMap {{QStringLiteral("driver_id"), *driver},
                          {QStringLiteral("vehicle_id"), id},
                          {QStringLiteral("assignment_date"), created},
                          {QStringLiteral("notes"), QStringLiteral("Автоматическое назначение при создании ТС")}});
        }
        c.commit();
        return id;
    });
}

std::optional<Record> DatabaseManager::get_vehicle_by_id(qint64 id) const
{
    return get_record_by_id(kVehicles, id);
}

void DatabaseManager::update_vehicle(qint64 id, FieldMap fields, const std::optional<Record>& as_read)
{
    const QString stamp = clock_seam::local_stamp();
    fields.set(QStringLiteral("updated_at"), stamp);
    with_connection([&](Connection& c) {
        lock_for_write(c, kVehicles);
        const auto stored = c.query_one(QStringLiteral("SELECT driver_id FROM vehicles WHERE id = ?"), {id});
        const auto old_driver = stored ? driver_of(stored->value(QStringLiteral("driver_id"))) : std::nullopt;
        update_fields(c, kVehicles, id, fields, as_read);

        // A map that does not name the driver (e.g. a mileage update) does not change the driver,
        // so it must not end the current assignment either.
        if (fields.contains(QStringLiteral("driver_id"))) {
            const auto new_driver = driver_of(fields.value(QStringLiteral("driver_id")));
            if (old_driver != new_driver) {
                if (old_driver)
                    close_first_open_assignment(c, id, QStringLiteral("?"), {stamp});
                if (new_driver) {
                    const QVariant existing = c.scalar(
                        QStringLiteral(
                            "SELECT id FROM driver_vehicle_assignment WHERE driver_id = ? AND vehicle_id = ? "
                            "AND assignment_date = ? AND unassignment_date IS NULL"),
                        {*new_driver, id, stamp});
                    if (is_no_value(existing)) {
                        const QString made = clock_seam::local_stamp();
                        insert_fields(c, QStringLiteral("driver_vehicle_assignment"),
                                      FieldMap {{QStringLiteral("driver_id"), *new_driver},
                                                {QStringLiteral("vehicle_id"), id},
                                                {QStringLiteral("assignment_date"), stamp},
                                                {QStringLiteral("notes"),
                                                 QStringLiteral("Автоматическое назначение при редактировании ТС")},
                                                {QStringLiteral("created_at"), made},
                                                {QStringLiteral("updated_at"), made}});
                    }
                }
            }
        }
        c.commit();
    });
}

void DatabaseManager::delete_vehicle(qint64 id)
{
    with_connection([&](Connection& c) {
        // Another seat deleted it first: say so rather than report a deletion that did nothing.
        lock_for_write(c, kVehicles);
        if (c.scalar(QStringLiteral("SELECT is_active FROM vehicles WHERE id = ?"), {id}).toLongLong() == 0)
            throw RowGone();
        close_first_open_assignment(c, id, QStringLiteral("date('now')"), {});
        c.exec(QStringLiteral("UPDATE vehicles SET is_active = 0, driver_id = NULL, updated_at = CURRENT_TIMESTAMP "
                              "WHERE id = ?"),
               {id});
        c.commit();
    });
}

void DatabaseManager::update_vehicle_driver(qint64 vehicle_id, const QVariant& driver_id)
{
    const auto given = driver_of(driver_id);
    with_connection([&](Connection& c) {
        const auto stored = c.query_one(QStringLiteral("SELECT driver_id FROM vehicles WHERE id = ?"), {vehicle_id});
        const auto old_driver = stored ? driver_of(stored->value(QStringLiteral("driver_id"))) : std::nullopt;
        c.exec(QStringLiteral("UPDATE vehicles SET driver_id = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
               {given ? QVariant(*given) : QVariant(), vehicle_id});
        if (old_driver != given) {
            if (old_driver)
                close_first_open_assignment(c, vehicle_id, QStringLiteral("date('now')"), {});
            if (given) {
                add_assignment_on(c,
                                  FieldMap {{QStringLiteral("driver_id"), *given},
                                            {QStringLiteral("vehicle_id"), vehicle_id},
                                            {QStringLiteral("assignment_date"), clock_seam::today_text()},
                                            {QStringLiteral("notes"),
                                             QStringLiteral("Автоматическое назначение при обновлении водителя ТС")}});
            }
        }
        c.commit();
    });
}

bool DatabaseManager::raise_vehicle_mileage_on(Connection& c, qint64 vehicle_id, qint64 mileage)
{
    // An odometer reading never takes the mileage back: a lower reading (an old trip entered late, a
    // replaced odometer) leaves the vehicle as it is.
    return c.exec(QStringLiteral("UPDATE vehicles SET current_mileage = ?, updated_at = ? WHERE id = ? AND "
                                 "(current_mileage IS NULL OR current_mileage < ?)"),
                  {mileage, clock_seam::local_stamp(), vehicle_id, mileage})
        > 0;
}
