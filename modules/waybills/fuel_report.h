// The fuel report's figures: for a period, the closed waybills of each vehicle and of the whole fleet,
// and month by month for the fleet or one vehicle: waybills, kilometres, litres by the norm and actual,
// the deviation in litres and per cent, actual litres per 100 km.
#pragma once

#include "modules/waybills/waybill_store.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class DatabaseManager;

namespace waybills {

struct VehicleFuel
{
    qint64 vehicle_id = 0;
    QString plate;
    QString model; // "{brand} {model}"
    FuelSums sums;
};

struct MonthFuel
{
    QDate month; // first day
    FuelSums sums;
};

struct FuelReport
{
    QDate from, to;
    QList<VehicleFuel> vehicles; // those with closed waybills in the period, by plate
    FuelSums fleet; // the sum of the vehicles' rows
    QList<MonthFuel> months; // every month of the period, of the fleet or of the chosen vehicle
};

// vehicle_id: no value for the whole fleet.
FuelReport fuel_report(const DatabaseManager& db, const QDate& from, const QDate& to,
                       const QVariant& vehicle_id = QVariant());

// "янв 2026".
QString month_name(const QDate& month);

} // namespace waybills
