// TEMP until the ledgers land
#include "store/database_manager.h"
// Sums the amounts of a table over a period that includes both end dates. sum_of runs the query
// and reads its single value, which COALESCE makes 0 when no row matches; the values must follow
// the question marks, start before end.
static double sum_of(const DatabaseManager& db, const QString& sql, const QVariantList& p)
{
    return db.with_connection([&](Connection& c) { return c.scalar(sql, p).toDouble(); });
}
double DatabaseManager::get_taxes_sum(const QString& s, const QString& e) const
{
    return sum_of(*this, "SELECT COALESCE(SUM(amount),0) FROM taxes WHERE date >= ? AND date <= ?", {s, e});
}
double DatabaseManager::get_infrastructure_total(const QString& s, const QString& e) const
{
    return sum_of(*this, "SELECT COALESCE(SUM(amount),0) FROM infrastructure_expenses WHERE date >= ? AND date <= ?", {s, e});
}
double DatabaseManager::get_diesel_expense(const QString& s, const QString& e) const
{
    return sum_of(*this, "SELECT COALESCE(SUM(amount),0) FROM expenses WHERE category = 'Дизельное топливо' AND date >= ? AND date <= ?", {s, e});
}
