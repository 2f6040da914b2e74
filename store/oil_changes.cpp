// Store operations on the oil-change log.
#include "store/database_manager.h"

#include "store/filters.h"

namespace {
// Keeps the oil-change log: single records go through the shared record operations under this
// table name, and the listing builds its own SQL, adding vehicle, search and limit in the order
// their values are bound.
const QString kTable = QStringLiteral("oil_changes");
}

void DatabaseManager::add_oil_change(FieldMap fields)
{
    add_record(kTable, std::move(fields));
}

QList<Record> DatabaseManager::get_oil_changes(const QVariant& vehicle_id, int limit, const QString& search) const
{
    // The inner join supplies the plate and drops a change whose vehicle row does not exist.
    QString sql = QStringLiteral("SELECT o.*, v.license_plate FROM oil_changes o "
                                 "JOIN vehicles v ON v.id = o.vehicle_id WHERE 1 = 1");
    QVariantList params;
    if (!means_no_condition(vehicle_id, QStringLiteral("Все"))) {
        sql += QStringLiteral(" AND o.vehicle_id = ?");
        params << vehicle_id;
    }
    sql += search_condition(
        {QStringLiteral("v.license_plate"), QStringLiteral("o.executor"), QStringLiteral("o.notes")}, search, params);
    // For vehicle 7, a blank search and limit 50 the text ends "WHERE 1 = 1 AND o.vehicle_id = ?
    // ORDER BY o.date DESC LIMIT ?", with 7 and 50 bound.
    sql += QStringLiteral(" ORDER BY o.date DESC LIMIT ?");
    params << limit;
    return with_connection([&](Connection& c) { return c.query(sql, params); });
}

std::optional<Record> DatabaseManager::get_oil_change_by_id(qint64 oil_change_id) const
{
    return get_record_by_id(kTable, oil_change_id);
}

void DatabaseManager::update_oil_change(qint64 oil_change_id, FieldMap fields, const std::optional<Record>& as_read)
{
    update_record(kTable, oil_change_id, std::move(fields), as_read);
}

void DatabaseManager::delete_oil_change(qint64 oil_change_id)
{
    delete_record(kTable, oil_change_id);
}
