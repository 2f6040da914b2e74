// The rules of the service schedule.
#include "modules/schedule/schedule_rules.h"

#include <algorithm>
#include <cmath>

namespace schedule {

// Works out when a job falls due and how pressing that is, by calculation alone: the day, the
// odometer and the records are passed in, so equal input gives equal results. fit_pace reduces
// readings to kilometres per day, which judge then uses to turn a kilometre limit into a forecast
// date. judge rates the date and the distance separately through state_of and merges them with
// worse.
QString state_text(State state)
{
    switch (state) {
    case State::Overdue:
        return QStringLiteral("Просрочено");
    case State::Urgent:
        return QStringLiteral("Срочно");
    case State::Soon:
        return QStringLiteral("Скоро");
    case State::Normal:
        return QStringLiteral("В норме");
    case State::NoData:
        break;
    }
    return QStringLiteral("Нет данных");
}

// Relies on the enum being declared worst first; reordering State would change which state wins.
State worse(State a, State b)
{
    return static_cast<int>(a) < static_cast<int>(b) ? a : b;
}

State state_of(qint64 left, qint64 lead)
{
    // With a lead of 14, -1 is overdue, 0 to 14 urgent, 15 to 28 soon and 29 normal. With no lead,
    // 0 is urgent and 1 is already normal.
    lead = std::max<qint64>(lead, 0);
    if (left < 0)
        return State::Overdue;
    if (left <= lead)
        return State::Urgent;
    if (left <= 2 * lead)
        return State::Soon;
    return State::Normal;
}

namespace {

// A month-based due point counted from base: base + n × months, each from base itself, so that
// 31 January + 1 month is 28 (29) February and + 2 months is 31 March again.
QDate months_after(const QDate& base, qint64 n, int months)
{
    // The cap applies before the narrowing to int, so a large n cannot overflow it.
    return base.addMonths(static_cast<int>(std::min<qint64>(n * months, 12 * 9000)));
}

} // namespace

Judgement judge(const ItemRule& rule, const std::optional<Completion>& last, qint64 current_km, const QDate& today,
                const std::optional<double>& km_per_day)
{
    Judgement j;
    // A record older than the start entered by hand is history from before the schedule: the start wins.
    const bool counted = last && last->date.isValid() && (!rule.start_date || last->date >= *rule.start_date);
    // A record without mileage leaves done_km empty; start_km is not put in its place.
    if (counted) {
        j.done_date = last->date;
        j.done_km = last->km;
        j.done_from_log = true;
    } else {
        j.done_date = rule.start_date;
        j.done_km = rule.start_km;
    }

    if (rule.interval_months && *rule.interval_months > 0) {
        const int months = *rule.interval_months;
        if (!rule.anchor_due) {
            if (j.done_date)
                j.due_date = j.done_date->addMonths(months);
        } else {
            // Without a start entered by hand the completion itself is the base, so the next point
            // is one interval after it.
            const std::optional<QDate> base = rule.start_date ? rule.start_date : j.done_date;
            if (base) {
                // The job done counts for the latest due point it reached, or that lay within the lead ahead
                // of it (done a little early); the next point follows that one.
                qint64 covered = 0;
                // Base 1 March, 6 months, lead 21 days: done on 20 August reaches to 10 September,
                // covers the 1 September point, and the next is 1 March. Done on 1 August reaches
                // only 22 August, so 1 September stays due.
                if (counted && last->date > *base) {
                    const QDate reach = last->date.addDays(rule.lead_days.value_or(0));
                    while (covered < 100000 && months_after(*base, covered + 1, months) <= reach)
                        ++covered;
                }
                j.due_date = months_after(*base, covered + 1, months);
            }
        }
    }

    if (rule.interval_km && *rule.interval_km > 0) {
        const qint64 interval = *rule.interval_km;
        if (!rule.anchor_due) {
            if (j.done_km)
                j.due_km = *j.done_km + interval;
        } else {
            const std::optional<qint64> base = rule.start_km ? rule.start_km : j.done_km;
            if (base) {
                qint64 covered = 0;
                // Base 100000, interval 60000, lead 5000: done at 156000 gives 61000 / 60000 = 1
                // point covered, so due at 220000; done at 150000 covers none, so due at 160000.
                if (counted && last->km && *last->km > *base)
                    covered = std::max<qint64>(0, (*last->km + rule.lead_km.value_or(0) - *base) / interval);
                j.due_km = *base + (covered + 1) * interval;
            }
        }
    }

    State state = State::NoData;
    if (j.due_date) {
        j.days_left = today.daysTo(*j.due_date);
        state = worse(state, state_of(*j.days_left, rule.lead_days.value_or(0)));
        j.due_at = j.due_date;
    }
    if (j.due_km) {
        j.km_left = *j.due_km - current_km;
        state = worse(state, state_of(*j.km_left, rule.lead_km.value_or(0)));
        if (km_per_day && *km_per_day > 0) {
            // Rounded up to whole days: 1000 km at 300 a day is 4 days. The clamp keeps a tiny
            // pace from producing a number the cast cannot hold.
            const double days = std::ceil(static_cast<double>(*j.km_left) / *km_per_day);
            j.km_forecast = today.addDays(static_cast<qint64>(std::clamp(days, -3.0e6, 3.0e6)));
            if (!j.due_at || *j.km_forecast < *j.due_at)
                j.due_at = j.km_forecast;
        }
    }
    j.state = state;
    return j;
}

Pace fit_pace(QList<Reading> readings, const QDate& today)
{
    const QDate first_day = today.addDays(-pace_days);
    readings.erase(std::remove_if(readings.begin(), readings.end(),
                                  [&](const Reading& r) {
                                      return !r.date.isValid() || r.date < first_day || r.date > today || r.km <= 0;
                                  }),
                   readings.end());
    // Within one day the lower figure goes first, otherwise the second reading of that day could
    // be dropped as a step back.
    std::stable_sort(readings.begin(), readings.end(), [](const Reading& a, const Reading& b) {
        return a.date != b.date ? a.date < b.date : a.km < b.km;
    });
    Pace pace;
    QList<Reading> kept;
    for (const Reading& r : qAsConst(readings)) {
        // Kept figures never fall, so the last one is also the highest: of 100000, 105000, 104000,
        // 106000 only 104000 is ignored.
        if (!kept.isEmpty() && r.km < kept.last().km)
            pace.ignored.append(r);
        else
            kept.append(r);
    }
    pace.used = kept.size();
    // used and ignored are already filled in, so a pace without a figure still tells what was
    // read.
    if (kept.size() < 2 || kept.first().date.daysTo(kept.last().date) < pace_min_span_days)
        return pace;
    // Least squares of kilometres over days; centred sums keep the large odometer figures exact enough.
    const QDate origin = kept.first().date;
    double mean_x = 0;
    double mean_y = 0;
    for (const Reading& r : qAsConst(kept)) {
        mean_x += static_cast<double>(origin.daysTo(r.date));
        mean_y += static_cast<double>(r.km - kept.first().km);
    }
    mean_x /= kept.size();
    mean_y /= kept.size();
    double sxy = 0;
    double sxx = 0;
    for (const Reading& r : qAsConst(kept)) {
        const double dx = static_cast<double>(origin.daysTo(r.date)) - mean_x;
        sxy += dx * (static_cast<double>(r.km - kept.first().km) - mean_y);
        sxx += dx * dx;
    }
    // Days 0, 10, 20 with 0, 3000, 6400 km give sxy 64000 and sxx 200, hence 320 km a day.
    if (sxx > 0)
        pace.km_per_day = sxy / sxx;
    return pace;
}

} // namespace schedule
