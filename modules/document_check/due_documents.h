// The fleet document check: which documents are expired or fall due soon, gathered from the store
// through the same operations the screens use.
#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class DatabaseManager;

namespace document_check {

// A document counts as falling due when its date is at most this many days ahead of today.
constexpr int horizon_days = 30;
// Within this many days (and for expired documents) a row is marked more strongly.
constexpr int urgent_days = 7;

enum class Urgency { Expired, Urgent, Soon };

// One document (or, later, one service item) that needs the office's attention.
struct DueItem
{
    QString holder; // the vehicle's plate (a driver's full name for driver documents)
    QString document; // what falls due, e.g. "ОСАГО"
    QString due; // the date as stored, "yyyy-MM-dd"
    std::optional<int> days_left; // negative: expired that many days ago; none for items not due by date
    QString state; // "Просрочен", "Истекает сегодня", "Скоро истекает"
    Urgency urgency = Urgency::Soon;
    QDate sort_date; // the list is ordered by this date
};

// Every item that is expired or falls due within horizon_days of today, ordered by date; items of one
// date by holder, then in the order of their documents. Documents without a date are not checked.
QList<DueItem> collect_due_items(const DatabaseManager& db, const QDate& today);

} // namespace document_check
