// TEMPORARY stand-in until the vehicle service branch lands with the shared oil-change state.
#pragma once
#include <QtGlobal>
enum class OilChangeState { Due, Soon, Normal };
inline OilChangeState oil_change_state(qint64 current, qint64 planned)
{
    if (current >= planned)
        return OilChangeState::Due;
    return planned - current <= 5000 ? OilChangeState::Soon : OilChangeState::Normal;
}
