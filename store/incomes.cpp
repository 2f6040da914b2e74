// Store operations of the incomes ledger.
#include "store/categories.h"
#include "store/database_manager.h"
#include "store/ledger_query.h"

namespace {
// Reads and changes rows of the incomes table, handing single rows to the generic record
// operations and the filtered list and totals to the vehicle ledger helpers. What callers pass as
// category is held in the income_type column here. The summary is the exception: it builds its own
// grouped query and filters by period alone.
const QString kIncomes = QStringLiteral("incomes");
}

void DatabaseManager::add_income(FieldMap fields)
{
    add_record(kIncomes, std::move(fields));
}

QList<Record> DatabaseManager::get_incomes(const QString& start_date, const QString& end_date,
                                           const QVariant& vehicle_id, const QString& category, int limit,
                                           const QString& search) const
{
    return with_connection([&](Connection& c) {
        return list_vehicle_ledger(c, "incomes", "income_type", start_date, end_date, vehicle_id, category, limit,
                                   search);
    });
}

Record DatabaseManager::get_incomes_totals(const QString& start_date, const QString& end_date,
                                           const QVariant& vehicle_id, const QString& category,
                                           const QString& search) const
{
    const LedgerConditions where
        = vehicle_ledger_conditions("income_type", start_date, end_date, vehicle_id, category, search);
    return with_connection([&](Connection& c) {
        // The conditions and the summed column must fit the same FROM text, where the ledger table
        // goes by the alias l.
        return ledger_totals(c, vehicle_ledger_from("incomes"), where, QStringLiteral("l.amount"));
    });
}

QList<Record> DatabaseManager::get_incomes_summary(const QString& start_date, const QString& end_date) const
{
    // The columns carry no alias because the query below reads the incomes table alone.
    LedgerConditions where;
    where.not_before(QStringLiteral("date"), start_date);
    where.not_after(QStringLiteral("date"), end_date);
    return with_connection([&](Connection& c) {
        // Each income type with rows in the period gives one record, largest total first; a type
        // without rows is absent rather than 0. Amounts of 100 and 50 in one type and 200 in
        // another give 200 with count 1, then 150 with count 2. The conditions are joined directly
        // to the table name, so their text must bring its own leading space and WHERE.
        return c.query(QStringLiteral("SELECT income_type AS category, COUNT(*) AS count, SUM(amount) AS total "
                                      "FROM incomes%1 GROUP BY income_type ORDER BY total DESC")
                           .arg(where.where()),
                       where.params());
    });
}

std::optional<Record> DatabaseManager::get_income_by_id(qint64 income_id) const
{
    return get_record_by_id(kIncomes, income_id);
}

void DatabaseManager::update_income(qint64 income_id, FieldMap fields, const std::optional<Record>& as_read)
{
    update_record(kIncomes, income_id, std::move(fields), as_read);
}

void DatabaseManager::delete_income(qint64 income_id)
{
    delete_record(kIncomes, income_id);
}

QStringList DatabaseManager::get_income_categories() const
{
    return categories::read(*this, QStringLiteral("income_categories"), categories::builtin_income_categories());
}

QStringList DatabaseManager::get_income_categories_with_all() const
{
    return categories::with_all(get_income_categories());
}
