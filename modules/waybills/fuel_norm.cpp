// The norm formula and the winter months.
#include "modules/waybills/fuel_norm.h"

#include "app/formatters.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace waybills {

double litres(double value)
{
    return std::round(value * 100.0) / 100.0;
}

double surcharge_pct(const FuelNorm& norm, const Trip& trip)
{
    // The city surcharge is scaled by its share: 10 % with half the distance in town adds 5
    // points.
    return (trip.winter ? norm.winter_pct : 0.0) + norm.city_pct * trip.city_share / 100.0 + trip.extra_pct;
}

double norm_litres(const FuelNorm& norm, const Trip& trip)
{
    // For example, H 30, S 200, Hw 1.3, W 1000 and D 10 give 0.01 × (6000 + 1300) × 1.1 = 80.3
    // litres. Rounding waits until the end, so the parts lose nothing.
    const double q = 0.01 * (norm.base_l_100km * trip.distance_km + norm.tkm_l_100 * trip.cargo_tkm)
        * (1.0 + 0.01 * surcharge_pct(norm, trip));
    return litres(q);
}

QString litres_text(double value)
{
    const QString fixed = QString::number(std::abs(litres(value)), 'f', 2);
    const int point = fixed.indexOf(QLatin1Char('.'));
    // The sign is taken from the rounded value, so -0.004 is written "0,00" without a minus.
    const bool negative = litres(value) < 0;
    return (negative ? QStringLiteral("-") : QString()) + group_thousands(fixed.left(point)) + QLatin1Char(',')
        + fixed.mid(point + 1);
}

QList<int> parse_months(const QString& text)
{
    QList<int> months;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int month = part.trimmed().toInt(&ok);
        // Repeats are dropped and the order is kept: "11,12,12,13,x" gives 11 and 12.
        if (ok && month >= 1 && month <= 12 && !months.contains(month))
            months << month;
    }
    return months;
}

QString months_text(const QList<int>& months)
{
    QStringList parts;
    for (int m : months)
        parts << QString::number(m);
    return parts.join(QLatin1Char(','));
}

bool in_months(const QDate& date, const QList<int>& months)
{
    return date.isValid() && months.contains(date.month());
}

} // namespace waybills
