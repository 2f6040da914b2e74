// The fuel report's figures, from one grouped query over the period's closed waybills.
#include "modules/waybills/fuel_report.h"

#include "store/connection.h"
#include "store/database_manager.h"

#include <QHash>

#include <algorithm>

namespace waybills {

// The date must be valid: an invalid one has month 0 and would index before the array.
QString month_name(const QDate& month)
{
    static const char* const names[]
        = {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
    return QString::fromUtf8(names[month.month() - 1]) + QLatin1Char(' ') + QString::number(month.year());
}

FuelReport fuel_report(const DatabaseManager& db, const QDate& from, const QDate& to, const QVariant& vehicle_id)
{
    FuelReport report;
    report.from = from;
    report.to = to;
    QHash<QString, int> month_index;
    // Every month gets its row in advance, so one without waybills shows zeros: 15 January to 3
    // March makes three rows. The "yyyy-MM" keys must have the same form as FuelCell::month, or
    // the figures find no row.
    for (QDate m(from.year(), from.month(), 1); m <= to; m = m.addMonths(1)) {
        month_index.insert(m.toString(QStringLiteral("yyyy-MM")), report.months.size());
        report.months.append(MonthFuel {m, FuelSums()});
    }
    db.with_connection([&](Connection& c) {
        QHash<qint64, VehicleFuel> vehicles;
        for (const FuelCell& cell : fuel_cells(c, from, to, vehicle_id)) {
            VehicleFuel& v = vehicles[cell.vehicle_id];
            v.vehicle_id = cell.vehicle_id;
            v.sums.add(cell.sums);
            const auto at = month_index.constFind(cell.month);
            if (at != month_index.constEnd())
                report.months[*at].sums.add(cell.sums);
        }
        // Leaves only the lambda; the report still returns with its zero months.
        if (vehicles.isEmpty())
            return;
        // One pass over the vehicles names those that have figures; the others are skipped.
        for (const Record& r : c.query(QStringLiteral("SELECT id, license_plate, brand, model FROM vehicles"))) {
            auto it = vehicles.find(r.integer(QStringLiteral("id")));
            if (it == vehicles.end())
                continue;
            it->plate = r.text(QStringLiteral("license_plate"));
            it->model
                = (r.text(QStringLiteral("brand")) + QLatin1Char(' ') + r.text(QStringLiteral("model"))).trimmed();
        }
        // The fleet is summed from the vehicles' rows, so with a vehicle_id given it holds that
        // vehicle alone.
        for (const VehicleFuel& v : std::as_const(vehicles)) {
            report.vehicles.append(v);
            report.fleet.add(v.sums);
        }
    });
    // The hash has no useful order, so the rows are sorted by plate here.
    std::sort(report.vehicles.begin(), report.vehicles.end(),
              [](const VehicleFuel& a, const VehicleFuel& b) { return a.plate < b.plate; });
    return report;
}

} // namespace waybills
