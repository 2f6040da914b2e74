// The schedule's box at start-up: once a day, after the program's own notice, the jobs and documents
// that are overdue or urgent; nothing when there are none.
#pragma once

#include "modules/schedule/schedule_list.h"

class DatabaseManager;
class QWidget;

namespace schedule {

// The rows named in each section of the box; the others are counted.
constexpr int notice_rows_per_section = 25;

// The box's text for the list's overdue and urgent rows; empty when there are none.
QString notice_text(const ScheduleList& list);

// The file holding the day the box was last shown ("yyyy-MM-dd"), in the user folder: the day is each
// user's own, also when several seats share one database.
QString notice_day_path();

// Shows the box over parent unless it was shown today already (the day in notice_day_path(); a missing
// or unreadable file counts as not shown) or there is nothing overdue or urgent; true when it was shown.
// The day is written after the box; a failure to write it is logged and nothing more.
bool show_daily_notice(const DatabaseManager& db, QWidget* parent, const QDate& today);

} // namespace schedule
