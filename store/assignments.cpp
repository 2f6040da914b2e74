// Store operations on driver-to-vehicle assignments. An assignment without an end date makes its
// driver the vehicle's current driver; setting an end date or deleting a current assignment takes
// the driver off the vehicle.
#include "store/clock.h"
#include "store/database_manager.h"
#include "store/filters.h"

namespace {

// Stores assignments and keeps vehicles.driver_id in step with them. The writing methods change
// the assignment row and the vehicle row through one Connection and commit at the end, so an
// exception between the two leaves neither change behind. Whether the vehicle is touched depends
// on the end date, which has_end() judges. The reading methods share one joined SELECT and one
// ordering.
const QString kAssignments = QStringLiteral("driver_vehicle_assignment");

// An end date counts only when it holds text: NULL and empty text both mean "still current".
bool has_end(const QVariant& value)
{
    return !is_no_value(value) && !value.toString().isEmpty();
}

// A QVariant without a value as the driver id is written as NULL, which is how the callers below
// take the driver off a vehicle.
void set_vehicle_driver(Connection& c, const QVariant& vehicle_id, const QVariant& driver_id)
{
    c.exec(QStringLiteral("UPDATE vehicles SET driver_id = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
           {driver_id, vehicle_id});
}

const QString kJoined = QStringLiteral("SELECT a.*, d.full_name AS driver_name, v.license_plate "
                                       "FROM driver_vehicle_assignment a "
                                       "JOIN drivers d ON d.id = a.driver_id "
                                       "JOIN vehicles v ON v.id = a.vehicle_id ");
const QString kNewestFirst = QStringLiteral(" ORDER BY a.assignment_date DESC, a.id DESC");

} // namespace

// Works on the caller's connection and does not commit, so the caller can join the insert with
// other writes and must commit them itself. Both stamps come from one reading of the clock and are
// therefore equal on a new row.
qint64 DatabaseManager::add_assignment_on(Connection& c, FieldMap fields)
{
    const QString stamp = clock_seam::local_stamp();
    fields.set(QStringLiteral("created_at"), stamp);
    fields.set(QStringLiteral("updated_at"), stamp);
    const qint64 id = insert_fields(c, kAssignments, fields);
    // An assignment entered with its end date already set is history, so the vehicle keeps
    // whichever driver it has.
    if (!has_end(fields.value(QStringLiteral("unassignment_date"))))
        set_vehicle_driver(c, fields.value(QStringLiteral("vehicle_id")), fields.value(QStringLiteral("driver_id")));
    return id;
}

qint64 DatabaseManager::add_assignment(FieldMap fields)
{
    return with_connection([&](Connection& c) {
        const qint64 id = add_assignment_on(c, std::move(fields));
        c.commit();
        return id;
    });
}

QList<Record> DatabaseManager::get_assignments(const QString& search) const
{
    QVariantList params;
    // This call also fills params, so it has to run before the query that binds them. The constant
    // condition in the query gives the returned text a WHERE clause to follow, whether or not
    // there is a search.
    const QString matching = search_condition(
        {QStringLiteral("d.full_name"), QStringLiteral("v.license_plate"), QStringLiteral("a.notes")}, search, params);
    return with_connection([&](Connection& c) {
        return c.query(kJoined + QStringLiteral("WHERE 1 = 1") + matching + kNewestFirst, params);
    });
}

QList<Record> DatabaseManager::get_current_assignments() const
{
    return with_connection([](Connection& c) {
        return c.query(kJoined + QStringLiteral("WHERE a.unassignment_date IS NULL") + kNewestFirst);
    });
}

std::optional<Record> DatabaseManager::get_assignment_by_id(qint64 id) const
{
    return get_record_by_id(kAssignments, id);
}

void DatabaseManager::update_assignment(qint64 id, FieldMap fields, const std::optional<Record>& as_read)
{
    fields.set(QStringLiteral("updated_at"), clock_seam::local_stamp());
    with_connection([&](Connection& c) {
        // The lock comes before the read because the stored vehicle, driver and end date decide
        // below what is written to the vehicle.
        lock_for_write(c, kAssignments);
        const auto stored = c.query_one(QStringLiteral("SELECT * FROM driver_vehicle_assignment WHERE id = ?"), {id});
        if (!stored)
            throw RowGone();
        update_fields(c, kAssignments, id, fields, as_read);
        // The map may hold just the changed fields, so a vehicle or driver it leaves out is taken
        // from the row as it stood before the update.
        const auto given_or_stored = [&](const QString& key) {
            return is_no_value(fields.value(key)) ? stored->value(key) : fields.value(key);
        };
        const QVariant vehicle = given_or_stored(QStringLiteral("vehicle_id"));
        if (has_end(fields.value(QStringLiteral("unassignment_date")))) {
            // The map closes the assignment, so the vehicle loses its driver.
            set_vehicle_driver(c, vehicle, QVariant());
        } else if (fields.contains(QStringLiteral("unassignment_date"))
                   || !has_end(stored->value(QStringLiteral("unassignment_date")))) {
            // Reached when the map clears the end date, which reopens the assignment, or when it
            // does not mention the date and the stored row is still open. A changed driver on an
            // open assignment thus reaches the vehicle too.
            set_vehicle_driver(c, vehicle, given_or_stored(QStringLiteral("driver_id")));
        }
        // A map that does not mention the end of a closed assignment (a note corrected, say) leaves
        // the vehicle alone: the assignment stays closed and says nothing about the current driver.
        c.commit();
    });
}

void DatabaseManager::delete_assignment(qint64 id)
{
    with_connection([&](Connection& c) {
        // The row is read before it is deleted because its vehicle id and end date are needed to
        // decide whether a driver has to be taken off.
        const auto stored = c.query_one(QStringLiteral("SELECT * FROM driver_vehicle_assignment WHERE id = ?"), {id});
        if (stored && !has_end(stored->value(QStringLiteral("unassignment_date"))))
            set_vehicle_driver(c, stored->value(QStringLiteral("vehicle_id")), QVariant());
        if (!stored)
            throw RowGone();
        c.exec(QStringLiteral("DELETE FROM driver_vehicle_assignment WHERE id = ?"), {id});
        c.commit();
    });
}
