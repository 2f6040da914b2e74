// Store operations on drivers. Deleting a driver ends the driver's current assignments and takes
// the driver off those vehicles, all in one transaction.
#include "store/database_manager.h"
#include "store/filters.h"

namespace {
// Adds, edits and single reads of drivers go through the shared record helpers, while the list and
// the deletion run their own SQL. Deletion is soft: the row stays in the table with is_active = 0,
// which takes it out of the list.
const QString kDrivers = QStringLiteral("drivers");
}

void DatabaseManager::add_driver(FieldMap fields)
{
    add_record(kDrivers, std::move(fields));
}

QList<Record> DatabaseManager::get_all_drivers(const QString& search) const
{
    QVariantList params;
    // The returned text is pasted straight after "is_active = 1", so it must be empty or bring its
    // own leading AND; params receives the values for its placeholders.
    const QString matching = search_condition({QStringLiteral("full_name"), QStringLiteral("phone"),
                                               QStringLiteral("driver_license"), QStringLiteral("notes")},
                                              search, params);
    return with_connection([&](Connection& c) {
        return c.query(QStringLiteral("SELECT * FROM drivers WHERE is_active = 1%1 ORDER BY full_name").arg(matching),
                       params);
    });
}

std::optional<Record> DatabaseManager::get_driver_by_id(qint64 id) const
{
    return get_record_by_id(kDrivers, id);
}

void DatabaseManager::update_driver(qint64 id, FieldMap fields, const std::optional<Record>& as_read)
{
    update_record(kDrivers, id, std::move(fields), as_read);
}

void DatabaseManager::delete_driver(qint64 id)
{
    with_connection([&](Connection& c) {
        lock_for_write(c, kDrivers);
        // A driver already deactivated reads as 0, so a repeated deletion throws here, before any
        // assignment or vehicle is changed.
        if (c.scalar(QStringLiteral("SELECT is_active FROM drivers WHERE id = ?"), {id}).toLongLong() == 0)
            throw RowGone();
        // A NULL unassignment_date marks an assignment as still open; ended ones keep their
        // recorded date.
        const QList<Record> open
            = c.query(QStringLiteral("SELECT id, vehicle_id FROM driver_vehicle_assignment "
                                     "WHERE driver_id = ? AND unassignment_date IS NULL ORDER BY id"),
                      {id});
        for (const Record& a : open) {
            c.exec(QStringLiteral("UPDATE driver_vehicle_assignment SET unassignment_date = date('now'), "
                                  "updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
                   {a.value(QStringLiteral("id"))});
            c.exec(QStringLiteral("UPDATE vehicles SET driver_id = NULL, updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
                   {a.value(QStringLiteral("vehicle_id"))});
        }
        c.exec(QStringLiteral("UPDATE drivers SET is_active = 0, updated_at = CURRENT_TIMESTAMP WHERE id = ?"), {id});
        // Reached only when every update above has succeeded; an exception earlier skips it.
        c.commit();
    });
}
