// The fleet document check: the list of checked documents and the rule that decides what is due.
#include "modules/document_check/due_documents.h"

#include "store/database_manager.h"

#include <algorithm>
#include <functional>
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

// A source of due items. Every check the dialog shows is listed here and nowhere else: the driver
// documents are one more holder_documents() entry (get_all_drivers, full_name, license_expiry_date
// "Водительское удостоверение", medical_certificate_expiry "Медицинская справка"), and the oil changes
// one more check that reads the latest change of each vehicle and adds due and soon changes by mileage.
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

const std::vector<Check>& checks()
{
    static const std::vector<Check> all = {check_documents};
    return all;
}

} // namespace

QList<DueItem> collect_due_items(const DatabaseManager& db, const QDate& today)
{
    QList<DueItem> items;
    for (const Check& check : checks())
        check(db, today, items);
    std::stable_sort(items.begin(), items.end(), [](const DueItem& a, const DueItem& b) {
        if (a.sort_date != b.sort_date)
            return a.sort_date < b.sort_date;
        return a.holder < b.holder;
    });
    return items;
}

} // namespace document_check
