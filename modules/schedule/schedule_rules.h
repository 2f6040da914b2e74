// The rules of the service schedule, free of the store: when a periodic job was last done, when it is
// due again by date and by kilometres, its state against today and the vehicle's odometer, and a
// vehicle's kilometres per day fitted to its recent odometer readings.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace schedule {

// Worst first: the order in which states outrank each other.
enum class State { Overdue, Urgent, Soon, Normal, NoData };

// "Просрочено", "Срочно", "Скоро", "В норме", "Нет данных".
QString state_text(State state);
// The worse of two states (NoData counts only when both are NoData).
State worse(State a, State b);
// A distance to the due point (days or km) against a lead: past it (below 0) overdue, within the lead
// urgent, within twice the lead soon, else normal. A missing lead counts as 0.
State state_of(qint64 left, qint64 lead);

// A job's rule as the office set it.
struct ItemRule
{
    std::optional<int> interval_km;
    std::optional<int> interval_months;
    std::optional<int> lead_km;
    std::optional<int> lead_days;
    // "due": the next due point counts from the previous one, so a job done late or early does not move
    // the schedule; otherwise ("done") it counts from when the job was done.
    bool anchor_due = false;
    // The starting point entered by hand.
    std::optional<QDate> start_date;
    std::optional<qint64> start_km;
};

// A maintenance record that counts as the job done.
struct Completion
{
    QDate date;
    std::optional<qint64> km; // the log's mileage, when it was entered
};

// A job judged on a day.
struct Judgement
{
    // The point the next due counts from: the job done, or the start entered by hand.
    std::optional<QDate> done_date;
    std::optional<qint64> done_km;
    bool done_from_log = false; // the point is a maintenance record, not the start entered by hand
    std::optional<QDate> due_date;
    std::optional<qint64> due_km;
    std::optional<qint64> days_left; // due_date - today
    std::optional<qint64> km_left; // due_km - current mileage
    // When the due kilometres will be reached at the vehicle's pace (today + km_left / km per day).
    std::optional<QDate> km_forecast;
    // The earlier of due_date and km_forecast: what the list is sorted by.
    std::optional<QDate> due_at;
    State state = State::NoData;
};

// Judges the job on today with the newest maintenance record that counts as it (if any), the vehicle's
// current mileage and its pace (kilometres per day, if known).
Judgement judge(const ItemRule& rule, const std::optional<Completion>& last, qint64 current_km, const QDate& today,
                const std::optional<double>& km_per_day);

// ---- the pace of a vehicle ----

struct Reading
{
    QDate date;
    qint64 km = 0;
    QString source; // where it was read: "ТО", "Замена масла", "Пробег ТС", "Путевой лист"
};

struct Pace
{
    std::optional<double> km_per_day; // none: "нет данных"
    int used = 0; // readings in the fit
    // Readings below an earlier one (a slip of the pen, or a replaced odometer): left out and shown.
    QList<Reading> ignored;
};

// Readings of the last 90 days (today included) are taken in date order; one below the highest reading
// before it is ignored. Fitted by least squares when at least two readings remain whose dates lie at
// least 7 days apart.
Pace fit_pace(QList<Reading> readings, const QDate& today);

constexpr int pace_days = 90;
constexpr int pace_min_span_days = 7;

} // namespace schedule
