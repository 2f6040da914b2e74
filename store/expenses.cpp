// Store operations of the expenses ledger, among them the diesel figure of the overview.
#include "store/categories.h"
#include "store/database_manager.h"
#include "store/ledger_query.h"

namespace {
// Reads and changes rows of the expenses table. Single rows go through the generic record
// operations under the table name held here, while the filtered list and its totals go through the
// vehicle ledger helpers. Both of these take the same filters, but the totals have no limit, so
// they do not shrink when the list is cut short.
const QString kExpenses = QStringLiteral("expenses");
}

void DatabaseManager::add_expense(FieldMap fields)
{
    add_record(kExpenses, std::move(fields));
}

QList<Record> DatabaseManager::get_expenses(const QString& start_date, const QString& end_date,
                                            const QVariant& vehicle_id, const QString& category, int limit,
                                            const QString& search) const
{
    return with_connection([&](Connection& c) {
        // "category" names the column that the category argument filters on; the incomes ledger
        // passes "income_type" in its place.
        return list_vehicle_ledger(c, "expenses", "category", start_date, end_date, vehicle_id, category, limit,
                                   search);
    });
}

Record DatabaseManager::get_expenses_totals(const QString& start_date, const QString& end_date,
                                            const QVariant& vehicle_id, const QString& category,
                                            const QString& search) const
{
    const LedgerConditions where
        = vehicle_ledger_conditions("category", start_date, end_date, vehicle_id, category, search);
    return with_connection([&](Connection& c) {
        // The amount is read through the alias l, so the text from vehicle_ledger_from must give
        // the ledger table that alias.
        return ledger_totals(c, vehicle_ledger_from("expenses"), where, QStringLiteral("l.amount"));
    });
}

std::optional<Record> DatabaseManager::get_expense_by_id(qint64 expense_id) const
{
    return get_record_by_id(kExpenses, expense_id);
}

void DatabaseManager::update_expense(qint64 expense_id, FieldMap fields, const std::optional<Record>& as_read)
{
    update_record(kExpenses, expense_id, std::move(fields), as_read);
}

void DatabaseManager::delete_expense(qint64 expense_id)
{
    delete_record(kExpenses, expense_id);
}

QStringList DatabaseManager::get_expense_categories() const
{
    return categories::read(*this, QStringLiteral("expense_categories"), categories::builtin_expense_categories());
}

QStringList DatabaseManager::get_expense_categories_with_all() const
{
    return categories::with_all(get_expense_categories());
}

double DatabaseManager::get_diesel_expense(const QString& start_date, const QString& end_date) const
{
    // Exactly this category text: "дизельное топливо" typed in another case is not diesel.
    return with_connection([&](Connection& c) {
        // Both bounds are inclusive and stay in the query even when empty, so an empty date does
        // not open the period. SUM gives NULL when no row matches and COALESCE makes it 0; rows of
        // 100 and 250 give 350. The values must keep the order of the three question marks.
        return c
            .scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM expenses "
                                   "WHERE date >= ? AND date <= ? AND category = ?"),
                    {start_date, end_date, QStringLiteral("Дизельное топливо")})
            .toDouble();
    });
}
