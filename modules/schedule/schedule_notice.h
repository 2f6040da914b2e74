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

// Shows the box over parent unless it was shown today already (the module's setting last_notice_date)
// or there is nothing overdue or urgent; true when it was shown.
bool show_daily_notice(const DatabaseManager& db, QWidget* parent, const QDate& today);

} // namespace schedule
