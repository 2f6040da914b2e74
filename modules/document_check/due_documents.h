// The fleet document check: which documents are expired or fall due soon, and which vehicles need an
// oil change now or soon, gathered from the store through the same operations the screens use.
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

// One document or one oil change that needs the office's attention.
struct DueItem
{
    QString holder; // the vehicle's plate, or the driver's full name for driver documents
    QString document; // what falls due, e.g. "ОСАГО", "ВУ", "Замена масла"
    QString due; // a document's date as stored, "yyyy-MM-dd"; empty for an oil change
    std::optional<int> days_left; // documents: negative when expired that many days ago
    std::optional<qint64> planned_km; // oil changes: the odometer reading at which the change is due
    std::optional<qint64> km_left; // oil changes: planned minus current mileage, negative when overrun
    QString state; // "Просрочен", "Истекает сегодня", "Скоро истекает", "Требуется замена", "Скоро замена"
    Urgency urgency = Urgency::Soon;
    QDate sort_date; // documents are ordered by this date
};

// Every document that is expired or falls due within horizon_days of today, ordered by date (items of
// one date by holder, then in the order of their documents); then every active vehicle whose latest oil
// change is due or soon by mileage, the largest overrun first, then the least distance left.
// Documents without a date are not checked.
QList<DueItem> collect_due_items(const DatabaseManager& db, const QDate& today);

} // namespace document_check
