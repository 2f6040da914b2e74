// The fleet document check: the list of checked documents, the rule that decides what is due, and
// the oil changes judged by the program's own oil-change rule.
#include "modules/document_check/due_documents.h"

#include "store/database_manager.h"
#include "store/oil_change_state.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace document_check {

namespace {

// A document date column of a record kind, with its name as the office says it.
struct DocumentColumn
{
    const char* column;
    const char* title;
};

// Whose documents are checked: the store operation that lists them, the name shown for a holder,
// and the date columns of the holder's documents.
struct HolderDocuments
{
    std::function<QList<Record>(const DatabaseManager&)> read;
    std::function<QString(const Record&)> holder;
    std::vector<DocumentColumn> documents;
};

// A source of due items. Every check the dialog shows is listed in checks() and nowhere else.
using Check = std::function<void(const DatabaseManager&, const QDate& today, QList<DueItem>& out)>;

const std::vector<HolderDocuments>& holder_documents()
{
    static const std::vector<HolderDocuments> holders = {
        {[](const DatabaseManager& db) { return db.get_all_vehicles(); },
         [](const Record& vehicle) { return vehicle.text(QStringLiteral("license_plate")); },
         {{"osago_date", "ОСАГО"},
          {"inspection_date", "Техосмотр"},
          {"platon_device_date", "Платон"},
          {"tachograph_date", "Калибровка тахографа"}}},
        {[](const DatabaseManager& db) { return db.get_all_drivers(); },
         [](const Record& driver) { return driver.text(QStringLiteral("full_name")); },
         {{"license_expiry_date", "ВУ"}, {"medical_certificate_expiry", "Медсправка"}}},
    };
    return holders;
}

std::optional<DueItem> judge_date(const QString& holder, const QString& document, const QString& date_text,
                                  const QDate& today)
{
    const QDate date = QDate::fromString(date_text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt; // no date recorded
    const int days_left = static_cast<int>(today.daysTo(date));
    if (days_left > horizon_days)
        return std::nullopt;
    DueItem item;
    item.holder = holder;
    item.document = document;
    item.due = date_text;
    item.days_left = days_left;
    item.sort_date = date;
    if (days_left < 0) {
        item.state = QStringLiteral("Просрочен");
        item.urgency = Urgency::Expired;
    } else if (days_left == 0) {
        // Valid until the end of today: the last day to renew it.
        item.state = QStringLiteral("Истекает сегодня");
        item.urgency = Urgency::Expired;
    } else {
        item.state = QStringLiteral("Скоро истекает");
        item.urgency = days_left <= urgent_days ? Urgency::Urgent : Urgency::Soon;
    }
    return item;
}

void check_documents(const DatabaseManager& db, const QDate& today, QList<DueItem>& out)
{
    for (const HolderDocuments& holders : holder_documents()) {
        for (const Record& record : holders.read(db)) {
            const QString holder = holders.holder(record);
            for (const DocumentColumn& document : holders.documents) {
                if (auto item = judge_date(holder, QString::fromUtf8(document.title),
                                           record.text(QString::fromLatin1(document.column)).trimmed(), today))
                    out.append(*item);
            }
        }
    }
}

// The latest oil change of each active vehicle, judged against the vehicle's current mileage: the same
// change and the same rule as the overview's oil events, so both always agree on a vehicle.
void check_oil_changes(const DatabaseManager& db, const QDate&, QList<DueItem>& out)
{
    // The change with the greatest date; of several on one day, the one recorded last.
    QHash<qint64, Record> latest;
    for (const Record& change : db.get_oil_changes(QVariant(), std::numeric_limits<int>::max())) {
        const qint64 vehicle = change.integer(QStringLiteral("vehicle_id"));
        const auto known = latest.constFind(vehicle);
        if (known == latest.constEnd() || change.text(QStringLiteral("date")) > known->text(QStringLiteral("date"))
            || (change.text(QStringLiteral("date")) == known->text(QStringLiteral("date"))
                && change.integer(QStringLiteral("id")) > known->integer(QStringLiteral("id"))))
            latest.insert(vehicle, change);
    }
    for (const Record& vehicle : db.get_all_vehicles()) {
        const auto change = latest.constFind(vehicle.integer(QStringLiteral("id")));
        if (change == latest.constEnd())
            continue; // no oil change on record: nothing to judge
        const qint64 current = vehicle.integer(QStringLiteral("current_mileage"));
        const OilChangeState state = oil_change_state(*change, current);
        if (state == OilChangeState::NORMAL)
            continue;
        DueItem item;
        item.holder = vehicle.text(QStringLiteral("license_plate"));
        item.document = QStringLiteral("Замена масла");
        item.planned_km = planned_mileage(change->integer(QStringLiteral("mileage")),
                                          change->integer(QStringLiteral("next_change_km")));
        item.km_left = mileage_difference(*item.planned_km, current);
        if (state == OilChangeState::DUE) {
            item.state = QStringLiteral("Требуется замена");
            item.urgency = Urgency::Expired;
        } else {
            item.state = QStringLiteral("Скоро замена");
            item.urgency = Urgency::Urgent;
        }
        out.append(item);
    }
}

const std::vector<Check>& checks()
{
    static const std::vector<Check> all = {check_documents, check_oil_changes};
    return all;
}

} // namespace

QList<DueItem> collect_due_items(const DatabaseManager& db, const QDate& today)
{
    QList<DueItem> items;
    for (const Check& check : checks())
        check(db, today, items);
    // Documents by date, then the oil changes: the largest overrun first, then the least distance left.
    std::stable_sort(items.begin(), items.end(), [](const DueItem& a, const DueItem& b) {
        if (a.km_left.has_value() != b.km_left.has_value())
            return !a.km_left.has_value();
        if (a.km_left && *a.km_left != *b.km_left)
            return *a.km_left < *b.km_left;
        if (a.sort_date != b.sort_date)
            return a.sort_date < b.sort_date;
        return a.holder < b.holder;
    });
    return items;
}

} // namespace document_check
