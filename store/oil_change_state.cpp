// The oil-change due rule.
#include "store/oil_change_state.h"

qint64 planned_mileage(qint64 mileage, qint64 next_change_km)
{
    return mileage + next_change_km;
}

OilChangeState oil_change_state(qint64 planned, qint64 current_mileage)
{
    if (current_mileage >= planned)
        return OilChangeState::DUE;
    if (planned - current_mileage <= kOilChangeSoonKm)
        return OilChangeState::SOON;
    return OilChangeState::NORMAL;
}

OilChangeState oil_change_state(const Record& oil_change, qint64 current_mileage)
{
    const qint64 planned = planned_mileage(oil_change.integer(QStringLiteral("mileage")),
                                           oil_change.integer(QStringLiteral("next_change_km")));
    return oil_change_state(planned, current_mileage);
}
