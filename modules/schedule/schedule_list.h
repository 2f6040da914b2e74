// The service schedule's list: every active job of every active vehicle judged on a day, with the
// registry's document dates beside them under the same states, sorted by when each falls due. The
// window, its export and print, and the start-up box all show this one list.
#pragma once

#include "modules/schedule/schedule_rules.h"
#include "modules/schedule/schedule_store.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class DatabaseManager;

namespace schedule {

// A document is "Срочно" this many days before its date, "Скоро" within twice as many.
constexpr int document_lead_days = 15;

struct Row
{
    bool is_document = false;
    // A job switched off ("Учитывать в регламенте" unchecked): listed last, greyed, in no count and no box.
    bool switched_off = false;
    std::optional<qint64> item_id; // jobs only
    std::optional<qint64> vehicle_id; // none for a driver's document
    QString holder; // the plate, or the driver's full name
    QString what; // the job's name, or the document's
    Judgement judgement;
    qint64 current_km = 0;
};

struct VehiclePace
{
    QString plate;
    Pace pace;
};

struct ScheduleList
{
    QList<Row> rows;
    QHash<qint64, VehiclePace> paces; // every active vehicle
    bool waybills_read = false;
    QString waybills_error;
};

// The state column's text: the state, or "Отключена" for a job switched off.
QString row_state_text(const Row& row);

// Reads and judges everything on today. Sorted by due_at (the earlier of the due date and the forecast
// of the kilometres); an overdue row counts as due today at the latest, rows without a date come last;
// ties by state, holder, then name.
ScheduleList collect(const DatabaseManager& db, const QDate& today);

// The newest of the vehicle's logged work types that contain the match text (case-insensitive); none for
// an empty match text.
std::optional<Completion> last_completion(const QList<LoggedWork>& work, const QString& match_text);

// Texts of the list, shared by the window, the export and the print.
QString date_text(const std::optional<QDate>& date); // dd.MM.yyyy, empty for none
QString km_text(const std::optional<qint64>& km); // "123 456 км", empty for none
QString left_text(const Row& row); // "12 дн. / 3 400 км", "просрочено на …"
QString forecast_text(const Row& row); // "≈ 12.03.2026", "нет данных", empty without a kilometre interval
QString pace_text(const Pace& pace); // "312,4 км/сут", "нет данных"
// The background and text colours of a state, as the program colours due rows; none for "В норме".
const char* state_background(State state);
const char* state_foreground(State state);

} // namespace schedule
