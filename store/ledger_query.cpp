// What the ledger listings share. Table and column names come from the store's own code; values are bound.
#include "store/ledger_query.h"

#include "store/filters.h"
#include "store/record.h"

// Builds the WHERE part of a ledger query as two lists, the condition texts and the values for
// their placeholders, and runs the vehicle ledger's listing and the totals with them. A filter
// that holds a value adds its text and its value in the same step, so the placeholders in where()
// and the entries of params() stay in one order. Values are matched by position alone: clause and
// parameters have to come from the same object, and a later placeholder such as the LIMIT belongs
// after both.
void LedgerConditions::not_before(const QString& column, const QString& start_date)
{
    if (!start_date.isEmpty())
        add(QStringLiteral("%1 >= ?").arg(column), start_date);
}

void LedgerConditions::not_after(const QString& column, const QString& end_date)
{
    if (!end_date.isEmpty())
        add(QStringLiteral("%1 <= ?").arg(column), end_date);
}

void LedgerConditions::equals(const QString& column, const QVariant& value)
{
    if (!means_no_condition(value))
        add(QStringLiteral("%1 = ?").arg(column), value);
}

void LedgerConditions::search(const QStringList& columns, const QString& text)
{
    QVariantList values;
    const QString condition = search_condition(columns, text, values);
    if (condition.isEmpty())
        return;
    // search_condition() opens its text with " AND " so that it can follow other conditions
    // directly. where() writes its own joiners, so that prefix is cut here; left in, it would
    // produce a doubled AND.
    conditions_ << condition.mid(QStringLiteral(" AND ").size());
    // Appends the elements of the list one by one, in the order of the placeholders in the search
    // text.
    params_ << values;
}

void LedgerConditions::require(const QString& condition)
{
    // The text must not contain a "?": no value is added for it, and the values of all later
    // conditions would move to the wrong placeholder.
    conditions_ << condition;
}

QString LedgerConditions::where() const
{
    if (conditions_.isEmpty())
        return QString();
    // The leading space lets the clause follow a table or join directly. A start date and a
    // vehicle give " WHERE l.date >= ? AND l.vehicle_id = ?".
    return QStringLiteral(" WHERE ") + conditions_.join(QStringLiteral(" AND "));
}

void LedgerConditions::add(const QString& condition, const QVariant& value)
{
    conditions_ << condition;
    params_ << value;
}

QString limit_clause(int limit, QVariantList& params)
{
    if (limit <= 0)
        return QString();
    // The limit becomes the last parameter, so the returned text has to stand behind every other
    // placeholder of the statement.
    params << limit;
    return QStringLiteral(" LIMIT ?");
}

LedgerConditions vehicle_ledger_conditions(const char* category_column, const QString& start_date,
                                           const QString& end_date, const QVariant& vehicle_id, const QString& category,
                                           const QString& search)
{
    LedgerConditions where;
    where.not_before(QStringLiteral("l.date"), start_date);
    where.not_after(QStringLiteral("l.date"), end_date);
    where.equals(QStringLiteral("l.vehicle_id"), vehicle_id);
    where.equals(QStringLiteral("l.") + QLatin1String(category_column), category);
    where.search({QStringLiteral("l.") + QLatin1String(category_column), QStringLiteral("l.description"),
                  QStringLiteral("v.license_plate")},
                 search);
    return where;
}

QString vehicle_ledger_from(const char* table)
{
    return QStringLiteral("%1 l LEFT JOIN vehicles v ON v.id = l.vehicle_id").arg(QLatin1String(table));
}

QList<Record> list_vehicle_ledger(Connection& c, const char* table, const char* category_column,
                                  const QString& start_date, const QString& end_date, const QVariant& vehicle_id,
                                  const QString& category, int limit, const QString& search)
{
    const LedgerConditions where
        = vehicle_ledger_conditions(category_column, start_date, end_date, vehicle_id, category, search);
    // A copy, since limit_clause() adds to it while the conditions stay unchanged.
    QVariantList params = where.params();
    const QString limit_text = limit_clause(limit, params);
    return c.query(QStringLiteral("SELECT l.*, v.license_plate FROM %1%2 ORDER BY l.date DESC%3")
                       .arg(vehicle_ledger_from(table), where.where(), limit_text),
                   params);
}

Record ledger_totals(Connection& c, const QString& from_and_joins, const LedgerConditions& where,
                     const QString& amount_column)
{
    // An aggregate without GROUP BY yields one row even when nothing matches; its SUM is then
    // NULL, which COALESCE turns into 0.0. If no record comes back at all, the empty Record still
    // reads as 0 through integer() and number(). The joins must define the aliases used in the
    // conditions.
    return c
        .query_one(QStringLiteral("SELECT COUNT(*) AS count, COALESCE(SUM(%1), 0.0) AS total FROM %2%3")
                       .arg(amount_column, from_and_joins, where.where()),
                   where.params())
        .value_or(Record());
}
