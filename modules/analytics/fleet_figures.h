// The figures of the per-vehicle analytics: what each vehicle earned and cost in a period, how far it
// drove by its odometer readings, and the fleet's (or one vehicle's) monthly income and costs. Every
// figure is summed by the database (GROUP BY), through the store's connection scope; nothing is written.
//
// Income and costs follow the overview's rules: costs are the expenses ledger, and the maintenance log
// is shown beside them but subtracted from nothing (its work and parts are usually booked as expenses
// too). Taxes and infrastructure belong to no vehicle and are left out.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class DatabaseManager;

namespace analytics {

// One row of the per-vehicle table.
struct VehicleFigures
{
    std::optional<qint64> vehicle_id; // none for the incomes and expenses of no vehicle
    QString plate;
    QString model; // "{brand} {model}"
    bool active = true;
    double income = 0.0;
    double expense = 0.0;
    double maintenance = 0.0; // work plus parts
    // Odometer distance in the period, when both readings exist and the later is not below the earlier.
    std::optional<qint64> km;

    double profit() const { return income - expense; }
    // Per cent of income; exactly 0 without income.
    double profitability() const { return income > 0 ? profit() / income * 100.0 : 0.0; }
    // Per kilometre, when a distance above 0 is known.
    std::optional<double> cost_per_km() const;
    std::optional<double> income_per_km() const;
};

struct PeriodFigures
{
    QList<VehicleFigures> vehicles; // by plate
    VehicleFigures no_vehicle; // incomes and expenses recorded without a vehicle
    // The whole period: the overview's income and expenses (to the kopeck), and the maintenance log's sum.
    double total_income = 0.0;
    double total_expense = 0.0;
    double total_maintenance = 0.0;
    double total_profit() const { return total_income - total_expense; }
    double total_profitability() const { return total_income > 0 ? total_profit() / total_income * 100.0 : 0.0; }
};

// Both bounds included. Lists every active vehicle and every other vehicle with an income, an expense
// or a maintenance record in the period. today decides whether the vehicles' current mileage counts as
// a reading (it is dated today).
PeriodFigures period_figures(const DatabaseManager& db, const QDate& start, const QDate& end, const QDate& today);

struct MonthFigures
{
    QDate month; // the first day of the month
    double income = 0.0;
    double expense = 0.0;
    double profit() const { return income - expense; }
};

// The months_count calendar months that end with last_month's month, oldest first; a month without
// records is there with zeros. For one vehicle, or the whole fleet (every income and expense, those of
// no vehicle included) when vehicle_id has no value.
QList<MonthFigures> monthly_figures(const DatabaseManager& db, const QDate& last_month, const QVariant& vehicle_id,
                                    int months_count = 12);

// The earliest date of an income, an expense or a maintenance record, if there is any.
std::optional<QDate> first_record_date(const DatabaseManager& db);

} // namespace analytics
