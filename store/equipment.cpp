// Store operations on the equipment purchase list.
#include "store/database_manager.h"

#include "store/equipment_types.h"
#include "store/filters.h"

#include <QSet>

namespace {
const QString kTable = QStringLiteral("equipment");
}

void DatabaseManager::add_equipment(FieldMap fields)
{
    add_record(kTable, std::move(fields));
}

QList<Record> DatabaseManager::get_equipment(const QVariant& status, const QVariant& vehicle_id,
                                             const QVariant& category, const QString& search) const
{
    QString sql = QStringLiteral("SELECT e.*, v.license_plate FROM equipment e "
                                 "LEFT JOIN vehicles v ON v.id = e.vehicle_id WHERE 1 = 1");
    QVariantList params;
    if (!means_no_condition(status, QStringLiteral("Все"))) {
        sql += QStringLiteral(" AND e.status = ?");
        params << status.toString();
    }
    if (!means_no_condition(vehicle_id, QStringLiteral("Все ТС"))) {
        sql += QStringLiteral(" AND e.vehicle_id = ?");
        params << vehicle_id;
    }
    if (!means_no_condition(category, QStringLiteral("Все категории"))) {
        // A category is the first word of a name: the item name begins with it. The pattern is a
        // bound value, so "%" and "_" typed into a name only widen the match.
        sql += QStringLiteral(" AND e.item_name LIKE ?");
        params << category.toString() + QLatin1Char('%');
    }
    sql += search_condition(
        {QStringLiteral("e.item_name"), QStringLiteral("e.notes"), QStringLiteral("v.license_plate")}, search, params);
    // Among items created in the same second the later insert counts as the newer one.
    sql += QStringLiteral(" ORDER BY e.priority ASC, e.created_at DESC, e.id DESC");
    return with_connection([&](Connection& c) { return c.query(sql, params); });
}

std::optional<Record> DatabaseManager::get_equipment_by_id(qint64 equipment_id) const
{
    return get_record_by_id(kTable, equipment_id);
}

void DatabaseManager::update_equipment(qint64 equipment_id, FieldMap fields, const std::optional<Record>& as_read)
{
    update_record(kTable, equipment_id, std::move(fields), as_read);
}

void DatabaseManager::delete_equipment(qint64 equipment_id)
{
    delete_record(kTable, equipment_id);
}

QStringList DatabaseManager::get_equipment_categories() const
{
    const QList<Record> rows = with_connection(
        [](Connection& c) { return c.query(QStringLiteral("SELECT DISTINCT item_name FROM equipment")); });
    QSet<QString> seen;
    QStringList categories;
    for (const Record& row : rows) {
        const QString category = equipment_category(row.text(QStringLiteral("item_name")));
        if (category.isEmpty())
            continue;
        if (!seen.contains(category)) {
            seen.insert(category);
            categories << category;
        }
    }
    sort_by_code_points(categories);
    categories.prepend(QStringLiteral("Все категории"));
    return categories;
}
