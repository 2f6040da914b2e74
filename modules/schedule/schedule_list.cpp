// The service schedule's list: jobs and documents judged on a day, sorted by when they fall due.
#include "modules/schedule/schedule_list.h"

#include "app/formatters.h"
#include "store/date_text.h"

#include <algorithm>

namespace schedule {

namespace {
// A document's date judged as a job due by date alone, with the documents' lead.
Row document_row(const QString& holder, const std::optional<qint64>& vehicle, const char* what, const QString& stored,
                 const QDate& today)
{
    Row row;
    row.is_document = true;
    row.vehicle_id = vehicle;
    row.holder = holder;
    row.what = QString::fromUtf8(what);
    // A missing or unreadable date still yields a row, with no due date and no days left, so the
    // gap is visible in the list.
    const QDate date = date_of_text(stored.trimmed());
    if (date.isValid()) {
        row.judgement.due_date = date;
        // due_at is what sort_date() reads, due_date what the table shows; a document has one date
        // for both. Days left go negative once it has passed: three days late is -3.
        row.judgement.due_at = date;
        row.judgement.days_left = today.daysTo(date);
        row.judgement.state = state_of(*row.judgement.days_left, document_lead_days);
    }
    return row;
}

// The date a row is sorted by: its due_at; an overdue row (by kilometres, without a forecast) stands with
// today's at the latest.
std::optional<QDate> sort_date(const Row& row, const QDate& today)
{
    // A job overdue by kilometres may have a later date or none; taking today keeps it ahead of
    // what is still to come. One whose date passed three days ago keeps that date and stands
    // higher.
    if (row.judgement.state == State::Overdue)
        return row.judgement.due_at && *row.judgement.due_at < today ? *row.judgement.due_at : today;
    return row.judgement.due_at;
}

} // namespace

// Finds the newest log record whose work type contains the match text, in one pass and whatever
// the order of the records. Its kilometres are taken from that same record, even if an older one
// has a higher figure.
std::optional<Completion> last_completion(const QList<LoggedWork>& work, const QString& match_text)
{
    const QString folded = match_text.trimmed().toCaseFolded();
    // Every string contains the empty one, so without this test a job with no match text would
    // count any record as its own.
    if (folded.isEmpty())
        return std::nullopt;
    const LoggedWork* newest = nullptr;
    for (const LoggedWork& w : work) {
        if (!w.work_type_folded.contains(folded))
            continue;
        // The latest date; of several records on one day, the one entered last.
        if (!newest || w.date > newest->date || (w.date == newest->date && w.id > newest->id))
            newest = &w;
    }
    if (!newest)
        return std::nullopt;
    return Completion {newest->date, newest->km};
}

// Gathers the facts once, then builds the job rows, then the document rows, and sorts them
// together. The same day is used throughout, so a list made around midnight does not mix two
// dates.
ScheduleList collect(const DatabaseManager& db, const QDate& today)
{
    const Facts facts = read_facts(db, today);
    ScheduleList list;
    list.waybills_read = facts.waybills_read;
    list.waybills_error = facts.waybills_error;
    // Points into facts.vehicles, which is const and lives to the end of this function; the
    // pointers must not be kept in the result.
    QHash<qint64, const VehicleFacts*> vehicles;
    for (const VehicleFacts& v : facts.vehicles) {
        vehicles.insert(v.id, &v);
        // The paces must be ready before the jobs are judged below, since judge() takes the
        // vehicle's kilometres per day.
        list.paces.insert(v.id, {v.plate, fit_pace(facts.readings_by_vehicle.value(v.id), today)});
    }

    for (const Record& item : facts.items) {
        const qint64 vehicle_id = item.integer(QStringLiteral("vehicle_id"));
        const VehicleFacts* vehicle = vehicles.value(vehicle_id);
        // A job whose vehicle is not among the facts gets no row, as there is no plate or mileage
        // to judge it with.
        if (!vehicle)
            continue;
        Row row;
        row.item_id = item.integer(QStringLiteral("id"));
        row.vehicle_id = vehicle_id;
        row.holder = vehicle->plate;
        row.what = item.text(QStringLiteral("name"));
        // A switched-off job is still judged like the others; the flag affects its place, colour
        // and state text.
        row.switched_off = item.integer(QStringLiteral("active")) == 0;
        row.current_km = vehicle->current_km;
        const auto work = facts.work_by_vehicle.constFind(vehicle_id);
        const std::optional<Completion> last = work == facts.work_by_vehicle.constEnd()
            ? std::nullopt
            : last_completion(*work, item.text(QStringLiteral("match_text")));
        row.judgement
            = judge(rule_of(item), last, vehicle->current_km, today, list.paces.value(vehicle_id).pace.km_per_day);
        list.rows.append(row);
    }

    for (const VehicleFacts& v : facts.vehicles) {
        list.rows.append(document_row(v.plate, v.id, "ОСАГО", v.osago_date, today));
        list.rows.append(document_row(v.plate, v.id, "Техосмотр", v.inspection_date, today));
        list.rows.append(document_row(v.plate, v.id, "Платон", v.platon_device_date, today));
        list.rows.append(document_row(v.plate, v.id, "Калибровка тахографа", v.tachograph_date, today));
    }
    // Drivers' documents carry no vehicle id, which is why they drop out under a vehicle filter.
    for (const DriverFacts& d : facts.drivers) {
        list.rows.append(document_row(d.full_name, std::nullopt, "ВУ", d.license_expiry_date, today));
        list.rows.append(document_row(d.full_name, std::nullopt, "Медсправка", d.medical_certificate_expiry, today));
    }

    // Order: active before switched off, dated before undated, then date, state, holder and name.
    // Each step decides only when its values differ, which keeps the ordering consistent as
    // std::sort functions require. Full ties keep the order in which they were added.
    std::stable_sort(list.rows.begin(), list.rows.end(), [&today](const Row& a, const Row& b) {
        if (a.switched_off != b.switched_off)
            return b.switched_off;
        const std::optional<QDate> da = sort_date(a, today);
        const std::optional<QDate> db_ = sort_date(b, today);
        if (da.has_value() != db_.has_value())
            return da.has_value();
        // Here both dates exist or neither does, so testing one is enough before reading both. The
        // state breaks ties by its enum value, the lower first.
        if (da && *da != *db_)
            return *da < *db_;
        if (a.judgement.state != b.judgement.state)
            return static_cast<int>(a.judgement.state) < static_cast<int>(b.judgement.state);
        if (a.holder != b.holder)
            return a.holder < b.holder;
        return a.what < b.what;
    });
    return list;
}

QString row_state_text(const Row& row)
{
    return row.switched_off ? QStringLiteral("Отключена") : state_text(row.judgement.state);
}

QString date_text(const std::optional<QDate>& date)
{
    return date ? date->toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString km_text(const std::optional<qint64>& km)
{
    return km ? format_mileage(static_cast<double>(*km)) + QStringLiteral(" км") : QString();
}

// Days and kilometres are shown side by side, not reduced to the nearer one. A negative value gets
// a typographic minus in front of its positive amount: -3 days reads «−3 дн.».
QString left_text(const Row& row)
{
    QStringList parts;
    const Judgement& j = row.judgement;
    if (j.days_left) {
        const qint64 days = *j.days_left;
        parts << (days < 0 ? QStringLiteral("−%1 дн.").arg(-days) : QStringLiteral("%1 дн.").arg(days));
    }
    if (j.km_left) {
        const qint64 km = *j.km_left;
        parts << (km < 0 ? QStringLiteral("−") + km_text(-km) : km_text(km));
    }
    return parts.join(QStringLiteral(" / "));
}

// Empty for a row without a kilometre limit, such as a document; «нет данных» means there is a
// limit but no forecast of when it will be reached.
QString forecast_text(const Row& row)
{
    if (!row.judgement.due_km)
        return QString();
    if (!row.judgement.km_forecast)
        return QStringLiteral("нет данных");
    return QStringLiteral("≈ ") + date_text(row.judgement.km_forecast);
}

QString pace_text(const Pace& pace)
{
    if (!pace.km_per_day)
        return QStringLiteral("нет данных");
    // QString::number() writes a point in any locale, so the replacement gives the comma reliably:
    // 41.27 becomes «41,3 км/сут».
    return QString::number(*pace.km_per_day, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','))
        + QStringLiteral(" км/сут");
}

// Null means no colouring, and callers test for it. A state added here needs its partner in
// state_foreground(), which fill_table() reads without a test of its own.
const char* state_background(State state)
{
    switch (state) {
    case State::Overdue:
        return "#FFE5E5";
    case State::Urgent:
        return "#FFF3E0";
    case State::Soon:
        return "#FFFBE0";
    default:
        return nullptr;
    }
}

const char* state_foreground(State state)
{
    switch (state) {
    case State::Overdue:
        return "#CC0000";
    case State::Urgent:
        return "#B35900";
    case State::Soon:
        return "#7A6000";
    default:
        return nullptr;
    }
}

} // namespace schedule
