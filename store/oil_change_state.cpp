// The oil-change due rule.
#include "store/oil_change_state.h"

#include <limits>

namespace {

// Figures of any size (a mileage typed as 9e18 by another program) stop at the ends of the range
// instead of wrapping around.
qint64 saturating_sum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum))
        return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

} // namespace

qint64 mileage_difference(qint64 from, qint64 to)
{
    qint64 difference = 0;
    if (!__builtin_sub_overflow(from, to, &difference))
        return difference;
    return to < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 planned_mileage(qint64 mileage, qint64 next_change_km)
{
    return saturating_sum(mileage, next_change_km);
}

OilChangeState oil_change_state(qint64 planned, qint64 current_mileage)
{
    if (current_mileage >= planned)
        return OilChangeState::DUE;
    if (mileage_difference(planned, current_mileage) <= kOilChangeSoonKm)
        return OilChangeState::SOON;
    return OilChangeState::NORMAL;
}

OilChangeState oil_change_state(const Record& oil_change, qint64 current_mileage)
{
    const qint64 planned = planned_mileage(oil_change.integer(QStringLiteral("mileage")),
                                           oil_change.integer(QStringLiteral("next_change_km")));
    return oil_change_state(planned, current_mileage);
}
