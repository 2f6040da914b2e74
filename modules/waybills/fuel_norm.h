// Fuel written off by the norm for one trip of a lorry: the base norm per 100 km, the norm per 100
// tonne-kilometres of transport work and the surcharges in per cent (winter, city driving, other), by the
// ministry's methodology for fuel consumption norms of road vehicles.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

namespace waybills {

// One norm of a vehicle, valid from its date until the next one.
struct FuelNorm
{
    double base_l_100km = 0.0; // H
    double tkm_l_100 = 1.3; // Hw, litres per 100 tonne-km (1.3 for diesel)
    double winter_pct = 0.0; // surcharge in the winter months
    double city_pct = 0.0; // surcharge for driving in town, scaled by the trip's share of town driving
};

// What a trip brings to the norm.
struct Trip
{
    double distance_km = 0.0; // S
    double cargo_tkm = 0.0; // W
    double city_share = 0.0; // 0..100 % of the distance in town
    double extra_pct = 0.0; // other surcharges, %
    bool winter = false; // the waybill's date falls in a winter month
};

// D: the winter surcharge (in winter), city_pct × city_share / 100 and the other surcharges, in per cent.
double surcharge_pct(const FuelNorm& norm, const Trip& trip);
// Q = 0.01 × (H × S + Hw × W) × (1 + 0.01 × D), in litres rounded to hundredths, as a clerk writes it.
double norm_litres(const FuelNorm& norm, const Trip& trip);
// Litres rounded to hundredths (actual consumption, deviations).
double litres(double value);
// "12 345,67": litres with two decimals, a decimal comma and groups of thousands split by spaces.
QString litres_text(double value);

// The winter months as stored in the settings ("11,12,1,2,3"); texts that are no month are left out.
QList<int> parse_months(const QString& text);
QString months_text(const QList<int>& months);
bool in_months(const QDate& date, const QList<int>& months);

} // namespace waybills
