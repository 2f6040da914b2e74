// Reading the calendar date of a stored Date text.
#pragma once

#include <QDate>
#include <QString>

// The date of a stored "yyyy-MM-dd" text, also when a time of day follows it after a space or a "T"
// (a stamp such as "2025-03-01 14:05:09", written by other programs or by a plug-in). Exactly four,
// two and two ASCII digits; anything else, or a day the calendar does not have, gives a null date.
QDate date_of_text(const QString& text);
