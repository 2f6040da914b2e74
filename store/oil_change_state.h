// The oil-change due rule: where a vehicle stands against the planned mileage of an oil change.
// One rule for the oil-change tab's highlighting and for the upcoming events.
#pragma once

#include "store/record.h"

#include <QtGlobal>

enum class OilChangeState {
    NORMAL, // more than the warning distance left
    SOON, // the planned mileage is near: at most the warning distance left
    DUE, // the planned mileage is reached or passed
};

// The fixed warning distance before the planned mileage, km (exactly this much left is already "soon").
constexpr qint64 kOilChangeSoonKm = 5000;

// The odometer reading at which the next change is due: the mileage at the change plus its interval.
qint64 planned_mileage(qint64 mileage, qint64 next_change_km);
// from - to, stopping at the ends of the range for figures of any size (the distance left, the overrun).
qint64 mileage_difference(qint64 from, qint64 to);
// The state of a change with this planned mileage for a vehicle whose odometer shows current_mileage.
OilChangeState oil_change_state(qint64 planned, qint64 current_mileage);
// The same for an oil-change record (its mileage and next_change_km).
OilChangeState oil_change_state(const Record& oil_change, qint64 current_mileage);
