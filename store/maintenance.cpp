// Store operations on the maintenance log.
#include "store/database_manager.h"

#include "store/filters.h"

namespace {
// Keeps the maintenance log. Adding, changing, deleting and reading by id hand the table name to
// the shared record operations, while the listing and the list of work types run their own SQL
// through with_connection(). The two queries share the text "Все": the work types start with it,
// and the listing passes it to means_no_condition() when deciding whether to filter.
const QString kTable = QStringLiteral("maintenance");
}

void DatabaseManager::add_maintenance(FieldMap fields)
{
    add_record(kTable, std::move(fields));
}

QList<Record> DatabaseManager::get_maintenance(const QVariant& vehicle_id, const QVariant& work_type, int limit,
                                               const QString& search) const
{
    // The always-true condition lets each filter start with " AND ", whichever of them are
    // present.
    QString sql = QStringLiteral("SELECT m.*, v.license_plate FROM maintenance m "
                                 "JOIN vehicles v ON v.id = m.vehicle_id WHERE 1 = 1");
    QVariantList params;
    const QString all = QStringLiteral("Все");
    if (!means_no_condition(vehicle_id, all)) {
        sql += QStringLiteral(" AND m.vehicle_id = ?");
        params << vehicle_id;
    }
    if (!means_no_condition(work_type, all)) {
        // Exact and case-sensitive: "Замена масла" and "замена масла" are two work types.
        sql += QStringLiteral(" AND m.work_type = ?");
        params << work_type.toString();
    }
    // Adds its own values to params, so it has to run after the two filters and before the limit,
    // as the placeholders stand in the text.
    sql += search_condition({QStringLiteral("v.license_plate"), QStringLiteral("m.work_type"),
                             QStringLiteral("m.executor"), QStringLiteral("m.notes")},
                            search, params);
    // The limit is bound as given: 0 returns no rows here, unlike limit_clause(), where 0 means
    // every row.
    sql += QStringLiteral(" ORDER BY m.date DESC LIMIT ?");
    params << limit;
    return with_connection([&](Connection& c) { return c.query(sql, params); });
}

std::optional<Record> DatabaseManager::get_maintenance_by_id(qint64 maintenance_id) const
{
    return get_record_by_id(kTable, maintenance_id);
}

void DatabaseManager::update_maintenance(qint64 maintenance_id, FieldMap fields, const std::optional<Record>& as_read)
{
    update_record(kTable, maintenance_id, std::move(fields), as_read);
}

void DatabaseManager::delete_maintenance(qint64 maintenance_id)
{
    delete_record(kTable, maintenance_id);
}

QStringList DatabaseManager::get_maintenance_work_types() const
{
    const QList<Record> rows = with_connection([](Connection& c) {
        return c.query(QStringLiteral("SELECT DISTINCT work_type FROM maintenance WHERE work_type IS NOT NULL"));
    });
    QStringList types;
    for (const Record& row : rows)
        types << row.text(QStringLiteral("work_type"));
    // Sorted before "Все" is put in front, which would otherwise land somewhere among the work
    // types.
    sort_by_code_points(types);
    types.prepend(QStringLiteral("Все"));
    return types;
}
