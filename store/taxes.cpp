// Store operations of the taxes ledger.
#include "store/categories.h"
#include "store/database_manager.h"
#include "store/ledger_query.h"

namespace {
// Reads and writes the taxes table through DatabaseManager's shared record helpers. The reads
// build their WHERE text and its bound values in one LedgerConditions, so the list and its totals
// select the same rows when given the same period and search. Writes and single-record reads pass
// straight on to the generic record functions.
const QString kTaxes = QStringLiteral("taxes");

LedgerConditions tax_period(const QString& start_date, const QString& end_date)
{
    LedgerConditions where;
    where.not_before(QStringLiteral("date"), start_date);
    where.not_after(QStringLiteral("date"), end_date);
    return where;
}
// Where a search looks: the kind of tax and the description.
const QStringList kTaxSearchColumns {QStringLiteral("tax_type"), QStringLiteral("description")};
} // namespace

void DatabaseManager::add_tax(FieldMap fields)
{
    add_record(kTaxes, std::move(fields));
}

QList<Record> DatabaseManager::get_taxes(const QString& start_date, const QString& end_date, int limit,
                                         const QString& search) const
{
    LedgerConditions where = tax_period(start_date, end_date);
    where.search(kTaxSearchColumns, search);
    // A copy of its own, because the limit clause is built against this list as well. LIMIT stands
    // last in the SQL, so the values of the conditions have to come first.
    QVariantList params = where.params();
    const QString limit_text = limit_clause(limit, params);
    return with_connection([&](Connection& c) {
        return c.query(QStringLiteral("SELECT * FROM taxes%1 ORDER BY date DESC%2").arg(where.where(), limit_text),
                       params);
    });
}

Record DatabaseManager::get_taxes_totals(const QString& start_date, const QString& end_date,
                                         const QString& search) const
{
    LedgerConditions where = tax_period(start_date, end_date);
    where.search(kTaxSearchColumns, search);
    return with_connection(
        [&](Connection& c) { return ledger_totals(c, QStringLiteral("taxes"), where, QStringLiteral("amount")); });
}

// Takes no search text, so it can exceed the total of get_taxes_totals() for the same period while
// a search is set.
double DatabaseManager::get_taxes_sum(const QString& start_date, const QString& end_date) const
{
    const LedgerConditions where = tax_period(start_date, end_date);
    return with_connection([&](Connection& c) {
        // SUM over no rows is NULL in SQL; COALESCE turns that into 0.
        return c
            .scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM taxes%1").arg(where.where()), where.params())
            .toDouble();
    });
}

std::optional<Record> DatabaseManager::get_tax_by_id(qint64 tax_id) const
{
    return get_record_by_id(kTaxes, tax_id);
}

void DatabaseManager::update_tax(qint64 tax_id, FieldMap fields, const std::optional<Record>& as_read)
{
    // as_read goes through unchanged; this function does no comparison with the stored row itself.
    update_record(kTaxes, tax_id, std::move(fields), as_read);
}

void DatabaseManager::delete_tax(qint64 tax_id)
{
    delete_record(kTaxes, tax_id);
}

QStringList DatabaseManager::get_tax_categories() const
{
    return categories::read(*this, QStringLiteral("tax_categories"), categories::builtin_tax_categories());
}

QStringList DatabaseManager::get_tax_categories_with_all() const
{
    return categories::with_all(get_tax_categories());
}
